#!/usr/bin/env bash
# Installs what is missing, builds everything (tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, benchmarks, fuzz targets) and runs every test,
# then each fuzz target for a short bounded time from its seed corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh
jobs=$(nproc)

# The two message catalogues must keep the same keys, arguments and form.
python3 tools/i18n/check_catalogues.py --quiet

# Optimised for debugging, with line tables: -Og keeps the sanitizer build's
# CPU below that of an unoptimised one while the tests run optimised code.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-Og -g1" \
  -DCV_SANITIZE=ON -DCV_WERROR=ON -DCV_BENCH=ON
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build/test --output-on-failure -j "$jobs" | tee build/test/ctest.log
summary=$(grep -E "tests passed, [0-9]+ tests failed out of" build/test/ctest.log | tail -n 1)

# Fuzz targets need clang's libFuzzer.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCV_FUZZ=ON -DCV_WERROR=ON
cmake --build build/fuzz -j "$jobs" --target cv-fuzz-all
for target in build/fuzz/fuzz/fuzz-*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz-}"
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $name for 20 s" >&2
  "$target" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work.log." "$work" 2>"$work.log" || {
    tail -n 60 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzzing done" >&2
# The closing line: the test count of the ctest run above.
total=$(echo "$summary" | sed -E 's/.*out of ([0-9]+).*/\1/')
failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
echo "ctest: $((total - failed)) passed, $failed failed"
