#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine (run as root).
# Safe to run again: apt and npm skip what is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(
  build-essential cmake pkg-config git ca-certificates dpkg-dev file
  nlohmann-json3-dev libcli11-dev libssl-dev zlib1g-dev
  libonig-dev librust-blake3-dev
  libgraphviz-dev libpango1.0-dev libcairo2-dev librsvg2-dev libpng-dev libisal-dev libzip-dev
  fonts-dejavu-core fonts-liberation2 fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev b3sum cmark-gfm
  libcmark-gfm-dev libcmark-gfm-extensions-dev libmd4c-dev libmd4c-html0-dev
  python3-docx libreoffice-writer-nogui poppler-utils
  clang-19 libclang-rt-19-dev
  nodejs npm
)

missing=()
for pkg in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# The machine's own Node.js may come from outside apt; keep it when it is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for pkg in "${missing[@]}"; do [[ $pkg == nodejs || $pkg == npm ]] || filtered+=("$pkg"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Pinned npm packages: the grammar data embedded at build time and the e2e client.
for dir in third_party/npm tests/e2e; do
  if [[ -f $dir/package-lock.json ]]; then
    stamp=$dir/node_modules/.installed-lock
    if ! cmp -s "$dir/package-lock.json" "$stamp" 2>/dev/null; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
      cp "$dir/package-lock.json" "$stamp"
    fi
  fi
done
