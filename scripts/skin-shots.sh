#!/usr/bin/env bash
# Screenshots of the four shipped skins (main window, progress window and every button's states) on a
# virtual display: skin0.png ... skin3.png in the folder given (default: build/skin-shots).
# Needs a built tree (BUILD_DIR, default build), xvfb-run and ImageMagick's import.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/skin-shots}
mkdir -p "$out"
for variant in 0 1 2 3; do
    folder=res
    [ "$variant" -gt 0 ] && folder=res$variant
    xvfb-run -a -s "-screen 0 1500x1000x24" bash -c '
        "$1/tools/skindemo" "$1/app/sounds/$2" "$3" & pid=$!
        sleep 2
        import -window root "$4"
        kill "$pid"' _ "$build" "$folder" "$variant" "$out/skin$variant.png"
    echo "$out/skin$variant.png"
done
