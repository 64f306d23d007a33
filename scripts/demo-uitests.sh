#!/bin/bash
# Runs the demo's UI tests (apps/nimbo/tests/*Test.js, or the ones named on
# the command line, e.g. cashTest.js) against a copy of the program folder:
# a test sells, saves prices and takes stock, and the shop's own nimbo.db in
# build/bin/ must not change under it. Each test starts from a fresh demo
# database made by the build's generator (build/packages/mkdemodb), never
# from the shop's own, which holds whatever the demo was used for. Prints each test's result line from the log; exits 1
# when one failed or gave no result in time. Needs a display; without one it
# runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BIN=$(cd "$BUILD_DIR/bin" && pwd)
MKDEMODB=$(cd "$BUILD_DIR/packages" && pwd)/mkdemodb
TIMEOUT=${TIMEOUT:-120}

if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    exec xvfb-run -a -s '-screen 0 1366x768x24' "$0" "$@"
fi

tests=("$@")
if [ ${#tests[@]} -eq 0 ]; then
    for file in apps/nimbo/tests/*Test.js; do
        tests+=("$(basename "$file")")
    done
fi

# The engine makes its own folder the current one: the copy is of the
# program itself, not a link to it.
work=$(mktemp -d)
engine=
cleanup() {
    if [ -n "$engine" ]; then
        kill "$engine" 2>/dev/null || true
        wait "$engine" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
for item in "$BIN"/*; do
    case "$(basename "$item")" in
        data | nimbo.db | vesk.cfg | receipt.prn) ;;
        *) cp -a "$item" "$work/" ;;
    esac
done
cp "$BUILD_DIR/bin/vesk.cfg" "$work/vesk.cfg"

failed=0
for test in "${tests[@]}"; do
    script="nimbo/tests/$test"
    rm -f "$work/nimbo.db"
    QT_QPA_PLATFORM=offscreen "$MKDEMODB" "$work/nimbo.db"
    rm -rf "$work/data"
    "$work/vesk" nimbo/loginAction/loginAction.js "$script" >/dev/null 2>&1 &
    engine=$!
    result=
    for _ in $(seq $((TIMEOUT * 5))); do
        result=$(grep -a "UI 测试结果：$script " "$work/data/vesk.elf" 2>/dev/null | tail -n 1 || true)
        [ -n "$result" ] && break
        kill -0 "$engine" 2>/dev/null || break
        sleep 0.2
    done
    kill "$engine" 2>/dev/null || true
    wait "$engine" 2>/dev/null || true
    engine=
    if [ -z "$result" ]; then
        echo "$script: no result within ${TIMEOUT} s"
        failed=1
    else
        echo "${result#* - }"
        # The result entry is INFO only when every case passed.
        if ! grep -aq " INFO  - UI 测试结果：$script " <<<"$result"; then
            grep -a "^  失败：" "$work/data/vesk.elf" || true
            failed=1
        fi
    fi
done
exit $failed
