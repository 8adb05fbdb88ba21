#!/usr/bin/env bash
# Checks that the two display-free programs of the application folder stay free of the GUI stack:
# neither dvdripper-cli nor ffengine (nor a library of the application folder that they need) names
# Qt Widgets, Qt Gui or SDL among its needed libraries, and both run with no display at all:
#   dvdripper-cli --help            exits 0 with its usage text;
#   dvdripper-cli DVD_FOLDER        lists the sample DVD's titles (as many as its manifest names);
#   ffengine -i opendvd:... -t 1 F  converts one second of the sample DVD's first title (ffengine has
#                                   no help option; without an output it fails by design).
#
# Usage: check_front_deps.sh APP_DIR SAMPLE_DVD_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "Usage: $0 APP_DIR SAMPLE_DVD_DIR" >&2
    exit 2
fi
app=$(realpath -m "$1")
dvd=$(realpath -m "$2")
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

command -v readelf >/dev/null || { echo "$0: readelf is missing (binutils)" >&2; exit 1; }

needed() { # FILE: its NEEDED entries, one a line
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
}

# FILE LABEL: prints the NEEDED list of FILE and fails on a GUI library; follows the needed libraries
# that the application folder's lib/ holds itself.
check_needed() {
    local file=$1 label=$2 list lib
    list=$(needed "$file")
    echo "$label needs: $(echo "$list" | tr '\n' ' ')"
    for lib in $list; do
        case $lib in
        libQt6Widgets* | libQt6Gui* | libSDL2*) fail "$label needs $lib" ;;
        esac
        if [ -f "$app/lib/$lib" ]; then
            check_needed "$app/lib/$lib" "  $label -> lib/$lib"
        fi
    done
}

# Runs a program with no display of any kind (X, Wayland, or a Qt platform chosen beforehand).
headless() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= HOME="$scratch/home" \
        XDG_CONFIG_HOME="$scratch/home/.config" "$@"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/front-deps.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/.config"

for prog in dvdripper-cli ffengine; do
    if [ ! -x "$app/$prog" ]; then
        fail "$app/$prog is missing or not executable"
        continue
    fi
    check_needed "$app/$prog" "$prog"
done

if [ -x "$app/dvdripper-cli" ]; then
    if headless "$app/dvdripper-cli" --help >"$scratch/help.txt" 2>"$scratch/err.txt"; then
        grep -q '^Usage:' "$scratch/help.txt" || fail "dvdripper-cli --help printed no usage text"
        echo "dvdripper-cli --help: exit 0, $(wc -l <"$scratch/help.txt") lines"
    else
        fail "dvdripper-cli --help with no display exited $?: $(cat "$scratch/err.txt")"
    fi

    if [ ! -f "$dvd/VIDEO_TS/VIDEO_TS.IFO" ]; then
        fail "$dvd holds no DVD (VIDEO_TS/VIDEO_TS.IFO); the sample_dvd fixture authors it"
    elif headless "$app/dvdripper-cli" "$dvd" >"$scratch/list.txt" 2>"$scratch/err.txt"; then
        cat "$scratch/list.txt"
        listed=$(sed -n 's/^There are \([0-9]*\) title(s) in .*/\1/p' "$scratch/list.txt")
        manifest=$(dirname "$dvd")/manifest.txt
        authored=""
        [ -f "$manifest" ] && authored=$(sed -n '/^\[disc\]/,/^\[/s/^titles=//p' "$manifest")
        if [ -z "$listed" ] || [ "$listed" -lt 1 ]; then
            fail "dvdripper-cli listed no title of $dvd"
        elif [ -n "$authored" ] && [ "$listed" != "$authored" ]; then
            fail "dvdripper-cli listed $listed titles; the manifest names $authored"
        elif [ "$(grep -c '^Title_[0-9]' "$scratch/list.txt")" != "$listed" ]; then
            fail "dvdripper-cli announced $listed titles but listed another number of rows"
        fi
    else
        fail "dvdripper-cli $dvd with no display exited $?: $(cat "$scratch/err.txt")"
    fi
fi

if [ -x "$app/ffengine" ] && [ -f "$dvd/VIDEO_TS/VIDEO_TS.IFO" ]; then
    address="opendvd:$dvd/|Title=1,FromChapter=1,ToChapter=1,AudioID=0,SubtitleID=0"
    address+=",AudioChannels=2,Deinterlace=0"
    out=$scratch/one-second.avi
    if headless "$app/ffengine" -loglevel error -i "$address" -t 1 -vcodec mpeg4 "$out" \
        2>"$scratch/err.txt"; then
        if [ -s "$out" ]; then
            echo "ffengine: converted one second with no display ($(stat -c %s "$out") bytes)"
        else
            fail "ffengine exited 0 but wrote no file"
        fi
    else
        fail "ffengine with no display exited $?: $(cat "$scratch/err.txt")"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "front dependencies: $failures failure(s)"
    exit 1
fi
echo "front dependencies: dvdripper-cli and ffengine need no GUI library and run with no display"
