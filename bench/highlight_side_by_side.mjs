#!/usr/bin/env node
// Tokens per second of quillo's highlighter beside the reference tokenizer (vscode-textmate
// on vscode-oniguruma, warm, CPU time), on the shared sample corpus, in one run:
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

const ours = spawnSync(bench, ['--benchmark_format=json', '--benchmark_min_time=0.2',
  `--benchmark_filter=^tokenize/(${rows.map(([, l]) => l.replace(/[+#]/g, '.')).join('|')})$`],
  { env: { ...process.env, QUILLO_HIGHLIGHT_SAMPLES: path.join(harness, 'samples') }, maxBuffer: 1 << 28 });
const ourRate = new Map();
for (const b of JSON.parse(ours.stdout.toString()).benchmarks ?? []) ourRate.set(b.name.replace('tokenize/', ''), b.tokens_per_s);

let refTotal = 0, ourTotal = 0, n = 0;
console.log('language\treference_tokens_per_s\tquillo_tokens_per_s\tratio');
for (const [file, lang] of rows) {
  if (!ourRate.has(lang)) continue;
  const ref = Number((await benchOne(lang, path.join(harness, 'samples', file)))[14]);
  const mine = ourRate.get(lang);
  console.log(`${lang}\t${Math.round(ref)}\t${Math.round(mine)}\t${(mine / ref).toFixed(2)}`);
  refTotal += Math.log(ref); ourTotal += Math.log(mine); n++;
}
if (n) console.log(`geometric mean ratio over ${n} languages: ${Math.exp((ourTotal - refTotal) / n).toFixed(2)}`);
