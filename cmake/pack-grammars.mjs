#!/usr/bin/env node
// Packs the pinned tm-grammars collection, the themes we take from the pinned tm-themes
// collection and our own theme files into one blob that the highlighter embeds, and
// writes the third-party notices for what it packed.
//
//   node pack-grammars.mjs <tm-grammars dir> <tm-themes dir> <themes dir> <out blob> <out notices> [<out patterns>]
//
// <out patterns> lists the regex texts of the packed grammars (`match`, `begin`, `end`,
// `while`) for the build step that reads their facts (highlight/tools/pattern_facts.cpp):
// "QPS1", then each distinct text as u32 little-endian length and UTF-8 bytes.
//
// Blob layout (integers little-endian u32):
//   "QHL3", index size, index bytes (not compressed: every process reads all of it, and
//   inflating it cost more than reading it), then the chunk area.
// The index is { syntaxes: [...], grammars: [...], themes: [...] } in the binary form
// below. Every grammar (in that form where `binary`, else JSON text) and theme (in that
// form) is its own
// zlib chunk (offset, size, raw_size into the chunk area), so a process inflates only what
// it highlights.
//
// How the collection's metadata becomes our syntax set:
//   - one syntax per grammar of the `grammars` list (not the injection-only ones), in the
//     collection's order, after "Plain Text", which has no grammar;
//   - its name is the collection's `displayName`;
//   - its names are the grammar `name`, its `aliases` and the extras below; its file
//     types are the grammar's own `fileTypes` (leading dot dropped) that no other grammar
//     claims by name, alias, extra or its own fileTypes and that are not in
//     AMBIGUOUS_FILE_TYPES, so a file type never picks an odd grammar. Lookup tries
//     names before file types.
// Only grammars whose licence is permissive are packed; see LICENCES_CHECKED_UPSTREAM for
// the ones the collection records without a licence we can read.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';

const [grammarDir, collectionThemesDir, themesDir, outBlob, outNotices, outPatterns] = process.argv.slice(2);
if (!outNotices) {
  console.error('usage: node pack-grammars.mjs <tm-grammars dir> <tm-themes dir> <themes dir> <out blob> <out notices>');
  process.exit(2);
}

const PERMISSIVE = new Set(['MIT', 'Apache-2.0', 'BSD-2-Clause', 'BSD-3-Clause', 'ISC', '0BSD', 'Unlicense', 'CC0-1.0', 'Zlib']);
// File-level copyleft: a grammar under MPL-2.0 may sit in a larger work under another
// licence when it is carried unmodified (its file's bytes, not a re-serialisation) and the
// notices say where its source form is.
const FILE_COPYLEFT = new Set(['MPL-2.0']);

// The collection records no licence (or one GitHub could not classify) for these; their
// upstream repositories were checked by hand at the pinned commits (see highlight's
// README). TextMate's own bundles put every file under the bundle licence below unless a
// file carries its own or has a "-license" file beside it, as YAML.tmLanguage does.
// `text` is the licence text for the notices where the collection's NOTICE has none.
// Anything not listed here and not permissive is left out.
const TEXTMATE_BUNDLE_LICENCE = [
  'Permission to copy, use, modify, sell and distribute this',
  'software is granted. This software is provided "as is" without',
  'express or implied warranty, and with no claim as to its',
  'suitability for any purpose.',
].join('\n');
const textmateBundle = { licence: 'TextMate bundle licence (permissive)', text: TEXTMATE_BUNDLE_LICENCE };
const LICENCES_CHECKED_UPSTREAM = {
  yaml: {
    licence: 'MIT (Syntaxes/YAML-license.txt of textmate/yaml.tmbundle)',
    text: `The MIT License (MIT)

Copyright (c) 2015 FichteFoll <fichtefoll2@googlemail.com>

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to
deal in the Software without restriction, including without limitation the
rights to use, copy, modify, merge, publish, distribute, sublicense, and/or
sell copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING
FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS
IN THE SOFTWARE.`,
  },
  toml: textmateBundle,
  applescript: textmateBundle,
  erb: textmateBundle,
  logo: textmateBundle,
  mipsasm: textmateBundle,
  po: textmateBundle,
  'ssh-config': textmateBundle,
  // Recorded as NOASSERTION: the licence texts the collection's NOTICE carries for them are
  // these well-known permissive licences.
  apache: { licence: 'BSD-2-Clause' },
  apex: { licence: 'BSD-3-Clause' },
  asciidoc: { licence: 'MIT' },
  cue: { licence: 'MIT' },
  luau: { licence: 'MIT' },
  nsis: { licence: 'Apache-2.0' },
  purescript: { licence: 'MIT' },
  sass: { licence: 'MIT' },
  wolfram: { licence: 'MIT' },
  elixir: { licence: 'Apache-2.0' },
  llvm: { licence: 'Apache-2.0 WITH LLVM-exception' },
  nim: { licence: 'MIT' },
};

// Info strings people write that the collection's names and aliases do not cover.
const EXTRA_EXTENSIONS = {
  c: ['h'],
  cpp: ['cc', 'cxx', 'hpp', 'hh', 'hxx', 'h++'],
  elixir: ['ex', 'exs'],
  javascript: ['mjs', 'cjs'],
  typescript: ['mts', 'cts'],
  shellscript: ['sh', 'bash', 'zsh', 'shell'],
  markdown: ['md', 'markdown'],
  make: ['makefile', 'mk'],
  docker: ['dockerfile'],
  perl: ['pl', 'pm'],
};

// File types that one grammar lists but that other languages use as much or more, or
// that are ordinary words in an info string: `inc` is PHP, Pascal and C as often as
// assembly, `bib` is BibTeX, `re` is Reason, `src` and `def` name no language.
const AMBIGUOUS_FILE_TYPES = new Set([
  'action', 'ad', 'as', 'asc', 'bib', 'cl', 'cls', 'def', 'di', 'dm', 'do', 'dump', 'fd', 'inc', 'l',
  'msg', 'os', 'p', 'pf', 'plot', 'pro', 'query', 're', 'rest', 'sel', 'src', 'srv', 'st', 'syntax',
  'tab', 'vs',
]);

// Themes taken from the tm-themes collection: code on dark pages.
const COLLECTION_THEMES = ['github-dark-default'];
const PLAIN_TEXT = { name: 'Plain Text', extensions: ['txt', 'text', 'plaintext', 'plain'] };

const { grammars, injections } = await import(pathToFileURL(path.join(grammarDir, 'index.js')).href);

function licenceOf(g) {
  if (g.license && (PERMISSIVE.has(g.license) || FILE_COPYLEFT.has(g.license))) return g.license;
  return LICENCES_CHECKED_UPSTREAM[g.name]?.licence ?? null;
}

// The collection's NOTICE holds each grammar's licence text, in sections that start with
// a line of "=" and then "Files:   <name>.json" (licence texts may hold lines of "=" too).
const noticeTexts = new Map();
for (const section of fs.readFileSync(path.join(grammarDir, 'NOTICE'), 'utf8').split(/^={20,}[ \t]*\r?\n(?=Files:)/m)) {
  const files = section.match(/^Files:\s+(.+)$/m);
  if (!files) continue;
  const body = section.split(/^-{20,}[ \t]*$/m).slice(1).join('').replace(/\n={20,}\s*$/, '').trim();
  for (const file of files[1].split(/[\s,]+/)) noticeTexts.set(file.replace(/\.json$/, ''), body);
}
const licenceText = (g) => noticeTexts.get(g.name) || LICENCES_CHECKED_UPSTREAM[g.name]?.text || null;

const chunks = [];
let chunkBytes = 0;
function addChunk(text) {
  const raw = Buffer.isBuffer(text) ? text : Buffer.from(text, 'utf8');
  const packed = zlib.deflateSync(raw, { level: 9 });
  const entry = { offset: chunkBytes, size: packed.length, raw_size: raw.length };
  chunks.push(packed);
  chunkBytes += packed.length;
  return entry;
}

const packed = [...grammars, ...injections].filter((g) => licenceOf(g) !== null);
const left_out = [...grammars, ...injections].filter((g) => licenceOf(g) === null);
const packedNames = new Set(packed.map((g) => g.name));
const withoutText = packed.filter((g) => !licenceText(g)).map((g) => g.name);
if (withoutText.length) {
  console.error(`pack-grammars: no licence text for ${withoutText.join(', ')}`);
  process.exit(1);
}

const grammarFileText = (g) => fs.readFileSync(path.join(grammarDir, 'grammars', `${g.name}.json`), 'utf8');
const rawByName = new Map();
for (const g of packed) {
  rawByName.set(g.name, JSON.parse(fs.readFileSync(path.join(grammarDir, 'grammars', `${g.name}.json`), 'utf8')));
}

const claimed = new Map();
const claim = (ext, name) => { const k = ext.toLowerCase(); if (!claimed.has(k)) claimed.set(k, new Set()); claimed.get(k).add(name); };
for (const g of grammars) {
  if (!packedNames.has(g.name)) continue;
  for (const e of [g.name, ...(g.aliases ?? []), ...(EXTRA_EXTENSIONS[g.name] ?? [])]) claim(e, g.name);
}
const fileTypeOwners = new Map();
for (const g of grammars) {
  if (!packedNames.has(g.name)) continue;
  for (const ft of rawByName.get(g.name).fileTypes ?? []) {
    const k = String(ft).replace(/^\./, '').toLowerCase();
    if (!fileTypeOwners.has(k)) fileTypeOwners.set(k, new Set());
    fileTypeOwners.get(k).add(g.name);
  }
}

// What the highlighter needs to know of a grammar before parsing it, so that a language
// that embeds dozens of others parses only those a block reaches: the scopes it includes
// outside capture rules (captures do not pull a grammar in), and whether the grammar as
// a whole always compiles to at least one rule. The tokenizer drops a rule whose
// patterns all fail to resolve from the lists that include it, so only a grammar known
// never to come out empty can stand in a list before it is compiled. "Known" is
// conservative: includes of other grammars, of $self/$base and cycles count as empty.
const CAPTURE_KEYS = new Set(['captures', 'beginCaptures', 'endCaptures', 'whileCaptures']);
function includedScopes(node, out = new Set(), depth = 0) {
  if (depth > 200 || node === null || typeof node !== 'object') return out;
  if (Array.isArray(node)) {
    for (const item of node) includedScopes(item, out, depth + 1);
    return out;
  }
  for (const [key, value] of Object.entries(node)) {
    if (CAPTURE_KEYS.has(key)) continue;
    if (key === 'include' && typeof value === 'string') {
      if (value !== '$base' && value !== '$self' && !value.startsWith('#')) out.add(value.split('#')[0]);
      continue;
    }
    includedScopes(value, out, depth + 1);
  }
  return out;
}

function neverEmpty(raw) {
  const repository = raw.repository && typeof raw.repository === 'object' ? raw.repository : {};
  const visiting = new Set();
  const isObject = (x) => x !== null && typeof x === 'object' && !Array.isArray(x);
  // Names resolve in the top-level repository unless a rule on the way has its own.
  const listKeepsOne = (patterns, nested) => Array.isArray(patterns) && patterns.some((p) => kept(p, true, nested));
  function kept(desc, inList, nested) {
    if (!isObject(desc) || visiting.has(desc) || visiting.size > 200) return false;
    const include = typeof desc.include === 'string' && desc.include !== '' ? desc.include : null;
    if (include !== null && (inList || desc.patterns === undefined)) {
      if (nested || !include.startsWith('#')) return false;
      visiting.add(desc);
      const result = kept(repository[include.slice(1)], false, nested);
      visiting.delete(desc);
      return result;
    }
    if (typeof desc.match === 'string' && desc.match !== '') return true;
    visiting.add(desc);
    const inner = nested || desc.repository !== undefined;
    const result = desc.begin !== undefined
      ? !Array.isArray(desc.patterns) || desc.patterns.length === 0 || listKeepsOne(desc.patterns, inner)
      : listKeepsOne(desc.patterns, inner);
    visiting.delete(desc);
    return result;
  }
  return listKeepsOne(raw.patterns, false);
}

// The grammar form the highlighter reads fastest: the parsed grammar as tagged values,
// strings as length and bytes, object keys in ascending byte order (the order the reader's
// objects keep), and the top-level `injections` object as a list of [selector, rule] pairs
// in the order of the text. Integers -1 and below, and fractions, are kept apart from the
// unsigned ones as the JSON reader does.
//   value := 0 null | 1 false | 2 true | 3 varint unsigned | 4 varint (-n) | 5 f64 LE
//          | 6 varint length, bytes | 7 varint count, values | 8 varint count, (varint length, key bytes, value)*
const BINARY_MAGIC = 'QGB1';
function encodeBinary(value, out) {
  const varint = (n) => {
    do {
      let byte = n % 128;
      n = Math.floor(n / 128);
      out.push(n > 0 ? byte | 0x80 : byte);
    } while (n > 0);
  };
  const bytes = (text) => {
    const b = Buffer.from(text, 'utf8');
    varint(b.length);
    for (const x of b) out.push(x);
  };
  if (value === null) out.push(0);
  else if (value === false) out.push(1);
  else if (value === true) out.push(2);
  else if (typeof value === 'number') {
    if (Number.isSafeInteger(value) && !Object.is(value, -0)) {
      out.push(value >= 0 ? 3 : 4);
      varint(Math.abs(value));
    } else {
      out.push(5);
      const f = Buffer.alloc(8);
      f.writeDoubleLE(value);
      for (const x of f) out.push(x);
    }
  } else if (typeof value === 'string') {
    out.push(6);
    bytes(value);
  } else if (Array.isArray(value)) {
    out.push(7);
    varint(value.length);
    for (const item of value) encodeBinary(item, out);
  } else {
    out.push(8);
    const keys = Object.keys(value).sort((a, b) => Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8')));
    varint(keys.length);
    for (const key of keys) {
      bytes(key);
      encodeBinary(value[key], out);
    }
  }
  return out;
}
// Keys that look like array indices come first in a JavaScript object whatever the text's
// order, so a grammar with such an injection selector keeps its JSON text.
const isIndexKey = (key) => /^(0|[1-9][0-9]*)$/.test(key);
function binaryGrammar(raw) {
  const injections = raw.injections;
  if (injections !== null && typeof injections === 'object' && !Array.isArray(injections)) {
    if (Object.keys(injections).some(isIndexKey)) return null;
    raw = { ...raw, injections: Object.entries(injections) };
  }
  return Buffer.concat([Buffer.from(BINARY_MAGIC, 'latin1'), Buffer.from(encodeBinary(raw, []))]);
}

const index = { syntaxes: [PLAIN_TEXT], grammars: [], themes: [] };
for (const g of packed) {
  const raw = rawByName.get(g.name);
  // MPL grammars travel as their file's own bytes.
  const binary = FILE_COPYLEFT.has(g.license) ? null : binaryGrammar(raw);
  index.grammars.push({
    name: g.name,
    scope: g.scopeName,
    embedded: (g.embedded ?? []).filter((n) => packedNames.has(n)),
    inject_to: raw.injectTo ?? [],
    includes: [...includedScopes(raw)],
    never_empty: neverEmpty(raw),
    binary: binary !== null,
    ...addChunk(binary ?? (FILE_COPYLEFT.has(g.license) ? grammarFileText(g) : JSON.stringify(raw))),
  });
}
for (const g of grammars) {
  if (!packedNames.has(g.name)) continue;
  const own = [g.name, ...(g.aliases ?? []), ...(EXTRA_EXTENSIONS[g.name] ?? [])];
  const fileTypes = (rawByName.get(g.name).fileTypes ?? [])
    .map((ft) => String(ft).replace(/^\./, ''))
    .filter((ft) => ft && !claimed.has(ft.toLowerCase()) && fileTypeOwners.get(ft.toLowerCase()).size === 1 &&
                    !AMBIGUOUS_FILE_TYPES.has(ft.toLowerCase()));
  const names = [...new Set(own)];
  const ownFileTypes = [...new Set(fileTypes)].filter((ft) => !names.includes(ft));
  index.syntaxes.push({ name: g.displayName ?? g.name, grammar: g.name, extensions: names, file_types: ownFileTypes });
}
// Themes in the binary form too, which reads several times faster than JSON text: every
// process with a code block reads one.
const themeChunk = (text) => addChunk(Buffer.concat([Buffer.from(BINARY_MAGIC, 'latin1'), Buffer.from(encodeBinary(JSON.parse(text), []))]));
for (const file of fs.readdirSync(themesDir).filter((f) => f.endsWith('.json')).sort()) {
  index.themes.push({ name: path.basename(file, '.json'), ...themeChunk(fs.readFileSync(path.join(themesDir, file), 'utf8')) });
}
const { themes: collectionThemes } = await import(pathToFileURL(path.join(collectionThemesDir, 'index.js')).href);
const themeNotices = new Map();
for (const section of fs.readFileSync(path.join(collectionThemesDir, 'NOTICE'), 'utf8').split(/^={20,}[ \t]*\r?\n(?=Files:)/m)) {
  const files = section.match(/^Files:\s+(.+)$/m);
  if (!files) continue;
  const body = section.split(/^-{20,}[ \t]*$/m).slice(1).join('').replace(/\n={20,}\s*$/, '').trim();
  for (const file of files[1].split(/[\s,]+/)) themeNotices.set(file.replace(/\.json$/, ''), body);
}
const takenThemes = COLLECTION_THEMES.map((name) => {
  const meta = collectionThemes.find((t) => t.name === name);
  if (!meta || !PERMISSIVE.has(meta.license) || !themeNotices.get(name)) {
    console.error(`pack-grammars: theme ${name} missing from tm-themes or without a permissive licence text`);
    process.exit(1);
  }
  const text = fs.readFileSync(path.join(collectionThemesDir, 'themes', `${name}.json`), 'utf8');
  index.themes.push({ name, ...themeChunk(text) });
  return meta;
});
index.themes.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));

const indexRaw = Buffer.concat([Buffer.from(BINARY_MAGIC, 'latin1'), Buffer.from(encodeBinary(index, []))]);
const header = Buffer.alloc(8);
header.write('QHL3', 0, 'latin1');
header.writeUInt32LE(indexRaw.length, 4);
fs.writeFileSync(outBlob, Buffer.concat([header, indexRaw, ...chunks]));

function collectPatterns(node, out, depth = 0) {
  if (depth > 256 || node === null || typeof node !== 'object') return;
  if (Array.isArray(node)) {
    for (const item of node) collectPatterns(item, out, depth + 1);
    return;
  }
  for (const [key, value] of Object.entries(node)) {
    if (typeof value === 'string' && ['match', 'begin', 'end', 'while'].includes(key)) out.add(value);
    else collectPatterns(value, out, depth + 1);
  }
}
if (outPatterns) {
  const texts = new Set();
  for (const g of packed) collectPatterns(rawByName.get(g.name), texts);
  const parts = [Buffer.from('QPS1', 'latin1')];
  for (const text of [...texts].sort()) {
    const bytes = Buffer.from(text, 'utf8');
    const length = Buffer.alloc(4);
    length.writeUInt32LE(bytes.length);
    parts.push(length, bytes);
  }
  fs.writeFileSync(outPatterns, Buffer.concat(parts));
}

const notices = [
  '# Third-party notices: syntax grammars',
  '',
  'The code highlighter embeds these TextMate grammars from the npm package tm-grammars',
  `(${JSON.parse(fs.readFileSync(path.join(grammarDir, 'package.json'), 'utf8')).version}), each under its own licence.`,
  'Generated by cmake/pack-grammars.mjs; do not edit.',
  '',
  '| grammar | scope | licence | source |',
  '|---|---|---|---|',
  ...packed.map((g) => `| ${g.name} | ${g.scopeName} | ${licenceOf(g)}${g.licenseUrl ? ` (${g.licenseUrl})` : ''} | ${g.source ?? ''} |`),
  '',
  'Left out (licence not permissive, not file-level, or not known):',
  left_out.map((g) => `${g.name} (${g.license ?? 'none recorded'})`).join(', ') + '.',
  '',
  '## Licence texts',
  '',
  ...packed.flatMap((g) => [
    `### ${g.name}`,
    '',
    ...(FILE_COPYLEFT.has(g.license)
      ? [`Carried unmodified under ${g.license}. Its source form is \`grammars/${g.name}.json\` of the npm package ` +
           `tm-grammars named above, taken from ${g.source}.`, '']
      : []),
    '```', licenceText(g), '```', '',
  ]),
  '# Third-party notices: colour themes',
  '',
  ...takenThemes.flatMap((t) => [
    `highlight: ${t.displayName ?? t.name} (${t.name}.json of the npm package tm-themes ` +
      `${JSON.parse(fs.readFileSync(path.join(collectionThemesDir, 'package.json'), 'utf8')).version}), ${t.license}, from ${t.source}`,
    '',
    '```',
    themeNotices.get(t.name),
    '```',
    '',
  ]),
  'highlight/themes/InspiredGitHub.json restates the colours of the Inspired GitHub Color Scheme',
  '(sethlopez/InspiredGitHub.tmtheme): Copyright (c) 2015 Seth Lopez, MIT License. The full',
  'licence text is in the theme file.',
  '',
];
fs.writeFileSync(outNotices, notices.join('\n'));
