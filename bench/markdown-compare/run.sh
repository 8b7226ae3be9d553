#!/usr/bin/env bash
# Times quillo's Markdown parser + HTML writer beside md4c and cmark-gfm on the
# real-document classes (bench/corpus/markdown/real/, MANIFEST.tsv) in one run, the
# engines alternating, and prints MB/s (CPU time, median of the repetitions) and the
# ratios per class.
#
#   bench/markdown-compare/run.sh [build-dir] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
repetitions=${2:-5}
cmake --build "$build" --target markdown_bench >/dev/null
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/bench/markdown_bench" --benchmark_filter='^Real/' --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.3 --benchmark_format=json >"$json" 2>/dev/null
python3 - "$json" <<'PY'
import json, sys
speed = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        _, cls, engine = b["run_name"].split("/")
        speed.setdefault(cls, {})[engine] = b["bytes_per_second"] / 1e6
print(f"{'class':8} {'quillo MB/s':>12} {'md4c MB/s':>10} {'cmark-gfm MB/s':>15} {'vs md4c':>8} {'vs cmark-gfm':>13}")
for cls in ("prose", "code", "tables", "all"):
    s = speed.get(cls, {})
    q = s.get("quillo", 0)
    def ratio(peer):
        return f"{q / s[peer]:.2f}x" if s.get(peer) else "-"
    def mbs(peer):
        return f"{s[peer]:.1f}" if s.get(peer) else "-"
    print(f"{cls:8} {q:12.1f} {mbs('md4c'):>10} {mbs('cmark-gfm'):>15} {ratio('md4c'):>8} {ratio('cmark-gfm'):>13}")
PY
