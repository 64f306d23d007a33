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
# The demo is windows on an X display: without one the engine could only
# abort, so say how to get one before minutes of building.
display_answers() {
    [ -n "${DISPLAY:-}" ] || return 1
    # xdotool (from setup.sh) asks the display itself; without it the
    # variable has to do.
    if command -v xdotool >/dev/null 2>&1; then
        xdotool getdisplaygeometry >/dev/null 2>&1 || return 1
    fi
    return 0
}
if ! display_answers; then
    cat >&2 <<EOF
demo: no X display to show the demo on (DISPLAY is "${DISPLAY:-}").
Run it from a desktop session, or give it a virtual screen of its own:

    Xvfb :5 -screen 0 1024x768x24 &
    DISPLAY=:5 ./scripts/demo.sh &

and look at that screen as README.md says under "Seeing the demo".
EOF
    exit 1
fi
echo "demo: configuring $BUILD_DIR/..."
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "demo: building the engine, lib.rap, nimbo.rap, the demo database and the launchers ($JOBS jobs)..."
cmake --build "$BUILD_DIR" -j"$JOBS" --target vesk rap_lib rap_nimbo demodb ledra nimbo
echo "demo: starting $BUILD_DIR/bin/vesk nimbo/loginAction/loginAction.js"
exec "$BUILD_DIR/bin/vesk" nimbo/loginAction/loginAction.js
