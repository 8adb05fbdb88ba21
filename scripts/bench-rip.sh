#!/usr/bin/env bash
# Benchmark (not a test): rips a generated two-minute PAL DVD title to H.264 1200 kbit/s + AAC
# 128 kbit/s with the engine (ffengine), then does the same job with the ffmpeg command-line tool on
# the same VOB. Like is compared with like: both tools with their default threading, then both with
# one codec thread. Then an H.265 pair into Matroska, as the MKV format's "H.265 high quality"
# preset encodes (libx265 at constant quality 20, its "medium" speed, AAC 160 kbit/s), both tools at
# their default threading (H265=0 leaves it out). Prints the wall times, the ratio engine/ffmpeg and
# both peak memories of each pair.
#
# Wall times on a shared or virtual machine vary by several percent from run to run: REPEAT=N runs
# every pair N times, alternating the tools, and prints the means, with the lowest and highest ratio
# of the single pairs. STAGE=auto|always|never passes the engine's -encode_stage choice (default:
# the engine's own, auto).
#
# Usage: scripts/bench-rip.sh [BUILD_DIR]      (default: ./build; ffengine must be built there)
# LENGTH=seconds sets the title's length (default 120). KEEP=folder keeps the generated DVD there
# and reuses it in later runs with the same length.
set -euo pipefail

build=$(realpath "${1:-build}")
ffengine="$build/app/ffengine"
length=${LENGTH:-120}
[ -x "$ffengine" ] || { echo "$0: $ffengine is missing; build first" >&2; exit 1; }
for tool in ffmpeg dvdauthor /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$0: '$tool' is missing (see scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-rip.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

dvd_root=${KEEP:+$(realpath -m "$KEEP")/$length}
dvd_root=${dvd_root:-$work}
if [ ! -f "$dvd_root/dvd/VIDEO_TS/VTS_01_1.VOB" ]; then
    mkdir -p "$dvd_root"
    echo "Making a ${length}-second PAL DVD title (MPEG-2 + AC-3)..."
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=720x576:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$length" -target pal-dvd -aspect 16:9 -ac 2 \
        -y "$dvd_root/title.mpg"
    chapters="0,1:00"
    [ "$length" -gt 60 ] || chapters="0"
    VIDEO_FORMAT=PAL dvdauthor -o "$dvd_root/dvd" -t -c "$chapters" "$dvd_root/title.mpg" >/dev/null 2>&1
    VIDEO_FORMAT=PAL dvdauthor -o "$dvd_root/dvd" -T >/dev/null 2>&1
fi
last=2
[ "$length" -gt 60 ] || last=1
vob=$dvd_root/dvd/VIDEO_TS/VTS_01_1.VOB
[ -f "$vob" ] || { echo "$0: dvdauthor made no VOB" >&2; exit 1; }

address="opendvd:$dvd_root/dvd/|Title=1,FromChapter=1,ToChapter=$last,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0"

wall() { # wall seconds from a /usr/bin/time -v report
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"
}
peak_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }
duration() { ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1"; }

repeat=${REPEAT:-1}
stage=${STAGE:+-encode_stage $STAGE}

# One pair of runs, number $3; $1 is the label, $2 the thread arguments (empty: each tool's default).
pair() {
    local label=$1 threads=$2 n=$3
    echo "Engine: ffengine ($label, $n of $repeat)..."
    rm -f "engine-$label.mp4"
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "engine-$label-$n.time" "$ffengine" -loglevel error $stage -i "$address" $threads \
        -vcodec libx264 -b 1200k -acodec aac -ab 128k "engine-$label.mp4" >/dev/null 2>"engine-$label.log" ||
        { cat "engine-$label.log" >&2; exit 1; }
    echo "Reference: ffmpeg on the same VOB ($label, $n of $repeat)..."
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "ffmpeg-$label-$n.time" ffmpeg -hide_banner -loglevel error $threads -i "$vob" \
        $threads -c:v libx264 -b:v 1200k -c:a aac -b:a 128k -y "ffmpeg-$label.mp4"
}

h265() {
    local n=$1
    echo "Engine: ffengine (H.265, $n of $repeat)..."
    rm -f "engine-h265.mkv"
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "engine-h265-$n.time" "$ffengine" -loglevel error $stage -i "$address" \
        -vcodec libx265 -crf 20 -preset medium -acodec aac -ab 160k "engine-h265.mkv" >/dev/null 2>"engine-h265.log" ||
        { cat "engine-h265.log" >&2; exit 1; }
    echo "Reference: ffmpeg on the same VOB (H.265, $n of $repeat)..."
    /usr/bin/time -v -o "ffmpeg-h265-$n.time" ffmpeg -hide_banner -loglevel error -i "$vob" \
        -c:v libx265 -crf 20 -preset medium -x265-params log-level=error -c:a aac -b:a 160k -y "ffmpeg-h265.mkv"
}

labels="default one-thread"
if [ "${H265:-1}" != 0 ]; then labels="$labels h265"; fi
for n in $(seq 1 "$repeat"); do
    pair default "" "$n"
    pair one-thread "-threads 1" "$n"
    if [ "${H265:-1}" != 0 ]; then h265 "$n"; fi
done
ext() { [ "$1" = h265 ] && echo mkv || echo mp4; }

# Mean of a figure ($1: wall or peak_mb) over the runs of one tool and label.
mean() {
    local figure=$1 tool=$2 label=$3 n sum=0
    for n in $(seq 1 "$repeat"); do sum=$(awk "BEGIN { print $sum + $("$figure" "$tool-$label-$n.time") }"); done
    awk "BEGIN { printf \"%.2f\", $sum / $repeat }"
}
# Lowest and highest engine/ffmpeg wall ratio of the single pairs of one label.
ratio_range() {
    local label=$1 n
    for n in $(seq 1 "$repeat"); do
        awk "BEGIN { print $(wall "engine-$label-$n.time") / $(wall "ffmpeg-$label-$n.time") }"
    done | sort -n | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.2f to %.2f", low, high }'
}

echo
if [ "$repeat" -gt 1 ]; then echo "Means of $repeat runs each:"; fi
printf '%-22s %10s %14s %12s\n' "" "wall (s)" "peak RSS (MB)" "duration (s)"
for label in $labels; do
    for tool in engine ffmpeg; do
        printf '%-22s %10.2f %14s %12.2f\n' "$tool ($label)" "$(mean wall "$tool" "$label")" \
            "$(mean peak_mb "$tool" "$label")" "$(duration "$tool-$label.$(ext "$label")")"
    done
done
for label in $labels; do
    printf 'ratio engine/ffmpeg (%s): time %.2f, peak memory %.2f' "$label" \
        "$(awk "BEGIN { print $(mean wall engine "$label") / $(mean wall ffmpeg "$label") }")" \
        "$(awk "BEGIN { print $(mean peak_mb engine "$label") / $(mean peak_mb ffmpeg "$label") }")"
    if [ "$repeat" -gt 1 ]; then printf ' (single pairs: time %s)\n' "$(ratio_range "$label")"; else echo; fi
done
