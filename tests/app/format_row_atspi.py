#!/usr/bin/python3
# What the window shows is what it rips, used over the accessibility bus as a screen-reader user or
# desktop automation would: on the format panel another class, format and preset are chosen, the
# panel is closed, the format row is read, and the rip writes a file of that format made with that
# preset; then with "One file per title" ticked each ticked title becomes a file of its own.
#   format_row_atspi.py APP_DIR SAMPLE_DVD_FOLDER
# Run on an X display inside a private session bus (dbus-run-session).

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_session import (Application, Atspi, checked, children, click, enabled, fail, failures,  # noqa: E402
                           press, wait)

app_dir, sample = sys.argv[1], sys.argv[2]
app = Application(app_dir, sample)


def probe(path):
    """The first audio stream of a file as ffprobe sees it."""
    out = subprocess.check_output(["ffprobe", "-v", "error", "-show_streams", "-select_streams", "a:0",
                                   "-of", "json", path], text=True)
    streams = json.loads(out)["streams"]
    return streams[0] if streams else {}


def showing_on_screen(obj):
    box = obj.get_extents(Atspi.CoordType.SCREEN)
    return obj.get_state_set().contains(Atspi.StateType.SHOWING) and box.width > 0 and box.height > 0


def format_row():
    """The main window's format row: the format's label ("[WAV]") and the preset on its button."""
    labels = [o.get_name() for o in children(app.root, "label")]
    label = next((text for text in labels if text.startswith("[") and text.endswith("]")), None)
    return label, app.find("push button", description="Select output format and quality").get_name()


def tick_only(titles, rows):
    for row in range(titles.get_n_rows()):
        cell = titles.get_accessible_at(row, 0)
        if checked(cell) != (row in rows):
            click(cell, left=10)  # the row's check box
            wait(lambda: checked(titles.get_accessible_at(row, 0)) == (row in rows), 10,
                 "title %d ticked or unticked" % (row + 1))
    wait(lambda: all(checked(titles.get_accessible_at(r, 0)) == (r in rows) for r in range(titles.get_n_rows())),
         10, "the titles %s ticked" % [r + 1 for r in rows])


def rip(start, files, what):
    """Starts a rip and waits for its files and for the main window to return (a short rip may come
    and go between two looks at the progress window)."""
    press(start)
    wait(lambda: sorted(os.listdir(app.documents)) == files and app.find("push button", "Stop ripping") is None
         and app.find("push button", "Start ripping") is not None, 180,
         "%s to write %s and the main window to return (written: %s)" % (what, files, os.listdir(app.documents)))


try:
    start = wait(lambda: app.find("push button", "Start ripping"), 30, "the main window")
    titles = wait(lambda: app.find("tree", "Titles"), 10, "the title list")
    wait(lambda: titles.get_n_rows() >= 5, 30, "the sample's titles")
    first_label, first_preset = format_row()

    # Another class, another format of it and another preset of that format, on the panel.
    choose = app.find("push button", description="Select output format and quality")
    press(choose)
    audio = wait(lambda: app.find("push button", "Audio"), 10, "the format panel")
    wait(lambda: enabled(audio), 10, "the audio class offered (the video class is the first one's)")
    press(audio)
    wav = wait(lambda: app.find("push button", "WAV"), 10, "the WAV button")
    press(wav)
    wait(lambda: not enabled(app.find("push button", "WAV")), 10, "WAV chosen")
    presets = wait(lambda: app.find("combo box", "WAV presets"), 10, "the WAV presets")
    press(presets, "ShowMenu")
    entries = wait(lambda: children(presets, "list item"), 10, "the WAV presets' entries")
    wait(lambda: showing_on_screen(entries[0]), 10, "the WAV presets' list open")
    chosen = entries[0].get_name()  # "For Mobiles - PCM: 11025 Hz, Mono, 16 bits"; the first use has another
    if format_row()[1] == chosen:
        fail("the WAV preset of first use is already the one to choose")
    click(entries[0])
    wait(lambda: format_row()[1] == chosen, 10, "the preset chosen")
    # Choosing a preset closes the panel.
    wait(lambda: app.find("push button", "WAV") is None, 10, "the format panel closed")

    # The row says what a start rips.
    label, preset = format_row()
    if (label, preset) != ("[WAV]", chosen):
        fail("the format row shows %s %r, not [WAV] %r (it showed %s %r first)"
             % (label, preset, chosen, first_label, first_preset))

    # One title: one WAV file, made with that preset (16-bit samples, 11025 Hz, one channel).
    tick_only(titles, [1])
    rip(start, ["Local_DVD.wav"], "the WAV rip")
    stream = probe(os.path.join(app.documents, "Local_DVD.wav"))
    if (stream.get("codec_name"), stream.get("sample_rate"), stream.get("channels")) != ("pcm_s16le", "11025", 1):
        fail("the WAV file is not the chosen preset's: %s" % stream)

    # "One file per title" ticked: each ticked title its own file, named after the title.
    separate = app.find("check box", "One file per title")
    if checked(separate):
        fail('"One file per title" is ticked on first use')
    press(separate, "Toggle")
    wait(lambda: checked(separate), 10, '"One file per title" ticked')
    tick_only(titles, [1, 3])
    written = ["Local_DVD.wav", "Local_DVD_Title_02.wav", "Local_DVD_Title_04.wav"]
    rip(start, written, "the rip of one file per title")
    for name in written[1:]:
        if probe(os.path.join(app.documents, name)).get("codec_name") != "pcm_s16le":
            fail("%s holds no sound of the chosen preset" % name)

    app.close()
finally:
    app.stop()

sys.exit(1 if failures else 0)
