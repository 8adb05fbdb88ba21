# What the end-to-end tests share: the accessibility bus, the built application started on it with a
# private home folder, and finding, reading and pressing its controls as a screen-reader user or
# desktop automation would. Run inside a private session bus (dbus-run-session) on an X display.

import os
import signal
import subprocess
import tempfile
import time

# The accessibility bus and its registry start on the first request for the bus's address.
_address = subprocess.check_output(
    ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal", "/org/a11y/bus",
     "org.a11y.Bus.GetAddress"], text=True).strip()
os.environ["AT_SPI_BUS_ADDRESS"] = _address

import gi  # noqa: E402  (after the bus address is known)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402,F401  (the tests use it through this module)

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


class Application:
    """The built application on the accessibility bus, with a home folder of its own (settings start
    fresh; "Documents" is the output folder of first use)."""

    def __init__(self, app_dir, *args):
        self.home = tempfile.mkdtemp(prefix="dvdripper-e2e-")
        self.documents = self.home + "/Documents"
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.home + "/config",
                   XDG_DATA_HOME=self.home + "/data", QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", SDL_AUDIODRIVER="dummy")
        env.pop("NO_AT_BRIDGE", None)
        # The application finds the accessibility bus through the session bus (given the address
        # itself, it does not register).
        env.pop("AT_SPI_BUS_ADDRESS", None)
        os.makedirs(self.documents)
        # The registry runs before the application looks for it (a first request starts it).
        Atspi.get_desktop(0).get_child_count()
        self.process = subprocess.Popen([os.path.join(app_dir, "dvdripper")] + list(args), env=env)
        self.root = wait(self._find_root, 30, "the application on the accessibility bus")

    def _find_root(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            if child is not None and child.get_process_id() == self.process.pid:
                return child
        return None

    def find(self, role, name=None, description=None):
        return find(self.root, role, name, description)

    def close(self):
        """Presses Close and waits for the program to end."""
        press(self.find("push button", "Close"))
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            fail("the application did not end on Close")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)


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


def children(root, role):
    """Every object of that role under root (showing or not), in order."""
    found, stack = [], [root]
    while stack:
        obj = stack.pop(0)
        if obj is None:
            continue
        if obj.get_role_name() == role:
            found.append(obj)
            continue
        stack[0:0] = [obj.get_child_at_index(i) for i in range(obj.get_child_count())]
    return found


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


def enabled(obj):
    return obj is not None and obj.get_state_set().contains(Atspi.StateType.ENABLED)


def checked(obj):
    return obj is not None and obj.get_state_set().contains(Atspi.StateType.CHECKED)


def click(obj, left=None):
    """A mouse click on the object on the screen, in its middle or that many pixels in from its left
    (for what has no working action of its own: the entries of an open drop-down list, the check
    box at the start of a title list's row, whose "Toggle" does nothing in Qt 6.4)."""
    box = obj.get_extents(Atspi.CoordType.SCREEN)
    x = box.x + (box.width // 2 if left is None else left)
    subprocess.check_call(["xdotool", "mousemove", str(x), str(box.y + box.height // 2), "click", "1"])
