#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Quick when all are present.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config ccache git
    # the fast linker the build picks when present (mold, else lld)
    mold
    # application: Qt 6 widgets (with the X11 platform plug-in), D-Bus for power-off
    qt6-base-dev qt6-qpa-plugins libgl-dev
    # media libraries (headers; the libraries themselves are loaded at run time)
    libavcodec-dev libavformat-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev
    libavdevice-dev libsdl2-dev libjpeg62-turbo-dev
    # DVD plug-in (libdvdnav: its helper follows a disc's own program to the title the disc starts)
    libdvdread-dev libdvdnav-dev
    # frame hooks: the timecode's font (fontconfig finds it, FreeType draws it)
    libfreetype-dev libfontconfig-dev fonts-dejavu-core
    # tests: GoogleTest, a virtual display, and the tools that author the sample DVD
    libgtest-dev libgmock-dev xvfb xauth xdotool ffmpeg dvdauthor genisoimage fonts-dejavu-core locales
    # a monospaced face that fontconfig does not flag as such (the log window must still get even columns)
    fonts-noto-mono
    # end-to-end test over the accessibility bus: session bus, accessibility bus and registry, and the
    # client library for the system's python3
    dbus dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
    # desktop-file-validate, which the install test runs on the installed menu entry
    desktop-file-utils
    # benchmark: peak memory of a run
    time
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please run as root or install sudo: need ${missing[*]}" >&2; exit 1; }
    sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
