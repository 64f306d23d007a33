#!/bin/bash
# Builds, then runs every test suite headless.
# JOBS sets the number of compile jobs and of suites run at once (default: one
# per core).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
ctest --output-on-failure -j"${JOBS:-$(nproc)}"
