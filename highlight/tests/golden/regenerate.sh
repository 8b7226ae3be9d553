#!/usr/bin/env bash
# Rewrites the expected HTML of every sample here with the reference tokenizer
# (vscode-textmate on tm-grammars, through the shared conformance harness):
#   highlight/tests/golden/regenerate.sh [harness dir, default ../shared/conformance/highlight]
# The sample's file name before the first dot is its language (tm-grammars name).
# Review the diff like code.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
harness=${1:-$repo/../shared/conformance/highlight}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$harness"/. "$work"
chmod -R u+w "$work"
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
for sample in "$here"/*.*; do
  case $sample in *.html|*.sh) continue ;; esac
  name=$(basename "$sample")
  (cd "$work" && node html.mjs "${name%%.*}" "$sample" "$repo/highlight/themes/InspiredGitHub.json") > "$sample.html"
done
