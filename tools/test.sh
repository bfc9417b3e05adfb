#!/usr/bin/env bash
# Installs what is missing, builds everything (tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, benchmarks, fuzz targets) and runs every test,
# then every benchmark once, the threaded suites again under
# ThreadSanitizer, and each fuzz target for a short bounded time from its
# seed corpus.
# Quiet: a line per step; the whole output goes to build/test-run.log, with
# each step's time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p build
log="$root/build/test-run.log"
: >"$log"
# Tests run one a core; compiles as many as the memory free when they
# start also allows (tools/build-jobs.sh).
jobs=$(nproc)
. tools/build-jobs.sh
# A compiler cache, where the machine has one, makes repeated builds quick.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Each step's wall time goes to the log when the next one starts, and when
# the script ends or stops: "== 512 s: building the tests (sanitizers)".
step_name=
step_started=0
step_done() {
  if [ -n "$step_name" ]; then echo "== $((SECONDS - step_started)) s: $step_name" >>"$log"; fi
  step_name=
}
trap step_done EXIT
step() {
  step_done
  step_name="$*"
  step_started=$SECONDS
  echo "== $*" >&2
  echo "== $*" >>"$log"
}
# Runs a step's command with its output in the log; on failure shows the
# log's end and stops.
quiet() {
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: $* (the last lines of $log follow)" >&2
    tail -n 80 "$log" >&2
    exit 1
  fi
}

step "installing what is missing (log: build/test-run.log)"
quiet tools/install-deps.sh

# The two message catalogues must keep the same keys, arguments and form.
step "checking the message catalogues"
quiet python3 tools/i18n/check_catalogues.py --quiet

# Optimised for debugging, with line tables: -Og keeps the sanitizer build's
# CPU below that of an unoptimised one while the tests run optimised code.
step "building the tests (sanitizers)"
quiet cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-Og -g1" \
  -DCV_SANITIZE=ON -DCV_WERROR=ON -DCV_BENCH=ON "${launcher[@]}"
compile_jobs=$(build_jobs)
echo "compile jobs: $compile_jobs of $jobs cores" >>"$log"
quiet cmake --build build/test -j "$compile_jobs"

# Runs ctest with the arguments after the first two, its output in the
# file named second and in the log; on failure shows the failing tests'
# own output and ctest's list of them, after "<first> failed", and stops.
# Leaves ctest's summary line in $summary_line.
run_ctest() {
  local what=$1 out=$2 status=0
  shift 2
  ctest --output-on-failure -j "$jobs" "$@" >"$out" 2>&1 || status=$?
  cat "$out" >>"$log"
  summary_line=$(grep -E "tests passed, [0-9]+ tests failed out of" "$out" | tail -n 1 || true)
  if [ "$status" -ne 0 ] || [ -z "$summary_line" ]; then
    echo "$what failed: ${summary_line:-no summary}" >&2
    # Each failing test's own lines: from its result line to the next
    # test's, at most 60 a test, so that every failure shows its cause.
    awk '/\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout|Subprocess aborted|WARNING: ThreadSanitizer/ { show = 1; n = 0 }
         show && /^ +Start +[0-9]+: |^[0-9]+\/[0-9]+ Test +#/ && !/\*\*\*|Subprocess aborted/ { show = 0 }
         show && /^Running main|^Note: Google Test|^\[(==========|----------)\]|^$/ { next }
         show && n < 60 { print; n++ }' "$out" | head -n 600 >&2 || true
    sed -n '/The following tests FAILED/,$p' "$out" >&2
    exit 1
  fi
}

step "running the tests"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Benchmarks are tests labelled "bench", run once in the next step.
run_ctest "tests" build/test/ctest.log --test-dir build/test -LE bench
summary=$summary_line

# Every benchmark's every row once, a single iteration each (bench/once.hpp):
# a row that aborts fails here, before anyone measures with it. Run once,
# the rows take smaller plans of the same kinds and shorter rests; a row
# that cannot run here (the club-made plan absent) skips with its reason.
step "running each benchmark once"
run_ctest "benchmarks" build/test/bench-once.log --test-dir build/test -L bench

# The suites whose code runs on threads of its own, in a tree of their own
# built with ThreadSanitizer (which cannot share one with AddressSanitizer):
# only their targets (cv-threaded-tests) and what they link and start are
# built. tools/tsan.supp names what it must not report, each with its
# reason.
step "building the threaded tests (ThreadSanitizer)"
quiet cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-Og -g1" \
  -DCV_TSAN=ON -DCV_WERROR=ON -DCV_BENCH=OFF "${launcher[@]}"
compile_jobs=$(build_jobs)
echo "compile jobs: $compile_jobs of $jobs cores" >>"$log"
quiet cmake --build build/tsan -j "$compile_jobs" --target cv-threaded-tests
step "running the threaded tests (ThreadSanitizer)"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"
run_ctest "threaded tests under ThreadSanitizer" build/tsan/ctest.log --test-dir build/tsan -L threads

# Fuzz targets need clang's libFuzzer.
step "building the fuzz targets"
quiet env CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCV_FUZZ=ON -DCV_WERROR=ON "${launcher[@]}"
compile_jobs=$(build_jobs)
echo "compile jobs: $compile_jobs of $jobs cores" >>"$log"
quiet cmake --build build/fuzz -j "$compile_jobs" --target cv-fuzz-all
# Each input's time limit is what the target's slowest honest input takes
# on a quiet machine, times 6 for a machine at load 45 on 7 cores (as CI's
# runs have met), times 3 for headroom: an input that grows with the square
# of its size still fails, a busy machine does not. Quiet, in this build:
# module_import 3.3 s (the checks of two kilometre-long straights on one
# another, kilometre-straight.json); the other targets' slowest seeds under
# 1 s.
fuzz_timeout() {
  case "$1" in
    fuzz-module_import) echo 60 ;;
    *) echo 20 ;;
  esac
}
step "fuzzing each target for 20 s"
for target in build/fuzz/fuzz/fuzz-*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz-}"
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $name for 20 s" >>"$log"
  "$target" -max_total_time=20 -timeout="$(fuzz_timeout "$name")" -rss_limit_mb=2048 -artifact_prefix="$work.log." "$work" 2>"$work.log" || {
    echo "fuzz target $name failed:" >&2; tail -n 60 "$work.log" >&2; exit 1; }
  rm -rf "$work" "$work.log"
done
# The closing line: the test count of the ctest run above.
total=$(echo "$summary" | sed -E 's/.*out of ([0-9]+).*/\1/')
failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
echo "ctest: $((total - failed)) passed, $failed failed"
