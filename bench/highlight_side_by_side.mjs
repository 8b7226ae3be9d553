#!/usr/bin/env node
// Tokens and bytes per second of quillo's highlighter beside the reference tokenizer
// (vscode-textmate on vscode-oniguruma, warm, CPU time), on the shared sample corpus, in one run:
//   node bench/highlight_side_by_side.mjs <harness copy with node_modules> <build/bench/highlight_bench> [lang ...]
// The harness copy is the shared conformance/highlight folder after `npm ci`.
import path from 'node:path';
import fs from 'node:fs';
import { spawnSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';

const [harness, bench, ...wanted] = process.argv.slice(2);
if (!bench) {
  console.error('usage: node highlight_side_by_side.mjs <harness dir> <highlight_bench> [lang ...]');
  process.exit(2);
}
const { benchOne } = await import(pathToFileURL(path.join(harness, 'bench.mjs')).href);
const rows = fs.readFileSync(path.join(harness, 'samples/SOURCES.tsv'), 'utf8').trim().split('\n').slice(1)
  .map((l) => l.split('\t')).filter(([, lang]) => wanted.length === 0 || wanted.includes(lang));

// One language at a time, ours then the reference's, so that a change in the machine's
// load between the two halves of a long run does not skew the ratios.
function ourRates(lang) {
  const run = spawnSync(bench, ['--benchmark_format=json', '--benchmark_min_time=0.2',
    `--benchmark_filter=^tokenize/${lang.replace(/[^A-Za-z0-9_-]/g, '.')}$`],
  { env: { ...process.env, QUILLO_HIGHLIGHT_SAMPLES: path.join(harness, 'samples') }, maxBuffer: 1 << 28 });
  const result = (JSON.parse(run.stdout.toString() || '{}').benchmarks ?? [])
    .find((b) => b.name === `tokenize/${lang}`);
  return result ? { tokens: result.tokens_per_s, kib: result.bytes_per_second / 1024 } : null;
}

// Warm the reference engine's own code first, as the harness's bench.mjs does, so that
// its per-language figures are the grammar's and not the JIT's.
const allRows = fs.readFileSync(path.join(harness, 'samples/SOURCES.tsv'), 'utf8').trim().split('\n').slice(1)
  .map((l) => l.split('\t'));
for (const warmLang of ['javascript', 'python', 'cpp']) {
  const [file] = allRows.find(([, l]) => l === warmLang);
  await benchOne(warmLang, path.join(harness, 'samples', file), { minPasses: 50, minCpuMs: 500 });
}

let refTotal = 0, ourTotal = 0, n = 0;
console.log('language\treference_tokens_per_s\tquillo_tokens_per_s\tratio\treference_kib_per_s\tquillo_kib_per_s');
for (const [file, lang] of rows) {
  const mine = ourRates(lang);
  if (!mine) continue;
  const row = await benchOne(lang, path.join(harness, 'samples', file));
  const ref = Number(row[14]);
  const refKib = Number(row[16]);
  console.log(`${lang}\t${Math.round(ref)}\t${Math.round(mine.tokens)}\t${(mine.tokens / ref).toFixed(2)}\t` +
    `${Math.round(refKib)}\t${Math.round(mine.kib)}`);
  refTotal += Math.log(ref); ourTotal += Math.log(mine.tokens); n++;
}
if (n) console.log(`geometric mean ratio over ${n} languages: ${Math.exp((ourTotal - refTotal) / n).toFixed(2)}`);
