"""The window used as a person uses it, through its accessibility tree as a screen reader reads it (AT-SPI).

Run by e2e_window.sh under Xvfb and a D-Bus session of its own:
    e2e_window.py WINDOW BATCH_TOOL WORK_FOLDER

Each step is a function of the session; STEPS runs them in order, and the first that fails ends the run, naming
itself. A step finds controls by their role and accessible name, as a screen reader user hears them, and waits
for what it expects within a timeout, never for a fixed time.
"""

import os
import shutil
import struct
import subprocess
import sys
import traceback
import time
import zlib

import pyatspi

# How long a step waits for the window to answer. Generous: the machine running the tests may be busy.
TIMEOUT = 30.0


class StepFailed(Exception):
    pass


def wait_for(what, probe, timeout=TIMEOUT):
    """probe()'s first true value, asked again until `timeout` seconds have passed."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # a control going while it is read
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise StepFailed("waited %g s for %s" % (timeout, what))
        time.sleep(0.05)


def png(path, width, height, colour):
    """A PNG of one colour with a lighter band, written without any library but zlib."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    light = bytes(min(255, c + 80) for c in colour)
    rows = []
    for y in range(height):
        band = height // 3 <= y < 2 * height // 3
        rows.append(b"\0" + (light if band else bytes(colour)) * width)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 1))
                   + chunk(b"IEND", b""))


def whole_png(path):
    """Whether the file is a complete PNG: every chunk's CRC right, IEND last."""
    with open(path, "rb") as file:
        data = file.read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return False
    at = 8
    while at + 12 <= len(data):
        length, = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length] or b"\0\0\0\0")
        if len(body) != length or zlib.crc32(kind + body) != crc:
            return False
        at += 12 + length
        if kind == b"IEND":
            return at == len(data)
    return False


class Window:
    """The program's window, reached through the accessibility tree of its process."""

    def __init__(self, program, arguments, environment):
        self.process = subprocess.Popen([program] + arguments, env=environment)
        desktop = pyatspi.Registry.getDesktop(0)
        self.application = wait_for("the window in the accessibility tree", lambda: next(
            (a for a in desktop if a is not None and a.get_process_id() == self.process.pid and a.childCount), None))
        self.frame = wait_for("the window's frame", lambda: self.application.getChildAtIndex(0))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def find(self, role, name, timeout=TIMEOUT):
        """The control of `role` (as pyatspi names roles: "push button") whose accessible name is `name`, or starts
        with it where `name` ends in "*"."""
        def matches(accessible):
            if accessible is None or accessible.getRoleName() != role:
                return False
            return accessible.name.startswith(name[:-1]) if name.endswith("*") else accessible.name == name
        return wait_for("%s %r" % (role, name), lambda: pyatspi.findDescendant(self.frame, matches), timeout)

    def alerts(self):
        """The text of every message box the program shows."""
        texts = []
        for top in self.application:
            if top is not None and top.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                labels = pyatspi.findAllDescendants(top, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL)
                texts.append(" ".join(label.name for label in labels))
        return texts

    def press(self, role, name):
        control = self.find(role, name)
        wait_for("%r enabled" % name, lambda: control.getState().contains(pyatspi.STATE_ENABLED))
        actions = control.queryAction()
        for i in range(actions.nActions):
            if actions.getName(i) in ("Press", "press", "click"):
                actions.doAction(i)
                return control
        raise StepFailed("%r cannot be pressed" % name)

    def key(self, keysym):
        """A key pressed on the keyboard, where the focus is. Without a window manager under Xvfb, the window is
        given the keyboard's focus first, as a click on it would."""
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                 capture_output=True, text=True, timeout=TIMEOUT).stdout.split()
        if windows:
            subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], timeout=TIMEOUT)
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)

    def pixels(self, accessible):
        """The screen's pixels where `accessible` is, as ImageMagick's import reads them."""
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return subprocess.run(
            ["/usr/bin/import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box.width, box.height, box.x, box.y),
             "rgb:-"], check=True, capture_output=True).stdout


class Session:
    """What the steps share: the window, the folders, and what the steps before found."""

    def __init__(self, window_program, batch_tool, work):
        self.window_program = window_program
        self.batch_tool = batch_tool
        self.work = work
        self.photos = os.path.join(work, "photos")
        self.many = os.path.join(work, "many")
        self.window = None
        self.seen = {}

    def wait_for_message(self):
        """The window says what a command did below the view, with a way to the folder it wrote into."""
        opens = self.window.find("push button", "Open Folder")
        wait_for("the message of the command", lambda: opens.getState().contains(pyatspi.STATE_SHOWING))

    def framed_folder(self, folder):
        """Where Frame All writes: named after the preset chosen, else after the boxes' bevel, the classic preset."""
        return os.path.join(folder, "border3d-" + self.seen.get("preset", "classic"))


def make_photos(session):
    os.makedirs(session.photos)
    colours = [(200, 40, 40), (40, 160, 60), (40, 60, 200), (180, 160, 30)]
    for number, colour in enumerate(colours, 1):
        png(os.path.join(session.photos, "photo%d.png" % number), 320, 240, colour)
    # Large enough that Frame All is still at work when Cancel is pressed: copies of one photo, linked.
    os.makedirs(session.many)
    first = os.path.join(session.many, "big1.png")
    png(first, 3000, 2000, (90, 90, 140))
    for number in range(2, 161):
        copy = os.path.join(session.many, "big%d.png" % number)
        try:
            os.link(first, copy)
        except OSError:
            shutil.copyfile(first, copy)


def open_folder(session):
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    session.window = Window(session.window_program, [session.photos], environment)
    w = session.window
    w.find("label", "Current photo: photo1.png (1 of 4)")
    strip = w.find("list", "Photos")
    wait_for("four photos in the strip", lambda: strip.childCount == 4)
    session.seen["view"] = w.pixels(w.find("filler", "Large view of the picture"))


def step_to_next_photo(session):
    w = session.window
    # The focus on the picture, as the window starts; Space steps as in image viewers.
    w.find("image", "Picture").queryComponent().grabFocus()
    w.key(0x20)
    w.find("label", "Current photo: photo2.png (2 of 4)")
    view = w.find("filler", "Large view of the picture")
    wait_for("the large view to show the next photo", lambda: w.pixels(view) != session.seen["view"])
    # Typing in a box is typing: Space and Backspace stay in it.
    w.find("text", "Filename").queryComponent().grabFocus()
    w.key(0x61)
    w.key(0x20)
    w.key(0xFF08)
    box = w.find("text", "Filename").queryText()
    wait_for("the box to hold what was typed", lambda: box.getText(0, -1) == "a")
    w.find("label", "Current photo: photo2.png (2 of 4)", timeout=1)


def choose_preset_and_save(session):
    w = session.window
    view = w.find("filler", "Large view of the picture")
    before = w.pixels(view)
    # The presets are items of a list, each named as the preset: chosen as a screen reader's user chooses one.
    presets = w.find("list", "Frame presets")
    square = wait_for("the preset square in the list", lambda: next(
        (i for i in range(presets.childCount) if presets.getChildAtIndex(i).name == "square"), None))
    presets.getChildAtIndex(square).queryAction().doAction(0)
    wait_for("the large view to show the photo padded square", lambda: w.pixels(view) != before)
    session.seen["preset"] = "square"
    w.press("push button", "Save the framed photo beside it")
    saved = os.path.join(session.photos, "photo2-border3d.png")
    wait_for("the framed photo saved beside it", lambda: os.path.exists(saved) and whole_png(saved))
    with open(saved, "rb") as file:
        width, height = struct.unpack(">II", file.read(24)[16:24])
    if (width, height) != (320, 320):
        raise StepFailed("%s is %d x %d, not padded square to 320 x 320" % (saved, width, height))
    # Frame All frames the photos, not what Save wrote beside them.
    os.rename(saved, os.path.join(session.work, "saved.png"))


def frame_all(session):
    w = session.window
    button = w.press("push button", "Frame all photos")
    framed = session.framed_folder(session.photos)
    # The message below the view may still be Save's: done when every photo is framed and the button is back.
    wait_for("the four photos framed", lambda: os.path.isdir(framed) and len(os.listdir(framed)) == 4)
    wait_for("Frame All done", lambda: button.getState().contains(pyatspi.STATE_ENABLED))
    session.wait_for_message()
    if w.alerts():
        raise StepFailed("the window reported: %s" % w.alerts())
    names = sorted(os.listdir(framed))
    if names != ["photo%d.png" % n for n in range(1, 5)]:
        raise StepFailed("%s holds %s" % (framed, names))
    by_hand = os.path.join(session.work, "by-hand")
    subprocess.run([session.batch_tool, "-q", "--preset", session.seen.get("preset", "classic"), "-d", by_hand]
                   + [os.path.join(session.photos, n) for n in names], check=True, timeout=TIMEOUT)
    for name in names:
        with open(os.path.join(framed, name), "rb") as a, open(os.path.join(by_hand, name), "rb") as b:
            if a.read() != b.read():
                raise StepFailed("%s differs from what border3d-cli writes" % name)


def cancel_frame_all(session):
    w = session.window
    w.close()
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    session.window = w = Window(session.window_program, [session.many], environment)
    # A window of its own: no preset chosen in it.
    session.seen.pop("preset", None)
    w.find("label", "Current photo: big1.png (1 of 160)")
    w.press("push button", "Frame all photos")
    # The window answers while the photos are framed: its progress is read as it grows.
    progress = w.find("progress bar", "Photos framed").queryValue()
    wait_for("the first photos framed", lambda: progress.currentValue > 0)
    cancel = w.press("push button", "Cancel Frame All")
    session.wait_for_message()
    if cancel.getState().contains(pyatspi.STATE_SHOWING):
        raise StepFailed("Cancel Frame All still shows once Frame All has stopped")
    framed = session.framed_folder(session.many)
    names = os.listdir(framed) if os.path.isdir(framed) else []
    if len(names) >= 160:
        raise StepFailed("Cancel stopped nothing: all 160 photos were framed")
    for name in names:
        if not whole_png(os.path.join(framed, name)):
            raise StepFailed("%s is not whole" % name)
    print("e2e_window: Cancel left %d of 160 photos framed, each whole" % len(names))


STEPS = [make_photos, open_folder, step_to_next_photo, choose_preset_and_save, frame_all, cancel_frame_all]


def main():
    window_program, batch_tool, work = sys.argv[1:4]
    session = Session(window_program, batch_tool, work)
    try:
        for step in STEPS:
            print("e2e_window: %s" % step.__name__, flush=True)
            try:
                step(session)
            except Exception as failure:
                print("e2e_window: FAIL in %s: %s" % (step.__name__, failure or repr(failure)), flush=True)
                if not isinstance(failure, StepFailed):
                    traceback.print_exc()
                return 1
    finally:
        if session.window:
            session.window.close()
    print("e2e_window: every step passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
