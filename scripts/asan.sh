#!/bin/bash
# Builds the engine and the hostile-call sweep with AddressSanitizer into
# build-asan/ and runs the sweep (or the suites matching the ctest arguments
# given, e.g. -R '^platform\.'); a report from any process fails the run.
# Leaks that are not ours are listed in tests/fuzz/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
flags="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ_LIBFUZZER=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
targets=${ASAN_TARGETS:-vesk script_tst_sweep}
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target $targets
suppressions="$(pwd)/tests/fuzz/lsan.supp"
cd "$BUILD_DIR"
if [ $# -eq 0 ]; then
    set -- -L sweep
fi
ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
    ctest --output-on-failure "$@"
