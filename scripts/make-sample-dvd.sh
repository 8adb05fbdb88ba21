#!/usr/bin/env bash
# Authors the sample DVD that the tests and scripts/run.sh read, from generated media.
#
# Usage: scripts/make-sample-dvd.sh OUTDIR
#
# Writes OUTDIR/dvd/VIDEO_TS (a DVD-Video folder), OUTDIR/sample.iso (the same disc as an ISO image
# with a volume label) and OUTDIR/manifest.txt (what was authored, for the tests to compare against).
# The disc is made once: when OUTDIR holds a complete sample made by this same script it is reused.
# Everything is built in a temporary folder beside OUTDIR and renamed into place at the end, so an
# interrupted run never leaves a half-made sample behind.
#
# The disc:
#   title 1 (title set 1): PAL 720x576 16:9 MPEG-2, 150 frames in chapters of 30/60/60 frames,
#            AC-3 English stereo (0x80) and AC-3 French 5.1 (0x81), subtitles English (0x20) and
#            French (0x21)
#   title 2 (title set 1): PAL 720x576 16:9 MPEG-2, 75 frames in one chapter, the same two AC-3
#            tracks, no subtitles
#   title 3 (title set 2): NTSC 720x480 4:3 MPEG-2, 120 frames in chapters of 54/66 frames,
#            MPEG audio German stereo (0xC0), subtitles German (0x20)
#   title 4 (title set 3): PAL 720x576 4:3 MPEG-1, 60 frames in one chapter, LPCM Spanish stereo
#            (0xA0), no subtitles
#   title 5 (title set 4): PAL 720x576 4:3 MPEG-2, 1010 frames in 101 chapters of 10 frames, no
#            audio, no subtitles (more chapters than a title record holds; one program chain with
#            more than 99 programs, which the reading library accepts with a warning)
#   title 6 (title set 5): NTSC 720x480 4:3 MPEG-2, 150 frames in chapters of 72/78 frames, AC-3
#            English stereo (0x80) and LPCM Japanese stereo (0xA0), no subtitles
#   title 7 (title set 5): NTSC 720x480 4:3 MPEG-2, 90 frames in one chapter, the same two tracks:
#            a title that starts inside its title set's VOB file, after another title
# Titles whose audio layouts differ lie in separate title sets: the program stream numbers every
# codec's tracks from its own base, and the title set's audio stream n must be carried as 0x80+n
# (AC-3), 0xA0+n (LPCM) or 0xC0+n (MPEG audio). Chapter points lie on GOP starts (15 frames PAL,
# 18 frames NTSC) so that the authored cells split exactly there. Pictures are full width only:
# for 704 and 352 pixel widths the authoring tool and the reading library read the picture size
# bits of the title set differently.
#
# The manifest is INI text. [disc]: label (volume label of the image), titles (count), script
# (checksum of this script). [titleN] per title (N from 1): title_set, title_set_title, length
# (seconds), frames, fps (25 or 30000/1001), chapters (count), chapter_lengths and chapter_frames
# (comma-separated, one per chapter), norm (PAL/NTSC), aspect (4:3/16:9), width, height, video_type
# (MPEG-1/MPEG-2), audio_count, audioK (K from 1) = "id=0x80;type=AC3;codec=ac3;rate=48000;
# channels=2;lang=en;name=English" (type as the title record names it: AC3, MPA, LPCM; codec as
# the media libraries name it), subtitle_count, subtitleK = "id=0x20;lang=en;name=English;cues=C"
# and subtitleK.cueJ = "start|end|text" (seconds from the title's start).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "Usage: $0 OUTDIR" >&2
    exit 2
fi
out=$(realpath -m "$1")
script_sum=$(sha1sum "$0" | cut -d' ' -f1)

if [ -f "$out/manifest.txt" ] && grep -qx "script=$script_sum" "$out/manifest.txt" &&
    [ -f "$out/sample.iso" ] && [ -f "$out/dvd/VIDEO_TS/VIDEO_TS.IFO" ]; then
    exit 0
fi

for tool in ffmpeg ffprobe spumux dvdauthor genisoimage; do
    command -v "$tool" >/dev/null || { echo "$0: '$tool' is missing (see scripts/install-deps.sh)" >&2; exit 1; }
done
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || { echo "$0: the DejaVu font is missing (fonts-dejavu-core)" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir media
label=DVDRIPPER_SAMPLE

# A moving test pattern with the title's name burnt in and one sine tone per audio track, encoded
# for DVD:  make_title NAME NORM(pal|ntsc) FRAMES ASPECT VIDEO-CODEC TONE-HZ... -- OPTIONS...
make_title() {
    local name=$1 norm=$2 frames=$3 aspect=$4 vcodec=$5
    shift 5
    local size rate
    if [ "$norm" = pal ]; then size=720x576 rate=25; else size=720x480 rate=30000/1001; fi
    local inputs=() maps=(-map 0:v) n=1
    while [ "$1" != "--" ]; do
        inputs+=(-f lavfi -i "sine=frequency=$1:sample_rate=48000:samples_per_frame=480")
        maps+=(-map "$n:a")
        n=$((n + 1))
        shift
    done
    shift
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=$size:rate=$rate,drawtext=fontfile=$font:text='$name':fontsize=56:x=(w-tw)/2:y=h/3:fontcolor=white:box=1:boxcolor=black@0.6" \
        "${inputs[@]}" "${maps[@]}" -frames:v "$frames" -shortest \
        -target "$norm-dvd" -aspect "$aspect" -c:v "$vcodec" "$@" "media/$name.mpg"
}

# Text subtitles rendered into the stream, one subtitle stream per file in order (0x20, 0x21, ...):
#   add_subtitles FILE NORM SRT...
add_subtitles() {
    local file=$1 norm=$2
    shift 2
    local fmt height fps
    if [ "$norm" = pal ]; then fmt=PAL height=576 fps=25; else fmt=NTSC height=480 fps=29.97; fi
    local stream=0
    for srt in "$@"; do
        cat >media/sub.xml <<XML
<subpictures format="$fmt">
  <stream>
    <textsub filename="$srt" characterset="UTF-8" fontsize="28.0" font="DejaVuSans.ttf"
      horizontal-alignment="center" vertical-alignment="bottom" left-margin="60" right-margin="60"
      top-margin="20" bottom-margin="40" subtitle-fps="$fps" movie-fps="$fps" movie-width="720"
      movie-height="$height"/>
  </stream>
</subpictures>
XML
        spumux -m dvd -s "$stream" media/sub.xml <"$file" >media/with-subtitles.mpg 2>media/spumux.log ||
            { cat media/spumux.log >&2; exit 1; }
        mv media/with-subtitles.mpg "$file"
        stream=$((stream + 1))
    done
}

# Fails unless FILE carries exactly the program stream ids given (as ffprobe prints them).
check_streams() {
    local file=$1 want=$2 got
    got=$(ffprobe -v error -show_entries stream=id -of default=nw=1:nk=1 "$file" | grep '^0x' | grep -v '^0x1bf$' | sort | tr '\n' ' ')
    want=$(echo "$want" | tr ' ' '\n' | sort | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "$0: $file carries streams $got instead of $want" >&2
        exit 1
    fi
}

# Subtitle cues: start, end and text, in seconds from the title's start.
cues_t1_en=("0.400|1.600|Hello from title one" "2.000|3.400|The second chapter" "4.000|5.600|Last words")
cues_t1_fr=("0.800|2.000|Bonjour" "3.000|4.400|Deuxième chapitre")
cues_t3_de=("0.500|2.500|Guten Tag" "3.000|3.900|Auf Wiedersehen")

srt_time() { # seconds -> HH:MM:SS,mmm
    awk -v t="$1" 'BEGIN { ms = int(t * 1000 + 0.5); printf "%02d:%02d:%02d,%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000 }'
}
write_srt() { # FILE CUES...
    local file=$1 i=1
    shift
    : >"$file"
    for cue in "$@"; do
        IFS='|' read -r start end text <<<"$cue"
        printf '%d\n%s --> %s\n%s\n\n' "$i" "$(srt_time "$start")" "$(srt_time "$end")" "$text" >>"$file"
        i=$((i + 1))
    done
}
write_srt media/t1_en.srt "${cues_t1_en[@]}"
write_srt media/t1_fr.srt "${cues_t1_fr[@]}"
write_srt media/t3_de.srt "${cues_t3_de[@]}"

make_title title1 pal 150 16:9 mpeg2video 440 660 -- -c:a ac3 -b:a 192k -ac:a:0 2 -ac:a:1 6 &
make_title title2 pal 75 16:9 mpeg2video 520 780 -- -c:a ac3 -b:a 192k -ac:a:0 2 -ac:a:1 6 &
make_title title3 ntsc 120 4:3 mpeg2video 550 -- -c:a mp2 -b:a 128k -ac 2 &
make_title title4 pal 60 4:3 mpeg1video 330 -- -c:a pcm_s16be -ac 2 -b:v 4000k &
# 101 chapters of one 10-frame GOP each, at a low rate to stay small.
make_title title5 pal 1010 4:3 mpeg2video -- -g 10 -b:v 800k -maxrate 2000k &
make_title title6 ntsc 150 4:3 mpeg2video 600 720 -- -c:a:0 ac3 -b:a:0 192k -c:a:1 pcm_s16be -ac 2 &
make_title title7 ntsc 90 4:3 mpeg2video 640 760 -- -c:a:0 ac3 -b:a:0 192k -c:a:1 pcm_s16be -ac 2 &
for job in $(jobs -p); do wait "$job" || exit 1; done
add_subtitles media/title1.mpg pal media/t1_en.srt media/t1_fr.srt
add_subtitles media/title3.mpg ntsc media/t3_de.srt
check_streams media/title1.mpg "0x1e0 0x80 0x81 0x20 0x21"
check_streams media/title2.mpg "0x1e0 0x80 0x81"
check_streams media/title3.mpg "0x1e0 0x1c0 0x20"
check_streams media/title4.mpg "0x1e0 0xa0"
check_streams media/title5.mpg "0x1e0"
check_streams media/title6.mpg "0x1e0 0x80 0xa0"
check_streams media/title7.mpg "0x1e0 0x80 0xa0"
title5_chapters=$(awk 'BEGIN { s = "0"; for (k = 1; k < 101; k++) s = s "," sprintf("%.2f", k * 0.4 + 0.01); print s }')

cat >media/dvd.xml <<XML
<dvdauthor dest="$work/dvd" jumppad="0">
  <vmgm><menus><video format="pal"/></menus></vmgm>
  <titleset>
    <titles>
      <video format="pal" aspect="16:9" widescreen="nopanscan"/>
      <audio lang="en"/>
      <audio lang="fr"/>
      <subpicture lang="en"/>
      <subpicture lang="fr"/>
      <pgc><vob file="media/title1.mpg" chapters="0,1.2,3.6"/></pgc>
      <pgc><vob file="media/title2.mpg"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="ntsc" aspect="4:3"/>
      <audio lang="de"/>
      <subpicture lang="de"/>
      <pgc><vob file="media/title3.mpg" chapters="0,1.81"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <audio lang="es"/>
      <pgc><vob file="media/title4.mpg"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc><vob file="media/title5.mpg" chapters="$title5_chapters"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="ntsc" aspect="4:3"/>
      <audio lang="en"/>
      <audio lang="ja"/>
      <pgc><vob file="media/title6.mpg" chapters="0,2.402"/></pgc>
      <pgc><vob file="media/title7.mpg"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
dvdauthor -x media/dvd.xml >media/dvdauthor.log 2>&1 || { cat media/dvdauthor.log >&2; exit 1; }
[ -f dvd/VIDEO_TS/VIDEO_TS.IFO ] || { cat media/dvdauthor.log >&2; echo "$0: dvdauthor made no VIDEO_TS.IFO" >&2; exit 1; }
mkdir -p dvd/AUDIO_TS

genisoimage -quiet -dvd-video -V "$label" -o sample.iso dvd 2>media/genisoimage.log ||
    { cat media/genisoimage.log >&2; exit 1; }

# The manifest: INI text, one section per title, written last so that its presence means "complete".
lang_name() {
    case $1 in en) echo English ;; fr) echo French ;; de) echo German ;; es) echo Spanish ;; ja) echo Japanese ;; *) echo "$1" ;; esac
}
{
    echo "# The sample DVD as authored by scripts/make-sample-dvd.sh. Times in seconds."
    echo "[disc]"
    echo "label=$label"
    echo "titles=7"
    echo "script=$script_sum"
    # title N VTS TTN NORM ASPECT WIDTH HEIGHT VIDEO_TYPE FPS CHAPTER_FRAMES
    title() {
        local n=$1 vts=$2 ttn=$3 norm=$4 aspect=$5 width=$6 height=$7 vtype=$8 fps=$9 chapters=${10}
        local fpsval
        fpsval=$(awk -v f="$fps" 'BEGIN { split(f, p, "/"); printf "%.6f", (p[2] ? p[1] / p[2] : p[1]) }')
        local total=0 lengths="" c
        for c in ${chapters//,/ }; do
            total=$((total + c))
            lengths="$lengths${lengths:+,}$(awk -v c="$c" -v f="$fpsval" 'BEGIN { printf "%.4f", c / f }')"
        done
        echo
        echo "[title$n]"
        echo "title_set=$vts"
        echo "title_set_title=$ttn"
        echo "length=$(awk -v c="$total" -v f="$fpsval" 'BEGIN { printf "%.4f", c / f }')"
        echo "frames=$total"
        echo "fps=$fps"
        echo "chapters=$(echo "$chapters" | tr ',' '\n' | wc -l)"
        echo "chapter_lengths=$lengths"
        echo "chapter_frames=$chapters"
        echo "norm=$norm"
        echo "aspect=$aspect"
        echo "width=$width"
        echo "height=$height"
        echo "video_type=$vtype"
    }
    # audio INDEX ID TYPE CODEC RATE CHANNELS LANG
    audio() {
        echo "audio$1=id=$2;type=$3;codec=$4;rate=$5;channels=$6;lang=$7;name=$(lang_name "$7")"
    }
    # subtitle INDEX ID LANG CUES...
    subtitle() {
        local i=$1 id=$2 lang=$3 k=1 cue
        shift 3
        echo "subtitle$i=id=$id;lang=$lang;name=$(lang_name "$lang");cues=$#"
        for cue in "$@"; do
            echo "subtitle$i.cue$k=$cue"
            k=$((k + 1))
        done
    }

    title 1 1 1 PAL 16:9 720 576 MPEG-2 25 30,60,60
    echo "audio_count=2"
    audio 1 0x80 AC3 ac3 48000 2 en
    audio 2 0x81 AC3 ac3 48000 6 fr
    echo "subtitle_count=2"
    subtitle 1 0x20 en "${cues_t1_en[@]}"
    subtitle 2 0x21 fr "${cues_t1_fr[@]}"

    title 2 1 2 PAL 16:9 720 576 MPEG-2 25 75
    echo "audio_count=2"
    audio 1 0x80 AC3 ac3 48000 2 en
    audio 2 0x81 AC3 ac3 48000 6 fr
    echo "subtitle_count=0"

    title 3 2 1 NTSC 4:3 720 480 MPEG-2 30000/1001 54,66
    echo "audio_count=1"
    audio 1 0xC0 MPA mp2 48000 2 de
    echo "subtitle_count=1"
    subtitle 1 0x20 de "${cues_t3_de[@]}"

    title 4 3 1 PAL 4:3 720 576 MPEG-1 25 60
    echo "audio_count=1"
    audio 1 0xA0 LPCM pcm_dvd 48000 2 es
    echo "subtitle_count=0"

    title 5 4 1 PAL 4:3 720 576 MPEG-2 25 "$(printf '10%.0s,' $(seq 101) | sed 's/,$//')"
    echo "audio_count=0"
    echo "subtitle_count=0"

    title 6 5 1 NTSC 4:3 720 480 MPEG-2 30000/1001 72,78
    echo "audio_count=2"
    audio 1 0x80 AC3 ac3 48000 2 en
    audio 2 0xA0 LPCM pcm_dvd 48000 2 ja
    echo "subtitle_count=0"

    title 7 5 2 NTSC 4:3 720 480 MPEG-2 30000/1001 90
    echo "audio_count=2"
    audio 1 0x80 AC3 ac3 48000 2 en
    audio 2 0xA0 LPCM pcm_dvd 48000 2 ja
    echo "subtitle_count=0"
} >manifest.txt

rm -rf media
trap - EXIT
cd /
rm -rf "$out"
mv "$work" "$out"
echo "Sample DVD authored in $out"
