#!/bin/bash
# Builds the engine, the demo and its two launchers (not the test programs),
# then starts the engine on the demo's login. The login is named on the
# command line: a plain start runs whatever script started last (a launcher
# such as nimbo keeps its own), and this script is for the demo.
# JOBS sets the number of compile jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
echo "demo: configuring $BUILD_DIR/..."
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "demo: building the engine, lib.rap, nimbo.rap, the demo database and the launchers ($JOBS jobs)..."
cmake --build "$BUILD_DIR" -j"$JOBS" --target vesk rap_lib rap_nimbo demodb ledra nimbo
echo "demo: starting $BUILD_DIR/bin/vesk nimbo/loginAction/loginAction.js"
exec "$BUILD_DIR/bin/vesk" nimbo/loginAction/loginAction.js
