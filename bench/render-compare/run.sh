#!/usr/bin/env bash
# Renders the same documents with render_bench and with markdown-it + shiki, one after the other.
# Needs a built tree (build/bench/render_bench); installs the pinned npm packages on first use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
(cd "$here" && { [[ -d node_modules ]] || npm install --no-audit --no-fund --loglevel=error; })
QUILLO_BENCH_CORPUS_DIR=$corpus "$root/build/bench/render_bench" --benchmark_filter='/1048576$'
node "$here/compare.mjs" "$corpus"
