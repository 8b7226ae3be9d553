#!/usr/bin/env bash
# Sets up, builds, and starts the server on stdio (the way an MCP host starts it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
bash scripts/build.sh >&2
exec build/mcp-server/quillo-mcp-server stdio
