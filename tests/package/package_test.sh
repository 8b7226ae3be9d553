#!/usr/bin/env bash
# Builds the Debian package from a build tree, installs it with apt, drives the installed
# /usr/bin/quillo-mcp-server through the official MCP client, then removes the package and
# checks that it left nothing behind. Needs root; leaves the .deb in the build tree.
#   package_test.sh <build dir>
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
package=quillo-mcp-server

if ((EUID != 0)); then
  echo "skip: installing a package needs root"
  exit 0
fi
# A package the user installed is left alone rather than replaced and then removed.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  echo "skip: $package is already installed on this machine"
  exit 0
fi

(cd "$build_dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$build_dir/cpack.log"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
deb=$build_dir/${package}_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { echo "FAIL no package at $deb"; exit 1; }
echo "ok   built $(basename "$deb")"

# Whatever happens below, the machine ends without the package.
remove() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$package" >/dev/null 2>&1 || true; }
trap remove EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$build_dir/apt-install.log" 2>&1 ||
  { cat "$build_dir/apt-install.log"; echo "FAIL apt-get install"; exit 1; }
echo "ok   installed with apt-get"

scratch=$(mktemp -d)
cd "$scratch"
for program in quillo-mcp-server quillo-docx quillo-mermaid quillo-md-html quillo-highlight; do
  [[ -x /usr/bin/$program ]] || { echo "FAIL /usr/bin/$program missing"; exit 1; }
done
tools=$(env -i PATH=/usr/bin:/bin HOME="$scratch" /usr/bin/quillo-mcp-server tools)
[[ $tools == *mermaid_to_png* ]] || { echo "FAIL tools: $tools"; exit 1; }
echo "ok   /usr/bin/quillo-mcp-server tools lists $(wc -l <<<"$tools") tools"
# The client script lies beside the end-to-end suite to use its pinned MCP SDK.
node "$source_dir/tests/e2e/installed_server.mjs" /usr/bin/quillo-mcp-server
cd / && rm -rf "$scratch"

trap - EXIT
remove
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed' || [[ -e /usr/bin/quillo-mcp-server ]]; then
  echo "FAIL the package did not go away"
  exit 1
fi
[[ ! -e /usr/share/doc/$package ]] || { echo "FAIL /usr/share/doc/$package left behind"; exit 1; }
echo "ok   removed again"
