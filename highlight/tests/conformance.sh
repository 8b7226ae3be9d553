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
cd "$work" && node compare.mjs --cmd "$binary --lang {lang} {file}" --theme "$theme" "${languages[@]}"
