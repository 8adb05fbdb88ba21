#!/usr/bin/python3
# Uses the built application as a screen-reader user or desktop automation would, over the
# accessibility bus: picks a title of the sample DVD, plays, pauses and stops it, chooses a format,
# rips one chapter and waits for the main window to return with the file written.
#   end_to_end_atspi.py APP_DIR SAMPLE_DVD_FOLDER
# Run on an X display inside a private session bus (dbus-run-session).

import os
import signal
import subprocess
import sys
import tempfile
import time

app_dir, sample = sys.argv[1], sys.argv[2]

# The accessibility bus and its registry start on the first request for the bus's address.
address = subprocess.check_output(
    ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal", "/org/a11y/bus",
     "org.a11y.Bus.GetAddress"], text=True).strip()
os.environ["AT_SPI_BUS_ADDRESS"] = address

import gi  # noqa: E402  (after the bus address is known)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

home = tempfile.mkdtemp(prefix="dvdripper-e2e-")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
           QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", SDL_AUDIODRIVER="dummy")
env.pop("NO_AT_BRIDGE", None)
# The application finds the accessibility bus through the session bus (given the address itself, it
# does not register).
env.pop("AT_SPI_BUS_ADDRESS", None)
os.makedirs(home + "/Documents")
# The registry runs before the application looks for it (a first request starts it).
Atspi.get_desktop(0).get_child_count()
app = subprocess.Popen([os.path.join(app_dir, "dvdripper"), sample], env=env)
failures = []


def fail(text):
    print("FAILED: " + text, flush=True)
    failures.append(text)


def wait(condition, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        try:
            value = condition()
        except gi.repository.GLib.GError:
            value = None
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit("FAILED: timed out waiting for " + what)


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_process_id() == app.pid:
            return child
    return None


def find(root, role, name=None, description=None, showing=True):
    """The first object under root of that role (and name / description)."""
    stack = [root]
    while stack:
        obj = stack.pop()
        if obj is None:
            continue
        states = obj.get_state_set()
        if showing and obj is not root and not states.contains(Atspi.StateType.SHOWING):
            continue
        if (obj.get_role_name() == role and (name is None or obj.get_name() == name)
                and (description is None or obj.get_description() == description)):
            return obj
        if obj.get_role_name() in ("table cell", "list item", "menu item"):
            continue
        for i in range(obj.get_child_count() - 1, -1, -1):
            stack.append(obj.get_child_at_index(i))
    return None


def press(obj, action="Press"):
    # An object that has just appeared may not list its actions yet.
    end = time.time() + 10
    while True:
        names = [obj.get_action_name(i) for i in range(obj.get_n_actions())]
        if action in names:
            obj.do_action(names.index(action))
            return
        if time.time() > end:
            raise SystemExit("FAILED: no action %s on %s %s (%s)" % (action, obj.get_role_name(), obj.get_name(), names))
        time.sleep(0.1)


def value(obj):
    return obj.get_current_value()


try:
    root = wait(application, 30, "the application on the accessibility bus")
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

    press(find(root, "push button", "Close"))
    try:
        app.wait(30)
    except subprocess.TimeoutExpired:
        fail("the application did not end on Close")
finally:
    if app.poll() is None:
        app.send_signal(signal.SIGTERM)
        app.wait(10)

sys.exit(1 if failures else 0)
