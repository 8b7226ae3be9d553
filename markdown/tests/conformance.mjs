#!/usr/bin/env node
// Runs the shared conformance runner (run.mjs) against quillo-md-html and checks its
// failures against known_failures.txt: an unlisted failure fails the test, and so
// does a listed example that passes now (keep the list honest).
//
//   node conformance.mjs <run.mjs> <quillo-md-html> <known_failures.txt> -- <run.mjs args...>
import { spawnSync } from 'node:child_process';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import os from 'node:os';

const [runner, command, knownFile, dashes, ...runnerArgs] = process.argv.slice(2);
if (!runner || !command || !knownFile || dashes !== '--') {
  console.error('usage: conformance.mjs <run.mjs> <command> <known_failures.txt> -- <run.mjs args...>');
  process.exit(2);
}
const known = new Set(readFileSync(knownFile, 'utf8').split('\n')
  .map(l => l.trim()).filter(l => l && !l.startsWith('#')));

const scratch = mkdtempSync(join(os.tmpdir(), 'md-conformance-'));
const jsonPath = join(scratch, 'results.json');
const run = spawnSync(process.execPath, [runner, ...runnerArgs, '--cmd', command, '--json', jsonPath],
  { stdio: ['ignore', 'inherit', 'inherit'] });
if (run.error) {
  console.error(`could not run ${runner}: ${run.error.message}`);
  process.exit(1);
}
let results;
try {
  results = JSON.parse(readFileSync(jsonPath, 'utf8'));
} catch (e) {
  console.error(`the runner wrote no results: ${e.message}`);
  process.exit(1);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

const idOf = r => (r.file ? `${r.file}#${r.example}` : `commonmark#${r.example}`);
const unexpected = results.filter(r => r.status !== 'pass' && !known.has(idOf(r)));
const fixed = results.filter(r => r.status === 'pass' && known.has(idOf(r)));
const expected = results.filter(r => r.status !== 'pass' && known.has(idOf(r)));
for (const r of unexpected) console.log(`UNEXPECTED ${r.status}: ${idOf(r)} [${r.section ?? ''}]`);
for (const r of fixed) console.log(`NOW PASSES (remove from ${knownFile}): ${idOf(r)}`);
console.log(`${results.length - unexpected.length - expected.length} passed, ${expected.length} known failures, ` +
  `${unexpected.length} unexpected failures, ${fixed.length} fixed`);
process.exit(unexpected.length || fixed.length ? 1 : 0);
