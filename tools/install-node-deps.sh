#!/usr/bin/env bash
# Installs Node.js and npm from Debian when they are missing, then the npm
# packages of tools/node: the reference Fluent implementation that the
# localization tests compare the catalogues and the lookup with, the
# official MCP SDK that drives cv-mcp in its protocol test, the Khronos
# glTF validator that checks the GLB files the model writer makes, and the
# Phosphor icon font the editor builds in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
missing=()
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cd "$here/node"
# npm ci records what it installed in node_modules/.package-lock.json.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "installing the npm packages of tools/node" >&2
  npm ci --no-audit --no-fund --loglevel=error
fi
