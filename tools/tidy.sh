#!/usr/bin/env bash
# Checks the project's names with clang-tidy (.clang-tidy at the root) over
# every source of a configured build: tools/tidy.sh [build-dir] [path-regex].
# The build directory (default build/test, as tools/test.sh makes it) must
# have been built once, so that generated sources exist.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
filter=${2:-.}
[ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build" >&2; exit 2; }
python3 - "$build/compile_commands.json" "$root" "$filter" <<'PY' >"$build/tidy-files.txt"
import json, re, sys
root, pattern = sys.argv[2], re.compile(sys.argv[3])
for f in sorted({e["file"] for e in json.load(open(sys.argv[1]))}):
    if f.startswith(root + "/") and "/fuzz/" not in f and pattern.search(f):
        print(f)
PY
out="$build/tidy.log"
# clang-tidy exits non-zero on its diagnostics; the log decides.
xargs -a "$build/tidy-files.txt" -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" >"$out" 2>/dev/null || true
if grep -E "(error|warning): .*\[(readability|clang-diagnostic-error)" "$out"; then
  exit 1
fi
echo "clang-tidy: $(wc -l <"$build/tidy-files.txt") sources, names as the project writes them"
