#!/usr/bin/env bash
# Diffs quillo-highlight against the reference tokenizer (vscode-textmate on the same
# grammars and theme) over the shared sample corpus, for every embedded language.
#   conformance.sh <quillo-highlight> <theme.json> <notices.md> <work dir> [harness dir]
# Exits 77 (skipped) when the shared harness, node or its npm packages are not at hand.
set -uo pipefail
binary=$1 theme=$2 notices=$3 work=$4
repo=$(cd "$(dirname "$0")/../.." && pwd)
harness=${5:-$repo/../shared/conformance/highlight}
if [[ ! -f $harness/compare.mjs ]] || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "conformance harness not found at $harness: skipped"
  exit 77
fi
mkdir -p "$work"
if ! cmp -s "$harness/package-lock.json" "$work/.installed-lock"; then
  rm -rf "$work" && mkdir -p "$work" && cp -r "$harness"/. "$work" && chmod -R u+w "$work"
  if ! (cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
    echo "npm ci failed in $work: skipped"
    exit 77
  fi
  cp "$harness/package-lock.json" "$work/.installed-lock"
fi
# Languages left out of the build for their licence have no grammar to compare.
embedded=$(awk -F' \\| ' '/^\| [a-z0-9]/ && !/^\| grammar \|/ { sub(/^\| /, "", $1); print $1 }' "$notices")
languages=()
while IFS=$'\t' read -r _ language _; do
  grep -qx -- "$language" <<<"$embedded" && languages+=("$language")
done < <(tail -n +2 "$work/samples/SOURCES.tsv")
echo "comparing ${#languages[@]} languages"
cd "$work" || exit 1
node compare.mjs --cmd "$binary --lang {lang} {file}" --theme "$theme" "${languages[@]}"
status=$?

# Token streams of variants of some samples, which the corpus lacks: lines joined into
# long ones (searched differently), non-ASCII characters strewn through, CRLF endings.
mkdir -p variants
node --input-type=module - variants javascript typescript python c cpp go rust yaml markdown html shellscript json <<'JS'
import fs from 'node:fs';
const [dir, ...wanted] = process.argv.slice(2);
const sources = fs.readFileSync('samples/SOURCES.tsv', 'utf8').trim().split('\n').slice(1).map((l) => l.split('\t'));
const extra = ['é', 'ß', '\u212A', '日本', '😀', 'ſ', 'İ', '\u00A0'];
let seed = 7;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
for (const language of wanted) {
  const row = sources.find((r) => r[1] === language);
  if (!row) continue;
  const text = fs.readFileSync(`samples/${row[0]}`, 'utf8');
  const lines = text.split('\n');
  const long = [];
  for (let i = 0; i < lines.length; i += 40) long.push(lines.slice(i, i + 40).join(' '));
  fs.writeFileSync(`${dir}/${language}.long`, long.join('\n'));
  fs.writeFileSync(`${dir}/${language}.unicode`, [...text].map((c) => c + (next() < 0.03 ? extra[Math.floor(next() * extra.length)] : '')).join(''));
  fs.writeFileSync(`${dir}/${language}.crlf`, text.replaceAll('\n', '\r\n'));
}
JS
differing=0
for file in variants/*.long variants/*.unicode variants/*.crlf; do
  language=$(basename "${file%.*}")
  grep -qx -- "$language" <<<"$embedded" || continue
  node tokens.mjs "$language" "$file" > "$file.expected" 2>/dev/null
  "$binary" --lang "$language" "$file" --format tokens > "$file.actual" 2>/dev/null
  if ! cmp -s "$file.expected" "$file.actual"; then
    echo "tokens differ: $file (diff $work/$file.expected $work/$file.actual)"
    differing=$((differing + 1))
  fi
done
echo "variants: $differing differing"
[[ $status -eq 0 && $differing -eq 0 ]]
