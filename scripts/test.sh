#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit, command-line and end-to-end suites,
# the shared MCP conformance check, the Debian package (install, use, remove), the unit
# tests again under ASan + UBSan, then a short run of every fuzz target (clang).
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
  # The check calls every tool that needs no arguments and expects success; for the
  # editor tools that takes an editor. The test suite's fake editor serves the socket
  # where the server looks by default ($HOME/.quillo/sock), under a scratch HOME.
  editor_home=$(mktemp -d)
  mkdir -p "$editor_home/.quillo"
  editor_pid=
  if [[ -x build/tools/quillo-fake-editor ]]; then
    env -u QUILLO_SOCK HOME="$editor_home" QUILLO_FAKE_EDITOR_IDLE_MS=120000 build/tools/quillo-fake-editor &
    editor_pid=$!
    for _ in $(seq 100); do [[ -S $editor_home/.quillo/sock ]] && break; sleep 0.05; done
  fi
  HOME="$editor_home" node "$scratch/check.mjs" --generic -- "$PWD/build/mcp-server/quillo-mcp-server" stdio || status=1
  if [[ -n $editor_pid ]]; then
    kill "$editor_pid" 2>/dev/null || true
    wait "$editor_pid" 2>/dev/null || true
  fi
  rm -rf "$editor_home"
  # The full table: every tool's calls against the published schemas, with no editor running.
  node "$scratch/check.mjs" -- "$PWD/build/mcp-server/quillo-mcp-server" stdio || status=1
fi

# The Debian package: built, installed with apt, driven from /usr/bin, removed again.
bash tests/package/package_test.sh build || status=1

# Sanitizers: the unit and command-line suites again, built with ASan and UBSan.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLO_SANITIZE=address,undefined \
  -DQUILLO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/../scripts/lsan-suppressions.txt" \
  ctest --output-on-failure -j"$(nproc)" -LE e2e) || status=1

# Fuzzing: each parser of outside input under libFuzzer for a short, fixed time.
bash scripts/fuzz.sh 20 || status=1

exit $status
