#!/usr/bin/env bash
# Renders the same documents with render_bench and with markdown-it (+ shiki), alternating,
# and prints CPU times and ratios (see compare.mjs). Needs a built tree
# (build/bench/render_bench); installs the pinned npm packages on first use.
#   bench/render-compare/run.sh [ROUNDS] [BASELINE_RENDER_BENCH]
# With a baseline (another build's render_bench) both builds are timed in the same rounds.
# Real documents: bench/corpus/markdown/real/*.md when that folder exists, else every
# README of 1.5 KB or more in the project's pinned npm folders.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$here" && { [[ -d node_modules ]] || npm install --no-audit --no-fund --loglevel=error; })

real="$root/bench/corpus/markdown/real"
if ! compgen -G "$real/*.md" >/dev/null; then
  real="$work/real-source"
  mkdir -p "$real"
  for modules in "$root/third_party/npm/node_modules" "$root/tests/e2e/node_modules" "$here/node_modules"; do
    [[ -d $modules ]] || continue
    find "$modules" -maxdepth 3 -iname 'readme.md' -size +1500c -print0 |
      while IFS= read -r -d '' file; do
        name=${file#"$modules"/}
        cp "$file" "$real/${name//\//__}"
      done
  done
fi

mkdir -p "$work/corpus"
QUILLO_BENCH_REAL_DOCS=$real QUILLO_BENCH_CORPUS_DIR=$work/corpus \
  "$root/build/bench/render_bench" --benchmark_list_tests >/dev/null
QUILLO_BENCH_REAL_DOCS=$real node "$here/compare.mjs" "$root/build/bench/render_bench" "$work/corpus" "${1:-3}" ${2:+"$(realpath "$2")"}
