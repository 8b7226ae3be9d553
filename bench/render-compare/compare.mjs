// render_bench beside markdown-it (+ shiki) on the same files, CPU time, alternating:
// each round times every document set with ours and then with the peer, so a change in
// the machine's load between rounds hits both sides alike. The medians of the rounds
// and their ratios (peer time / our time: above 1 means we are faster) are printed.
//
// Usage: node compare.mjs RENDER_BENCH DIR [ROUNDS] [BASELINE_RENDER_BENCH]
//   DIR holds what render_bench writes under QUILLO_BENCH_CORPUS_DIR (run.sh does this).
//   A baseline (another build's render_bench, e.g. before a change) is timed in the same
//   rounds, so a before/after ratio and both peer ratios come from one run.
//
// Peers: markdown-it alone for render's own path (the *_plain sets, whose fences carry
// no language, so neither side highlights), markdown-it + shiki end to end. Node's CPU
// time is the whole process's, its collector threads included.
import MarkdownIt from 'markdown-it';
import { bundledLanguages, createHighlighter } from 'shiki';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [bench, dir, roundsArg, baseline] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node compare.mjs RENDER_BENCH DIR [ROUNDS] [BASELINE_RENDER_BENCH]');
  process.exit(2);
}
const rounds = Number(roundsArg ?? 3);

function documentsOf(set) {
  const folder = path.join(dir, set);
  if (fs.existsSync(folder)) {
    return fs.readdirSync(folder).filter((f) => f.endsWith('.md')).sort()
      .map((f) => fs.readFileSync(path.join(folder, f), 'utf8'));
  }
  const file = path.join(dir, `${set}.md`);
  return fs.existsSync(file) ? [fs.readFileSync(file, 'utf8')] : null;
}
const sets = ['prose', 'code', 'code_heavy', 'code_heavy_plain', 'real', 'real_plain']
  .map((name) => ({ name, docs: documentsOf(name) })).filter((s) => s.docs);

// Every language the documents' fences name that shiki bundles, so shiki highlights
// what we highlight.
const fenceLanguages = new Set();
for (const { docs } of sets) {
  for (const doc of docs) {
    for (const m of doc.matchAll(/^ {0,3}(?:`{3,}|~{3,})\s*([\w+#.-]+)/gm)) fenceLanguages.add(m[1].toLowerCase());
  }
}
const langs = [...fenceLanguages].filter((l) => l in bundledLanguages);
const highlighter = await createHighlighter({ themes: ['github-light'], langs });
const loaded = new Set(highlighter.getLoadedLanguages());
const options = { html: true, linkify: false, typographer: true };
const markdownIt = new MarkdownIt(options);
const markdownItShiki = new MarkdownIt({ ...options, highlight: (code, lang) =>
  (loaded.has(lang.toLowerCase()) ? highlighter.codeToHtml(code, { lang: lang.toLowerCase(), theme: 'github-light' }) : '') });

// Milliseconds of CPU per pass over `docs`, after a warm-up, over at least `minMs`.
function peerMs(md, docs, minMs = 400) {
  for (let i = 0; i < 2; i++) for (const doc of docs) md.render(doc);
  let passes = 0;
  const start = process.cpuUsage();
  let used = 0;
  do {
    for (const doc of docs) md.render(doc);
    passes++;
    const u = process.cpuUsage(start);
    used = (u.user + u.system) / 1000;
  } while (used < minMs || passes < 3);
  return used / passes;
}

function ourMs(name, binary = bench) {
  const run = spawnSync(binary, ['--benchmark_format=json', '--benchmark_min_time=0.4',
    `--benchmark_filter=^${name}$`], { env: process.env, maxBuffer: 1 << 28 });
  const result = (JSON.parse(run.stdout.toString() || '{}').benchmarks ?? []).find((b) => b.name === name);
  if (!result) throw new Error(`${name}: ${run.stderr}`);
  return result.cpu_time;  // render_bench reports milliseconds
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const samples = Object.fromEntries(sets.map((s) => [s.name,
  { doc: [], tool: [], mdit: [], shiki: [], baseDoc: [], baseTool: [] }]));
for (let round = 0; round < rounds; round++) {
  for (const { name, docs } of sets) {
    const s = samples[name];
    s.doc.push(ourMs(`doc/${name}`));
    s.mdit.push(peerMs(markdownIt, docs));
    if (baseline) s.baseDoc.push(ourMs(`doc/${name}`, baseline));
    s.tool.push(ourMs(`tool/${name}`));
    if (!name.endsWith('_plain')) s.shiki.push(peerMs(markdownItShiki, docs));
    if (baseline) s.baseTool.push(ourMs(`tool/${name}`, baseline));
  }
}

console.log(`CPU ms per pass, median of ${rounds} alternating rounds; ratio = peer / ours`);
console.log('set\tKiB\tdocs\trender\ttool\tmarkdown-it\tmd-it+shiki\tmd-it/render\tmd-it/tool\tshiki/render\tshiki/tool');
for (const { name, docs } of sets) {
  const s = samples[name];
  const [doc, tool, mdit] = [median(s.doc), median(s.tool), median(s.mdit)];
  const shiki = s.shiki.length ? median(s.shiki) : null;
  const kib = docs.reduce((n, d) => n + Buffer.byteLength(d), 0) / 1024;
  console.log([name, kib.toFixed(0), docs.length, doc.toFixed(1), tool.toFixed(1), mdit.toFixed(1),
    shiki ? shiki.toFixed(1) : '-', (mdit / doc).toFixed(2), (mdit / tool).toFixed(2),
    shiki ? (shiki / doc).toFixed(2) : '-', shiki ? (shiki / tool).toFixed(2) : '-'].join('\t'));
}

if (baseline) {
  console.log(`\nbaseline ${baseline}, same rounds; ratio = baseline / ours (above 1: ours is faster)`);
  console.log('set\tbase render\tbase tool\tbase/render\tbase/tool\tshiki/base render\tshiki/base tool');
  for (const { name } of sets) {
    const s = samples[name];
    const [doc, tool, baseDoc, baseTool] = [median(s.doc), median(s.tool), median(s.baseDoc), median(s.baseTool)];
    const shiki = s.shiki.length ? median(s.shiki) : null;
    console.log([name, baseDoc.toFixed(1), baseTool.toFixed(1), (baseDoc / doc).toFixed(2), (baseTool / tool).toFixed(2),
      shiki ? (shiki / baseDoc).toFixed(2) : '-', shiki ? (shiki / baseTool).toFixed(2) : '-'].join('\t'));
  }
}
