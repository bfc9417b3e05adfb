#!/usr/bin/env bash
# How many compile jobs this machine takes at once: one a core, and at most
# one per 1.5 GB of the memory free now (MemAvailable), since a compile job
# of the unity build takes about 1 GB; at least one. A machine of 8 cores
# and 8 GB thus builds with about 4 jobs, not 8 (ninja's own choice is 10).
#
#   tools/build-jobs.sh                  prints the number:
#                                        cmake --build build/release -j "$(tools/build-jobs.sh)"
#   . tools/build-jobs.sh; build_jobs    the same as a function, for the scripts
#   build_jobs CORES MEMINFO             with the core count and the meminfo
#                                        file given in place of nproc and
#                                        /proc/meminfo (its test gives them)
build_jobs() {
  local cores=${1:-$(nproc)} meminfo=${2:-/proc/meminfo} kb jobs
  jobs=$cores
  kb=$(awk '$1 == "MemAvailable:" { print $2; exit }' "$meminfo" 2>/dev/null || true)
  # Without the figure (an old kernel, no /proc) the cores alone decide.
  if [[ $kb =~ ^[0-9]+$ ]]; then
    local by_memory=$((kb / (1536 * 1024))) # kB per 1.5 GB
    if [ "$by_memory" -lt "$jobs" ]; then jobs=$by_memory; fi
  fi
  if [ "$jobs" -lt 1 ]; then jobs=1; fi
  echo "$jobs"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  build_jobs "$@"
fi
