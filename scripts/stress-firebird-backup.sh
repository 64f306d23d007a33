#!/bin/bash
# Runs the online Firebird backup test many times in a row beside CPU-bound
# processes, as on a busy till: a sale committed just before a backup began
# must be in it, whatever the scheduler does. Not part of CI: it takes
# minutes. Prints each failure and the count.
#
#   scripts/stress-firebird-backup.sh [suite program]
#
# RUNS (40) sets the runs, BURNERS (2) the CPU-bound processes beside them.
set -uo pipefail
cd "$(dirname "$0")/.."
suite=${1:-${BUILD_DIR:-build}/tests/suites/utils_tst_datamanage/utils_tst_datamanage}
runs=${RUNS:-40}
burners=${BURNERS:-2}
test=firebirdBackupWhileRowsAreWritten

pids=()
stop_burners() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
}
trap stop_burners EXIT
for ((i = 0; i < burners; ++i)); do
    bash -c 'while :; do :; done' &
    pids+=("$!")
done

failures=0
for ((run = 1; run <= runs; ++run)); do
    if ! output=$(QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$suite" "$test" 2>&1); then
        failures=$((failures + 1))
        echo "run $run failed:"
        grep -E '^(FAIL|   Loc)' <<<"$output"
    fi
done
echo "$test: $failures of $runs runs failed beside $burners CPU-bound processes (load $(cut -d' ' -f1 /proc/loadavg))"
[ "$failures" -eq 0 ]
