#!/bin/bash
# Builds the engine, its plugins, kprint and every test suite with
# UndefinedBehaviorSanitizer into build-ubsan/ and runs the unit suites (or the
# suites matching the ctest arguments given, e.g. -R '^utils\.'); a report from
# any process (the suites and the engines they start) fails the run.
#
# Left out by default: the hostile-call sweep (label "sweep"), a hundred engine
# runs that take far longer under the sanitizer than the rest together and
# cover the same code the suites reach; pass -L sweep to run it alone.
# Reports inside Qt or system libraries only are listed in scripts/ubsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${UBSAN_BUILD_DIR:-build-ubsan}
flags="-fsanitize=undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ_LIBFUZZER=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=undefined" >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
reports="$(cd "$BUILD_DIR" && pwd)/ubsan-reports"
suppressions="$(pwd)/scripts/ubsan.supp"
rm -rf "$reports"
mkdir -p "$reports"
cd "$BUILD_DIR"
if [ $# -eq 0 ]; then
    set -- -LE sweep
fi
status=0
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/report:suppressions=$suppressions" \
    ctest --output-on-failure -j"${TEST_JOBS:-$(nproc)}" "$@" || status=$?
# A report from an engine that a suite started may not fail that suite: the
# logs are read as well.
if compgen -G "$reports/report*" >/dev/null; then
    cat "$reports"/report*
    exit 1
fi
exit "$status"
