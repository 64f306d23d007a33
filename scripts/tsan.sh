#!/bin/bash
# Builds the engine and the UI test harness's suites with ThreadSanitizer into
# build-tsan/ and runs them; a report from any process (the suites and the
# engines they start) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target vesk demodb uitest_tst_uitestthread apps_tst_nimbouitests
reports="$(cd "$BUILD_DIR" && pwd)/tsan-reports"
suppressions="$(pwd)/scripts/tsan.supp"
rm -rf "$reports"
mkdir -p "$reports"
cd "$BUILD_DIR"
TSAN_OPTIONS="log_path=$reports/report suppressions=$suppressions" ctest --output-on-failure -R '^(uitest\.|apps\.tst_nimbouitests$)'
if compgen -G "$reports/report*" >/dev/null; then
    cat "$reports"/report*
    exit 1
fi
