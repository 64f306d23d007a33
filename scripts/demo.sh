#!/bin/bash
# Builds the engine and the demo only (not the test programs), then starts
# the engine on the demo application.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
echo "demo: configuring $BUILD_DIR/..."
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "demo: building the engine, lib.rap, nimbo.rap and the demo database..."
cmake --build "$BUILD_DIR" -j"$(nproc)" --target vesk rap_lib rap_nimbo demodb
echo "demo: starting $BUILD_DIR/bin/vesk"
exec "$BUILD_DIR/bin/vesk"
