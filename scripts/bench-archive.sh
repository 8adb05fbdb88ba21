#!/usr/bin/env bash
# Benchmark (not a test) of the MKV presets that encode the pictures, against two goals:
#
# 1. The survey before a rip (black borders and the kind of the pictures, from one pass of samples)
#    takes at most 2 s whatever the title's length: timed with bench_detect on a telecined NTSC
#    film title of LENGTH seconds (default 120) and one ten times longer, three runs each.
# 2. The H.265 preset (libx265 constant quality 20, "medium") on a progressive PAL title of
#    H265_LENGTH seconds (default 30) with two AC-3 tracks, the sound copied, takes at most 1.0 x the wall time of the ffmpeg
#    tool with the same video settings and the sound copied. Like is compared with like: each tool
#    at its own defaults, then each confined to one processor (taskset -c 0). The engine runs as the
#    command-line ripper runs a rip (dvdripper-cli --format MKV --preset 1), its survey included.
#
# Usage: scripts/bench-archive.sh [BUILD_DIR]      (default: ./build)
# KEEP=folder keeps the generated discs there and reuses them in later runs with the same length.
# REPEAT=N runs each H.265 pair N times, alternating the tools, and compares the means.
# H265=0 leaves the second part out; DETECT=0 the first.
set -euo pipefail

build=$(realpath "${1:-build}")
cli="$build/app/dvdripper-cli"
length=${LENGTH:-120}
h265_length=${H265_LENGTH:-30}
[ -x "$cli" ] || { echo "$0: $cli is missing; build first" >&2; exit 1; }
for tool in ffmpeg ffprobe dvdauthor taskset /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$0: '$tool' is missing (see scripts/install-deps.sh)" >&2; exit 1; }
done
cmake --build "$build" --target bench_detect >/dev/null
bench_detect="$build/tests/bench_detect"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-archive.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=${KEEP:+$(realpath -m "$KEEP")}
root=${root:-$work}

# make_disc NAME SECONDS KIND: a one-title DVD in $root/NAME/dvd. KIND film: 23.976 pictures made
# 29.97 by burned-in 3:2 pulldown, NTSC, one AC-3 track; KIND pal: progressive PAL, two AC-3 tracks.
make_disc() {
    local name=$1 seconds=$2 kind=$3 dir=$root/$1
    [ -f "$dir/dvd/VIDEO_TS/VIDEO_TS.IFO" ] && return
    rm -rf "$dir/dvd"
    mkdir -p "$dir"
    echo "Making $name: a ${seconds}-second $kind DVD title..."
    if [ "$kind" = film ]; then
        ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=720x480:rate=24000/1001:duration=$seconds" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
            -vf "telecine=first_field=top:pattern=23" -flags +ilme+ildct -top 1 -target ntsc-dvd -aspect 16:9 \
            -ac 2 -y "$dir/title.mpg"
        VIDEO_FORMAT=NTSC dvdauthor -o "$dir/dvd" -t "$dir/title.mpg" >/dev/null 2>&1
        VIDEO_FORMAT=NTSC dvdauthor -o "$dir/dvd" -T >/dev/null 2>&1
    else
        ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=720x576:rate=25:duration=$seconds" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
            -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=$seconds" \
            -map 0:v -map 1:a -map 2:a -target pal-dvd -aspect 16:9 -c:a ac3 -b:a 192k -ac:a:0 2 -ac:a:1 6 \
            -y "$dir/title.mpg"
        cat >"$dir/dvd.xml" <<EOF
<dvdauthor dest="$dir/dvd"><vmgm><menus><video format="pal"/></menus></vmgm><titleset><titles><video format="pal" aspect="16:9"/>
<audio lang="en"/><audio lang="fr"/><pgc><vob file="$dir/title.mpg"/></pgc></titles></titleset></dvdauthor>
EOF
        dvdauthor -x "$dir/dvd.xml" >/dev/null 2>&1
    fi
    [ -f "$dir/dvd/VIDEO_TS/VTS_01_1.VOB" ] || { echo "$0: dvdauthor made no VOB for $name" >&2; exit 1; }
}

address() { echo "opendvd:$root/$1/dvd/|Title=1,FromChapter=1,ToChapter=1,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0"; }
wall() { # wall seconds from a /usr/bin/time -v report
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"
}

if [ "${DETECT:-1}" != 0 ]; then
    long=$((length * 10))
    make_disc "film-$length" "$length" film
    make_disc "film-$long" "$long" film
    echo
    for seconds in "$length" "$long"; do
        echo "Survey of a ${seconds}-second telecined title (goal: at most 2 s):"
        "$bench_detect" "$build/app/lib" "$(address "film-$seconds")" 3 | sed 's/^/  /'
    done
fi

if [ "${H265:-1}" != 0 ]; then
    make_disc "pal-$h265_length" "$h265_length" pal
    vob=$root/pal-$h265_length/dvd/VIDEO_TS/VTS_01_1.VOB
    # run LABEL N PREFIX: pair number N; PREFIX runs each tool (empty, or taskset -c 0).
    run() {
        local label=$1 n=$2
        shift 2
        echo "Engine: dvdripper-cli, MKV preset 1, sound copied ($label, $n of $repeat)..."
        rm -rf "$work/out-$label"
        /usr/bin/time -v -o "$work/engine-$label-$n.time" "$@" "$cli" "$root/pal-$h265_length/dvd" --titles 1 \
            --format MKV --preset 1 --audio all --audio-codec copy --output "$work/out-$label" --quiet \
            2>"$work/engine-$label.log" || { cat "$work/engine-$label.log" >&2; exit 1; }
        echo "Reference: ffmpeg on the same VOB ($label, $n of $repeat)..."
        /usr/bin/time -v -o "$work/ffmpeg-$label-$n.time" "$@" ffmpeg -hide_banner -loglevel error -i "$vob" \
            -map 0:v -map 0:a -c:v libx265 -crf 20 -preset medium -x265-params log-level=error -c:a copy \
            -y "$work/ffmpeg-$label.mkv"
        printf '  pair %d (%s): engine %.2f s, ffmpeg %.2f s\n' "$n" "$label" "$(wall "$work/engine-$label-$n.time")" \
            "$(wall "$work/ffmpeg-$label-$n.time")"
    }
    # Wall times on a shared machine vary by several percent from run to run: REPEAT=N runs every
    # pair N times, alternating the tools, and the means are compared.
    repeat=${REPEAT:-1}
    for n in $(seq 1 "$repeat"); do
        run defaults "$n"
        run one-processor "$n" taskset -c 0
    done
    mean() { # mean wall time of tool $1, label $2
        local n sum=0
        for n in $(seq 1 "$repeat"); do sum=$(awk "BEGIN { print $sum + $(wall "$work/$1-$2-$n.time") }"); done
        awk "BEGIN { printf \"%.2f\", $sum / $repeat }"
    }
    echo
    streams() { ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 "$1" | paste -sd, -; }
    echo "Streams: engine $(streams "$(ls "$work"/out-defaults/*.mkv)"), ffmpeg $(streams "$work/ffmpeg-defaults.mkv")"
    for label in defaults one-processor; do
        e=$(mean engine "$label")
        f=$(mean ffmpeg "$label")
        printf 'H.265, two AC-3 tracks copied (%s, mean of %d): engine %.2f s, ffmpeg %.2f s, ratio %.2f (goal: at most 1.00)\n' \
            "$label" "$repeat" "$e" "$f" "$(awk "BEGIN { print $e / $f }")"
    done
fi
