"""Driving kirune in a real window as a person would: xdotool moves the
pointer, clicks and types, xprop reads the title, ImageMagick's import takes
screenshots, and send_close asks a window to close as a close box does.

Every run gets a fresh temporary directory as its current directory, so the
snapshots it writes are its own.
"""

import os
import re
import shlex
import struct
import shutil
import subprocess
import tempfile
import threading
import time

KIRUNE = os.environ.get("KIRUNE", "kirune")
# What runs KIRUNE when it is not a program of this system (Wine, for the
# Windows build), and which system's window it is.
EMULATOR = shlex.split(os.environ.get("KIRUNE_EMULATOR", ""))
WINDOWS = os.environ.get("KIRUNE_PLATFORM") == "windows"
SEND_CLOSE = os.environ.get("SEND_CLOSE", "send_close")

SNAPSHOT_BYTES = 54 + 512 * 512 * 3  # headers and 24-bit pixel rows


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(what, predicate, timeout=60.0, interval=0.05):
    """Polls predicate until it returns something true and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def run(*args, check_status=True):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check_status and done.returncode != 0:
        raise TestFailure("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                                  done.stderr.decode(errors="replace")))
    return done.stdout


def _unescape_xprop(text):
    """xprop writes bytes it cannot show in the locale as octal escapes."""
    raw = bytearray()
    i = 0
    data = text.encode("latin-1", errors="strict") if isinstance(text, str) else text
    while i < len(data):
        if data[i:i + 1] == b"\\" and re.match(rb"[0-7]{3}", data[i + 1:i + 4]):
            raw.append(int(data[i + 1:i + 4], 8))
            i += 4
        elif data[i:i + 1] == b"\\" and i + 1 < len(data):
            raw.append(data[i + 1])
            i += 2
        else:
            raw.append(data[i])
            i += 1
    return raw.decode("utf-8")


def window_title(window):
    """The title as the window manager sees it (_NET_WM_NAME, UTF-8)."""
    out = run("xprop", "-id", str(window), "-notype", "_NET_WM_NAME", check_status=False)
    match = re.match(rb'_NET_WM_NAME = "(.*)"\s*$', out, re.S)
    return _unescape_xprop(match.group(1)) if match else None


class TitleWatch:
    """Every title a window takes from now on, as the X server reports each
    change (xprop -spy, line-buffered), so that a title shown for a few
    milliseconds between two passes is not missed as polling would miss it."""

    def __init__(self, window):
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xprop", "-id", str(window), "-notype", "-spy", "_NET_WM_NAME"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = []
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def wait_until_watching(self, timeout=30):
        """xprop reports the title it finds before it listens for changes:
        once that is in, no later change is missed."""
        wait_for("xprop to watch the title", lambda: self.lines, timeout)

    def stop(self):
        """The distinct titles in the order they were seen."""
        self.process.terminate()
        self.process.wait()
        self.thread.join(5)
        titles = []
        for line in self.lines:
            match = re.match(rb'_NET_WM_NAME = "(.*)"\s*$', line, re.S)
            title = _unescape_xprop(match.group(1)) if match else None
            if title is not None and (not titles or titles[-1] != title):
                titles.append(title)
        return titles


def window_geometry(window):
    """x, y, width, height of a window on the screen."""
    out = run("xwininfo", "-id", str(window)).decode()
    values = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        values[key] = int(re.search(key + r":\s+(-?\d+)", out).group(1))
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
            values["Width"], values["Height"])


def top_level_windows():
    """{id: (width, height, x, y)} of the mapped children of the root window."""
    out = run("xwininfo", "-root", "-children").decode(errors="replace")
    found = {}
    for match in re.finditer(r"^\s+(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s", out, re.M):
        window = int(match.group(1), 16)
        attributes = run("xwininfo", "-id", str(window), check_status=False).decode(errors="replace")
        if "Map State: IsViewable" in attributes:
            found[window] = tuple(int(match.group(g)) for g in (2, 3, 4, 5))
    return found


class Image:
    """An RGB picture: width, height and rows of (r, g, b) bytes."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


def read_ppm(blob):
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", blob)
    width, height = int(match.group(1)), int(match.group(2))
    return Image(width, height, blob[match.end():match.end() + width * height * 3])


def screenshot(window):
    return read_ppm(run("import", "-window", str(window), "-depth", "8", "ppm:-"))


def decode_with_imagemagick(path):
    """Any image file as RGB, decoded by ImageMagick."""
    return read_ppm(run("convert", path, "-depth", "8", "ppm:-"))


def bmp_header(path):
    """The fields a 24-bit bottom-up BMP must have, read with the standard library."""
    with open(path, "rb") as f:
        data = f.read()
    magic, file_size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    header_size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    return {"magic": magic, "file_size": file_size, "offset": offset, "header_size": header_size,
            "width": width, "height": height, "planes": planes, "bits": bits,
            "compression": compression, "length": len(data)}


def check_snapshot(path):
    """A complete 512 x 512 24-bit bottom-up snapshot, by our reading and ImageMagick's."""
    header = bmp_header(path)
    expected = {"magic": b"BM", "file_size": SNAPSHOT_BYTES, "offset": 54, "header_size": 40,
                "width": 512, "height": 512, "planes": 1, "bits": 24, "compression": 0,
                "length": SNAPSHOT_BYTES}
    check(header == expected, "%s: header %s, expected %s" % (path, header, expected))
    # BMP3: the format with the 40-byte header; 8 bits in each of three channels.
    described = run("identify", "-format", "%m %w %h %[bit-depth] %[channels]", path).decode()
    check(described.split() == ["BMP3", "512", "512", "8", "srgb"],
          "%s: ImageMagick reads it as %r" % (path, described))


def snapshot_rgb(path):
    """The snapshot's pixels as rows top down, (r, g, b), for comparing with the screen."""
    with open(path, "rb") as f:
        data = f.read()[54:]
    rows = []
    for y in range(512):
        row = data[(511 - y) * 1536:(512 - y) * 1536]
        rows.append(bytes(b for i in range(0, 1536, 3) for b in (row[i + 2], row[i + 1], row[i])))
    return Image(512, 512, b"".join(rows))


# --- the window menu ---------------------------------------------------------


# An event reaches the program between two passes, and on a slow or loaded
# machine a pass may take many seconds: what waits for an effect of one
# allows for that.
BETWEEN_PASSES = 60


def find_new_window(before, timeout=BETWEEN_PASSES):
    def appeared():
        now = top_level_windows()
        new = [w for w in now if w not in before]
        return new[0] if new else None
    return wait_for("a new window", appeared, timeout)


def drawn_picture(window, timeout=30):
    """The window's picture once it has been drawn: two screenshots in a row
    alike, showing more than one colour (before its first paint a window
    shows its background alone)."""
    last = [None]

    def settled():
        image = screenshot(window)
        same = last[0] is not None and last[0].data == image.data
        last[0] = image
        one_colour = image.data[:3] * (len(image.data) // 3)
        return same and image.data != one_colour and image
    return wait_for("window %#x drawn" % window, settled, timeout)


def ink_bands(image, top, bottom, left, right, face, skip_rows=()):
    """Row ranges [start, end) between top and bottom that hold pixels well
    away from the face colour: lines of text, grey or black."""
    def inked(y):
        return y not in skip_rows and any(
            sum(abs(a - b) for a, b in zip(image.pixel(x, y), face)) > 90 for x in range(left, right))
    bands, start = [], None
    for y in range(top, bottom):
        if inked(y) and start is None:
            start = y
        elif not inked(y) and start is not None:
            bands.append((start, y))
            start = None
    if start is not None:
        bands.append((start, bottom))
    return bands


def open_window_menu(app, x=300, y=200):
    """Right-clicks the client area at (x, y); returns the menu window, its
    picture, the rows of its separators and the row ranges of its items' texts."""
    before = top_level_windows()
    if WINDOWS:
        # The real system menu, from the keyboard: there is no title bar
        # without a window manager, and a right-click opens nothing there.
        app.key("alt+space", x=x, y=y)
    else:
        app.click(x, y, button=3)
    menu = find_new_window(before)
    image = drawn_picture(menu)
    # A separator: a full-width row of one colour darker than the menu's face,
    # with a lighter full row below it.
    face = image.pixel(image.width // 2, image.height // 2 - 1)
    inner = range(4, image.width - 4)

    def uniform(y):
        colours = {image.pixel(x, y) for x in inner}
        return colours.pop() if len(colours) == 1 else None

    if WINDOWS:
        # The system draws a separator as one darker row across the face.
        separators = [y for y in range(3, image.height - 3)
                      if uniform(y) and uniform(y - 1) == face and sum(uniform(y)) < sum(face)]
    else:
        separators = [y for y in range(2, image.height - 3)
                      if uniform(y) and uniform(y + 1) and
                      sum(uniform(y)) < sum(face) < sum(uniform(y + 1))]
    lines = {row for y in separators for row in (y, y + 1)}
    bands = ink_bands(image, 2, image.height - 2, 4, image.width - 4, face, lines)
    return menu, image, separators, bands


def choose_menu_item(app, menu, band):
    x, y = window_geometry(menu)[:2]
    run("xdotool", "mousemove", str(x + 20), str(y + (band[0] + band[1]) // 2))
    run("xdotool", "click", "1")


class DisplayHold:
    """An idle client of the X server for the length of a test. A server
    resets itself when its last client leaves and refuses connections while
    it does; holding one open keeps the program under test from starting in
    such a gap (between two tests, or between our own short-lived tools)."""

    def __init__(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            self.process = subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.2)
            if self.process.poll() is None and subprocess.run(
                    ["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return
            self.release()
            if time.monotonic() > deadline:
                raise TestFailure("the display %s accepts no clients" % os.environ.get("DISPLAY"))

    def release(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


class Kirune:
    """One run of the program in a fresh directory, with its main window."""

    def __init__(self):
        self.display_hold = DisplayHold()
        self.directory = tempfile.mkdtemp(prefix="kirune-window-")
        self.stdout = open(os.path.join(self.directory, "stdout.log"), "wb")
        self.stderr = open(os.path.join(self.directory, "stderr.log"), "wb")
        self.process = subprocess.Popen(EMULATOR + [KIRUNE], cwd=self.directory, stdout=self.stdout,
                                        stderr=self.stderr, stdin=subprocess.DEVNULL)
        try:
            self.window = wait_for("the Kirune window", self._find_main_window, timeout=30)
            # Painted: the preview's top left pixel shows the start pattern's red.
            wait_for("the first picture",
                     lambda: self.screenshot().pixel(120, 10) == (255, 0, 0), 10)
            self.initial_size = self.size()
        except BaseException:
            self.window = None
            self.finish()
            raise

    def _windows_of_process(self):
        out = run("xdotool", "search", "--pid", str(self.process.pid), check_status=False)
        return [int(w) for w in out.split()]

    def _find_main_window(self):
        if self.process.poll() is not None:
            raise TestFailure("kirune ended at once with status %d: %s" % (
                self.process.returncode, self.stderr_text()))
        viewable = top_level_windows()
        for window in self._windows_of_process():
            if window in viewable and window_title(window) == "Kirune":
                return window
        return None

    def other_window(self, title):
        """A viewable window of this process with this title, or None."""
        viewable = top_level_windows()
        for window in self._windows_of_process():
            if window != self.window and window in viewable and window_title(window) == title:
                return window
        return None

    def stderr_text(self):
        self.stderr.flush()
        with open(os.path.join(self.directory, "stderr.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def title(self):
        return window_title(self.window)

    def pass_count(self):
        """The pass count in the title, 0 before rendering."""
        title = self.title()
        match = re.fullmatch(r"(\d+)回目", title or "")
        return int(match.group(1)) if match else 0

    def wait_for_pass(self, count, timeout=120):
        def reached():
            if self.process.poll() is not None:
                raise TestFailure("kirune ended (status %d) before pass %d" %
                                  (self.process.returncode, count))
            return self.pass_count() >= count and self.pass_count()
        return wait_for("pass %d" % count, reached, timeout)

    def screenshot(self):
        return screenshot(self.window)

    def size(self):
        return window_geometry(self.window)[2:]

    def click(self, x, y, button=1, window=None):
        run("xdotool", "mousemove", "--window", str(window or self.window), str(x), str(y))
        run("xdotool", "click", str(button))

    def dialog_point(self, units_x, units_y):
        """A point given in the render dialog's units (it is 326 x 273 of them)."""
        width, height = self.initial_size
        return int(units_x * width / 326), int(units_y * height / 273)

    def click_button(self, name):
        # The middles of OK (7, 7, 50 x 14), Cancel (7, 28, 50 x 14) and
        # Render (7, 49, 51 x 28); the buttons keep their places when the
        # window is resized.
        middles = {"OK": (32, 14), "Cancel": (32, 35), "Render": (32, 63)}
        self.click(*self.dialog_point(*middles[name]))

    def key(self, *keys, x=300, y=300):
        """Types keys with the pointer over the window, where the keyboard goes."""
        run("xdotool", "mousemove", "--window", str(self.window), str(x), str(y))
        for key in keys:
            run("xdotool", "key", key)
            time.sleep(0.05)

    def snapshot_path(self, name):
        return os.path.join(self.directory, name)

    def snapshots(self):
        return sorted(n for n in os.listdir(self.directory) if n.endswith(".bmp"))

    def wait_for_snapshot(self, name, timeout=120):
        path = self.snapshot_path(name)
        return wait_for(name, lambda: os.path.exists(path) and
                        os.path.getsize(path) == SNAPSHOT_BYTES and path, timeout)

    def send_close(self, window=None):
        run(SEND_CLOSE, str(window or self.window))

    def wait_for_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("kirune still runs %.0f s after it was asked to stop" % timeout)

    def finish(self):
        """Ends the program through its close box if it still runs, and tidies up."""
        try:
            if self.process.poll() is None:
                try:
                    if self.window is None:
                        raise TestFailure("no window to close")
                    self.send_close()
                    self.process.wait(20)
                except (TestFailure, subprocess.TimeoutExpired):
                    self.process.kill()
                    self.process.wait()
        finally:
            self.display_hold.release()
            self.stdout.close()
            self.stderr.close()
            if os.environ.get("KIRUNE_KEEP_TEST_DIRS"):
                print("kept", self.directory)
            else:
                shutil.rmtree(self.directory, ignore_errors=True)
