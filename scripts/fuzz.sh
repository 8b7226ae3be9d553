#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan in build-fuzz, seeds
# them from the shared conformance data and runs each for a fixed time. Fails when any
# target finds a crash, a leak, undefined behaviour, a slow input or runs out of memory.
#   bash scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
targets=(markdown_fuzz mermaid_parse_fuzz png_payload_fuzz editor_reply_fuzz highlight_fuzz mcp_request_fuzz)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# -O1 with line tables: fast enough to fuzz, and it halves the build against -O2 -g.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DCMAKE_C_FLAGS="-O1 -gline-tables-only" \
  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 "${launcher[@]}" \
  -DQUILLO_FUZZ=ON -DQUILLO_SANITIZE=address,undefined \
  -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers

seeds=build-fuzz/seeds
rm -rf "$seeds"
if [[ -d ../shared/conformance ]]; then
  node fuzz/collect_seeds.mjs ../shared/conformance "$seeds"
fi

status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  log=build-fuzz/$target.log
  mkdir -p "$corpus" "$artifacts" "$seeds/$target"
  echo "fuzzing $target for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/scripts/lsan-suppressions.txt" \
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds/$target" >"$log" 2>&1; then
    echo "$target failed; the input is in $artifacts, the report in $log:"
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
