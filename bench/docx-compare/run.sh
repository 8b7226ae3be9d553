#!/usr/bin/env bash
# quillo-docx beside Debian's pandoc on the same two documents: a 1 MB README-style document
# (the project's own READMEs, numbered and repeated) and a 50-diagram document (the Mermaid
# benchmark corpus as fences between paragraphs). Each round runs both programs one after the
# other, alternating which goes first, and the CPU time (user + system) of each child is
# summed; the ratio of the sums is printed per document. Not part of CI.
#
# pandoc is needed only here; install it first (as root):
#   apt-get install --no-install-recommends pandoc
#
# Usage: bench/docx-compare/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(realpath "${1:-$source_dir/build}")
rounds=${2:-5}
exporter=$build_dir/mcp-server/quillo-docx
if ! command -v pandoc >/dev/null; then
  echo "pandoc is not installed: apt-get install --no-install-recommends pandoc" >&2
  exit 2
fi
[[ -x $exporter ]] || { echo "build quillo-docx first: cmake --build $build_dir --target quillo-docx-cli" >&2; exit 2; }
exec python3 "$here/compare.py" "$exporter" "$source_dir" "$rounds"
