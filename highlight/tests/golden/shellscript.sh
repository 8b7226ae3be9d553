#!/usr/bin/env bash
set -euo pipefail

# Count lines in each file
count() {
  local file=$1
  wc -l < "$file"
}

for f in "${@:-*.txt}"; do
  if [[ -f $f && ! -L $f ]]; then
    echo "$f: $(count "$f") lines" >&2
  fi
done
cat <<EOT
total: ${#files[@]} $((1 + 2))
EOT
export PATH="$HOME/bin:$PATH"
