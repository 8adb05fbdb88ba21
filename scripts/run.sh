#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample DVD when absent and starts the application.
# Usage: scripts/run.sh [DVD folder | ISO image | device]   (without one, the sample DVD is loaded)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
"$root/scripts/make-sample-dvd.sh" "$build/sample"
source=${1:-$build/sample/dvd}
exec "$build/app/dvdripper" "$source"
