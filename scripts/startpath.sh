#!/bin/bash
# Lays out the engine's start path. Runs the demo from its start to the main
# screen under callgrind on a private X display, logs in the way a cashier
# would, and writes engine/startpath.txt: the code section of every engine
# function that ran, for the build to place side by side. Starting then
# touches a few hundred kilobytes of the program's code instead of all of it.
#
# Usage: scripts/startpath.sh [build folder]   (default: build)
# Needs valgrind, Xvfb, xdotool and objdump; run it again after large changes
# to what the engine does while it starts, then rebuild.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
library=$build/engine/libvesk_engine.a
for tool in valgrind Xvfb xdotool objdump python3; do
    command -v "$tool" >/dev/null || { echo "startpath: needs $tool" >&2; exit 1; }
done
[ -f "$library" ] && [ -x "$build/bin/vesk" ] || { echo "startpath: build the engine in $build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
vesk=
cleanup() {
    [ -n "$vesk" ] && kill -KILL "$vesk" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# A program folder of its own: the demo writes its log and settings beside the program.
mkdir -p "$work/program"
for file in vesk lib.rap nimbo.rap nimbo.db vesk.cfg; do
    cp "$build/bin/$file" "$work/program/"
done

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

window() {
    for _ in $(seq 900); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.2
    done
    echo "startpath: no window \"$1\" came" >&2
    return 1
}

(cd "$work/program" && exec valgrind --tool=callgrind --demangle=no --compress-strings=no \
    --callgrind-out-file="$work/profile" ./vesk >/dev/null 2>&1) &
vesk=$!
login=$(window '^nimbo 登录$')
sleep 3
xdotool windowfocus --sync "$login"
xdotool type --delay 60 admin
xdotool key Tab
xdotool type --delay 60 nimbo2026
xdotool key Return
window '^nimbo$' >/dev/null
sleep 8
# callgrind writes its profile when the engine ends.
kill -TERM "$vesk"
wait "$vesk" || true
vesk=

objdump -t "$library" >"$work/symbols"
python3 - "$work/profile" "$work/symbols" "$root/engine/startpath.txt" <<'PY'
import re, sys

profile, symbols, output = sys.argv[1:]

# Every function of the program's own object that ran; "'2" marks a recursion level.
ran, in_program = set(), False
for line in open(profile, errors='replace'):
    if line.startswith('ob='):
        in_program = line.rstrip().endswith('/vesk')
    elif line.startswith('fn=') and in_program:
        ran.add(line[3:].strip().split("'")[0])

# The code section each function was compiled into (constructors and
# destructors share one with their aliases).
section_of = {}
for line in open(symbols):
    match = re.match(r'^[0-9a-f]+ .{7} (\.text\.\S+)\s+[0-9a-f]+\s+(?:\.hidden )?(\S+)$', line)
    if match:
        section_of.setdefault(match.group(2), match.group(1))

sections = sorted({section_of[name] for name in ran if name in section_of})
if len(sections) < 100:
    sys.exit('startpath: only %d engine functions ran; did the demo reach its main screen?' % len(sections))
with open(output + '.new', 'w') as out:
    out.write('# The engine\'s start path: the code section of every engine function that\n'
              '# runs from the start to the demo\'s main screen. The build places them side\n'
              '# by side. Made by scripts/startpath.sh; a function missing here still works,\n'
              '# it is only placed with the rest.\n')
    for section in sections:
        out.write(section + '\n')
import os
os.replace(output + '.new', output)
print('startpath: %d functions in %s' % (len(sections), output))
PY
