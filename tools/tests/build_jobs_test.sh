#!/usr/bin/env bash
# The compile job count of tools/build-jobs.sh for machines of several
# sizes: the cores, the memory free (MemAvailable), or one job at least.
#
#   build_jobs_test.sh <source>
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source/tools/build-jobs.sh"
failed=0
# Each case: cores, the MemAvailable line's kB ("" for a meminfo without
# one), the jobs wanted.
while read -r cores kb want; do
  meminfo=$work/meminfo
  printf 'MemTotal:       65536000 kB\nMemFree:          100000 kB\n' >"$meminfo"
  [ "$kb" = - ] || printf 'MemAvailable:   %s kB\n' "$kb" >>"$meminfo"
  got=$(build_jobs "$cores" "$meminfo")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $cores cores, MemAvailable $kb kB: $got jobs, not $want" >&2
    failed=1
  fi
done <<'CASES'
8 8388608 5
8 7340032 4
8 67108864 8
16 12582912 8
4 1048576 1
1 67108864 1
4 0 1
6 - 6
CASES
# As a program, on this machine: a number from 1 to the cores.
got=$(bash "$source/tools/build-jobs.sh")
if ! [[ $got =~ ^[1-9][0-9]*$ ]] || [ "$got" -gt "$(nproc)" ]; then
  echo "FAIL: tools/build-jobs.sh printed '$got' on $(nproc) cores" >&2
  failed=1
fi
exit $failed
