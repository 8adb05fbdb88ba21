#!/usr/bin/env bash
# Benchmark (not a test): rips a generated two-minute PAL DVD title to H.264 1200 kbit/s + AAC
# 128 kbit/s with the engine (ffengine), then does the same job with the ffmpeg command-line tool on
# the same VOB, and prints both wall times, their ratio and the engine's peak memory.
#
# Usage: scripts/bench-rip.sh [BUILD_DIR]      (default: ./build; ffengine must be built there)
# THREADS=n sets the codec threads of both runs (default 1, the engine's default).
set -euo pipefail

build=$(realpath "${1:-build}")
ffengine="$build/app/ffengine"
threads=${THREADS:-1}
[ -x "$ffengine" ] || { echo "$0: $ffengine is missing; build first" >&2; exit 1; }
for tool in ffmpeg dvdauthor /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$0: '$tool' is missing (see scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-rip.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Making a two-minute PAL DVD title (MPEG-2 + AC-3)..."
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=720x576:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 120 -target pal-dvd -aspect 16:9 -ac 2 title.mpg
VIDEO_FORMAT=PAL dvdauthor -o dvd -t -c 0,1:00 title.mpg >/dev/null 2>&1
VIDEO_FORMAT=PAL dvdauthor -o dvd -T >/dev/null 2>&1
vob=dvd/VIDEO_TS/VTS_01_1.VOB
[ -f "$vob" ] || { echo "$0: dvdauthor made no VOB" >&2; exit 1; }

address="opendvd:$work/dvd/|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0"

wall() { # wall seconds from a /usr/bin/time -v report
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"
}

echo "Engine: ffengine (threads $threads)..."
/usr/bin/time -v -o engine.time "$ffengine" -loglevel error -i "$address" -threads "$threads" \
    -vcodec libx264 -b 1200k -acodec aac -ab 128k engine.mp4 2>engine.log ||
    { cat engine.log >&2; exit 1; }

echo "Reference: ffmpeg on the same VOB (threads $threads)..."
/usr/bin/time -v -o ffmpeg.time ffmpeg -hide_banner -loglevel error -threads "$threads" -i "$vob" \
    -threads "$threads" -c:v libx264 -b:v 1200k -c:a aac -b:a 128k -y ffmpeg.mp4

engine_s=$(wall engine.time)
ffmpeg_s=$(wall ffmpeg.time)
engine_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' engine.time)
ffmpeg_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' ffmpeg.time)
duration() { ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1"; }

echo
printf '%-10s %10s %14s %12s\n' "" "wall (s)" "peak RSS (MB)" "duration (s)"
printf '%-10s %10.2f %14.1f %12.2f\n' engine "$engine_s" "$(awk "BEGIN { print $engine_kb / 1024 }")" "$(duration engine.mp4)"
printf '%-10s %10.2f %14.1f %12.2f\n' ffmpeg "$ffmpeg_s" "$(awk "BEGIN { print $ffmpeg_kb / 1024 }")" "$(duration ffmpeg.mp4)"
printf 'ratio engine/ffmpeg: %.2f\n' "$(awk "BEGIN { print $engine_s / $ffmpeg_s }")"
