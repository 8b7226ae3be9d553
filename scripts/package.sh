#!/usr/bin/env bash
# Sets up, builds, and makes the Debian package build/quillo-mcp-server_<version>_<arch>.deb,
# then tries it: installs it with apt, drives /usr/bin/quillo-mcp-server through the MCP
# client, and removes it again (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash tests/package/package_test.sh build
ls build/quillo-mcp-server_*.deb
