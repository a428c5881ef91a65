#!/usr/bin/env bash
# Takes the README's screenshot: the program in a real X server (Xvfb) whose screen is exactly
# the window's size, so the centred window fills it. Usage: tools/screenshot.sh [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-docs/window.png}
EXE=${QUILLORA_EXE:-build/app/quillora}
[ -x "$EXE" ] || { echo "build first: tools/dev.sh test" >&2; exit 1; }
export OUT EXE
xvfb-run -a -s "-screen 0 700x556x24" bash -c '
    QT_QPA_PLATFORMTHEME= "$EXE" & pid=$!
    sleep 3
    import -window root "$OUT"
    kill $pid'
echo "wrote $OUT"
