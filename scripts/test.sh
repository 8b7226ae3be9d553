#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit, command-line and end-to-end suites,
# the shared MCP conformance check, then the unit tests again under ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

status=0
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1

# The shared protocol checks, run from a scratch copy (the shared folder is read-only).
shared_mcp=../shared/conformance/mcp
if [[ -d $shared_mcp ]]; then
  scratch=build/conformance-mcp
  if ! cmp -s "$shared_mcp/package-lock.json" "$scratch/package-lock.json"; then
    rm -rf "$scratch" && mkdir -p "$scratch"
    cp -r "$shared_mcp/." "$scratch/"
    (cd "$scratch" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  node "$scratch/check.mjs" --generic -- "$PWD/build/mcp-server/quillo-mcp-server" stdio || status=1
fi

# Sanitizers: the unit and command-line suites again, built with ASan and UBSan.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLO_SANITIZE=address,undefined \
  -DQUILLO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/../scripts/lsan-suppressions.txt" \
  ctest --output-on-failure -j"$(nproc)" -LE e2e) || status=1

exit $status
