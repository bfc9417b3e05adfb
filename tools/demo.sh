#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs the demonstration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target cv-sim-cli
exec build/release/cv-sim-server/cv-sim demo "$@"
