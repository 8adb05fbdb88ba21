#!/usr/bin/python3
# Uses the built application as a screen-reader user or desktop automation would, over the
# accessibility bus: picks a title of the sample DVD, plays, pauses and stops it, chooses a format,
# rips one chapter and waits for the main window to return with the file written.
#   end_to_end_atspi.py APP_DIR SAMPLE_DVD_FOLDER
# Run on an X display inside a private session bus (dbus-run-session).

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_session import Application, Atspi, fail, failures, find, press, value, wait  # noqa: E402

app_dir, sample = sys.argv[1], sys.argv[2]
app = Application(app_dir, sample)
root = app.root
home = app.home

try:
    start = wait(lambda: find(root, "push button", "Start ripping"), 30, "the main window")
    titles = wait(lambda: find(root, "tree", "Titles"), 10, "the title list")
    wait(lambda: titles.get_n_rows() >= 5, 30, "the sample's titles")

    # Tick the main feature (the sample starts only a short title, so it is the longest: the fifth, 40
    # seconds in 101 chapters), pick it in the list and keep its
    # first 25 chapters (10 seconds) only.
    row = 4
    press(find(root, "push button", "Select the main feature"))
    wait(lambda: all(titles.get_accessible_at(r, 0).get_state_set().contains(Atspi.StateType.CHECKED)
                     == (r == row) for r in range(titles.get_n_rows())), 10, "only the longest title ticked")
    titles.add_row_selection(row)
    to_chapter = find(root, "spin button", "To chapter")
    wait(lambda: to_chapter.get_state_set().contains(Atspi.StateType.ENABLED)
         and int(value(to_chapter)) == 101, 10, "the chapters of the picked title")
    to_chapter.set_current_value(25)
    wait(lambda: titles.get_accessible_at(row, 4).get_name() == "25", 10, "the title's last chapter set to 25")

    # Play, pause, stop: the position slider moves, rests, and goes back to the start.
    position = find(root, "slider", "Position")
    press(find(root, "push button", "Play"))
    wait(lambda: value(position) > 0, 20, "the position to move while playing")
    press(find(root, "push button", "Pause"))
    time.sleep(0.5)
    paused_at = value(position)
    time.sleep(1.0)
    if value(position) != paused_at:
        fail("the position moved while paused")
    press(find(root, "push button", "Stop"))
    wait(lambda: value(position) == 0, 10, "the position back at the start after Stop")

    # Choose the format: the format button opens the panel, the class and format buttons pick AVI.
    press(find(root, "push button", description="Select output format and quality"))
    video = wait(lambda: find(root, "push button", "Video"), 10, "the format panel")
    # The button of the class in front is disabled.
    if video.get_state_set().contains(Atspi.StateType.ENABLED):
        press(video)
    press(wait(lambda: find(root, "push button", "AVI"), 10, "the AVI button"))
    wait(lambda: not find(root, "push button", "AVI").get_state_set().contains(Atspi.StateType.ENABLED),
         10, "AVI chosen")
    # A press on the frame's body closes the panel again.
    press(find(root, "push button", description="Select output format and quality"))
    wait(lambda: find(root, "push button", "Video") is None, 10, "the format panel closed")

    # Rip: the main window gives way to the progress window and returns at the end.
    press(start)
    wait(lambda: find(root, "push button", "Stop ripping") is not None
         and find(root, "push button", "Start ripping") is None, 30, "the progress window")
    wait(lambda: find(root, "push button", "Start ripping") is not None
         and find(root, "push button", "Stop ripping") is None, 180, "the main window to return")
    written = [f for f in os.listdir(home + "/Documents") if f.lower().endswith(".avi")]
    if not written or os.path.getsize(os.path.join(home + "/Documents", written[0])) < 10000:
        fail("no AVI file written: %s" % os.listdir(home + "/Documents"))

    app.close()
finally:
    app.stop()

sys.exit(1 if failures else 0)
