#!/usr/bin/env python3
"""A monkey at the window: for a bounded time, random actions at random
moments while kirune renders, then the close box.

    monkey_test.py [--seconds N] [SEED]

The actions: resizes (to random sizes, below the size that shows a preview,
far above 512), minimising and restoring, maximising and restoring through
the window menu, the window menu opened and dismissed, the About box opened
and closed, Render pressed again, and keys (Tab, Enter, Esc, space,
letters) typed at the window or at the About box.

Through all of it the program must go on rendering: it never ends before the
close box, the pass count in the title never goes down, and after the close
box it ends within seconds with status 0, with no sanitizer report, leaving
only complete 512 x 512 24-bit snapshots.

SEED, or KIRUNE_MONKEY_SEED, fixes the actions and their moments; without
either a fresh one is drawn. It is printed first, so that a failure can be
run again. KIRUNE_MONKEY_SECONDS sets how long the monkey plays; without it
that is 300 s with KIRUNE_LONG=1, else N of --seconds, else 25 s.
KIRUNE_MONKEY_EXIT_SECONDS sets how long the program may take to end after
the close box (10 s).

Exit status 0 when everything held, 1 when not, 77 when there is no display.
"""

import os
import random
import re
import struct
import sys
import time

from window_driver import (BETWEEN_PASSES, Kirune, TestFailure, check, choose_menu_item,
                           open_window_menu, run, top_level_windows, wait_for, window_geometry)

ABOUT_TITLE = "Kiruneのﾊﾞｰｼﾞｮﾝ情報"

# The window menu's items from the top: Restore, Minimise, Maximise | Close |
# the About item.
RESTORE, MINIMISE, MAXIMISE, CLOSE, ABOUT = range(5)

# Client areas at the edges of what the window shows: no preview at all, the
# first sizes with one, much larger than the picture, the whole screen, and a
# single pixel.
EDGE_SIZES = [(100, 100), (130, 20), (131, 21), (1, 1), (1500, 1150), (1600, 1200), (642, 532)]

KEYS = ["Tab", "Return", "Escape", "space", "a", "q", "x", "Z", "1", "KP_Enter", "Up", "Left"]

SANITIZER_REPORT = re.compile(
    r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")


def monkey_seconds(short_seconds):
    if os.environ.get("KIRUNE_MONKEY_SECONDS"):
        return float(os.environ["KIRUNE_MONKEY_SECONDS"])
    return 300.0 if os.environ.get("KIRUNE_LONG") == "1" else short_seconds


def check_bmp(path):
    """A complete 512 x 512, 24-bit, bottom-up, uncompressed BMP, read with
    nothing but the standard library: its headers, and every row of pixels
    there in full."""
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path)
    check(len(data) >= 54, "%s: %d bytes, not even the headers" % (name, len(data)))
    magic, file_size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    header_size, width, height, planes, bits, compression, image_size = struct.unpack_from(
        "<IiiHHII", data, 14)
    row_bytes = (width * bits // 8 + 3) // 4 * 4 if bits else 0
    check(magic == b"BM" and header_size == 40 and planes == 1 and compression == 0,
          "%s: not an uncompressed BMP (magic %r, header %d, planes %d, compression %d)" %
          (name, magic, header_size, planes, compression))
    check((width, height, bits) == (512, 512, 24),
          "%s: %d x %d at %d bits, not 512 x 512 at 24" % (name, width, height, bits))
    check(offset == 54 and file_size == len(data) == offset + row_bytes * height,
          "%s: %d bytes, header says %d, pixels from %d need %d" %
          (name, len(data), file_size, offset, offset + row_bytes * height))
    check(image_size in (0, row_bytes * height), "%s: image size field %d" % (name, image_size))
    rows = [data[offset + y * row_bytes:offset + (y + 1) * row_bytes] for y in range(height)]
    check(all(len(row) == 1536 for row in rows), "%s: a short row of pixels" % name)


class Monkey:
    def __init__(self, app, rng):
        self.app = app
        self.rng = rng
        self.start = time.monotonic()
        self.log = []
        self.count = 0
        self.about = None        # the About box's window while it is open
        self.minimised = False   # unmapped, as a window manager minimises
        self.menu_items = None   # the rows of the menu's items, from its top

    # --- what is observed after every action ---------------------------------

    def note(self, action, title=""):
        self.log.append("%7.2f s  %-44s %s" % (time.monotonic() - self.start, action, title))

    def observe(self, action):
        """After every action: the program runs, and its title counts on."""
        if self.app.process.poll() is not None:
            self.note(action, "(ended)")
            raise TestFailure("kirune ended (status %d) after: %s" % (self.app.process.returncode, action))
        title = self.app.title()
        self.note(action, title)
        match = re.fullmatch(r"(\d+)回目", title or "")
        check(match, "the title is %r after: %s" % (title, action))
        count = int(match.group(1))
        check(count >= self.count, "the pass count went down from %d to %d after: %s" %
              (self.count, count, action))
        self.count = count

    # --- where things are -----------------------------------------------------

    def size(self):
        return self.app.size()

    def point_inside(self):
        width, height = self.size()
        return self.rng.randrange(width), self.rng.randrange(height)

    def about_point(self, units_x, units_y):
        """A point of the About box in its dialog units (it is 235 x 55 of them)."""
        x, y, width, height = window_geometry(self.about)
        return x + int(units_x * width / 235), y + int(units_y * height / 55)

    def menu_window(self, before):
        new = [w for w in top_level_windows() if w not in before]
        return new[0] if new else None

    # --- the actions ------------------------------------------------------------

    def resize(self, width, height):
        run("xdotool", "windowmove", str(self.app.window), "0", "0")
        run("xdotool", "windowsize", str(self.app.window), str(width), str(height))
        self.observe("resize to %d x %d" % (width, height))

    def resize_random(self):
        self.resize(self.rng.randint(1, 1600), self.rng.randint(1, 1200))

    def resize_edge(self):
        self.resize(*self.rng.choice(EDGE_SIZES))

    def minimise(self):
        run("xdotool", "windowunmap", str(self.app.window))
        self.minimised = True
        self.observe("minimise")

    def restore_minimised(self):
        run("xdotool", "windowmap", str(self.app.window))
        wait_for("the window mapped again", lambda: self.app.window in top_level_windows(), 10)
        self.minimised = False
        self.observe("restore from minimised")

    def press_render(self):
        x, y = self.app.dialog_point(32, 63)
        width, height = self.size()
        if x >= width or y >= height:
            return self.pause()  # the button lies outside the window now
        self.app.click(x, y)
        self.observe("press Render")

    def type_key(self):
        key = self.rng.choice(KEYS)
        x, y = self.point_inside()
        self.app.key(key, x=x, y=y)
        self.observe("key %s at (%d, %d)" % (key, x, y))

    def open_menu(self):
        """Opens the window menu at a random point; its window and the items'
        screen positions, or None when it did not open."""
        x, y = self.point_inside()
        before = top_level_windows()
        if self.menu_items is None:
            menu, _, separators, bands = open_window_menu(self.app, x, y)
            check(len(bands) == 5 and len(separators) == 2,
                  "the window menu shows items %s, separators %s" % (bands, separators))
            self.menu_items = bands
        else:
            self.app.click(x, y, button=3)
            menu = wait_for("the window menu", lambda: self.menu_window(before), BETWEEN_PASSES)
        self.note("window menu at (%d, %d)" % (x, y))
        return menu, before

    def point_beside_menu(self, menu):
        """A point of the window right of the buttons and off the menu, for a
        click that dismisses the menu and presses nothing; None if there is
        none."""
        mx, my, mw, mh = window_geometry(menu)
        wx, wy, width, height = window_geometry(self.app.window)
        for _ in range(20):
            x, y = self.rng.randrange(120, max(121, width)), self.rng.randrange(max(1, height))
            if x < width and not (mx <= wx + x < mx + mw and my <= wy + y < my + mh):
                return x, y
        return None

    def dismiss_menu(self, menu, before, how):
        point = self.point_beside_menu(menu) if how == "click" else None
        if point is None:
            how = "Escape"
            run("xdotool", "key", "Escape")
        else:
            run("xdotool", "mousemove", "--window", str(self.app.window), str(point[0]), str(point[1]))
            run("xdotool", "click", "1")
        wait_for("the window menu to close", lambda: self.menu_window(before) is None, 5)
        return how

    def menu_and_dismiss(self):
        menu, before = self.open_menu()
        time.sleep(self.rng.uniform(0, 0.5))
        how = self.dismiss_menu(menu, before, self.rng.choice(["Escape", "click"]))
        self.observe("window menu dismissed by %s" % how)

    def menu_command(self, item, name):
        menu, before = self.open_menu()
        choose_menu_item(self.app, menu, self.menu_items[item])
        time.sleep(0.1)
        if self.menu_window(before) is not None:
            # A greyed item leaves the menu open.
            self.dismiss_menu(menu, before, "Escape")
            name += " (greyed)"
        self.observe(name)

    def maximise(self):
        self.menu_command(MAXIMISE, "maximise from the window menu")

    def restore(self):
        self.menu_command(RESTORE, "restore from the window menu")

    def minimise_command(self):
        # Without a window manager the request goes nowhere; the program
        # must take it in its stride all the same.
        self.menu_command(MINIMISE, "minimise from the window menu")

    def open_about(self):
        menu, before = self.open_menu()
        choose_menu_item(self.app, menu, self.menu_items[ABOUT])
        self.about = wait_for("the About box", lambda: self.app.other_window(ABOUT_TITLE), 10)
        self.observe("open the About box")

    def about_closed(self):
        return self.app.other_window(ABOUT_TITLE) is None

    def close_about_with_ok(self):
        x, y = self.about_point(178 + 25, 7 + 7)
        run("xdotool", "mousemove", str(x), str(y))
        run("xdotool", "click", "1")
        wait_for("the About box to close after OK", self.about_closed, 10)
        self.about = None
        self.observe("About box: OK")

    def close_about_with_close_box(self):
        self.app.send_close(self.about)
        wait_for("the About box to close after its close box", self.about_closed, 10)
        self.about = None
        self.observe("About box: close box")

    def about_window_menu(self):
        """The About box's own window menu, which holds nothing but Close:
        chosen, it closes the About box; dismissed, it leaves it open."""
        x, y = self.about_point(100, 45)
        before = top_level_windows()
        run("xdotool", "mousemove", str(x), str(y))
        run("xdotool", "click", "3")
        menu = wait_for("the About box's window menu", lambda: self.menu_window(before), 5)
        if self.rng.random() < 0.5:
            mx, my, mw, mh = window_geometry(menu)
            run("xdotool", "mousemove", str(mx + mw // 2), str(my + mh // 2))
            run("xdotool", "click", "1")
            wait_for("the About box to close from its window menu", self.about_closed, 10)
            self.about = None
            self.observe("About box: Close from its window menu")
        else:
            run("xdotool", "key", "Escape")
            wait_for("the About box's menu to close", lambda: self.menu_window(before) is None, 5)
            check(not self.about_closed(), "the About box closed when its menu was dismissed")
            self.observe("About box: window menu dismissed")

    def key_at_about(self):
        """A key typed at the About box: Enter, Esc and space (on its only
        button, OK) close it; any other key leaves it open."""
        key = self.rng.choice(KEYS)
        x, y = self.about_point(100, 40)
        run("xdotool", "mousemove", str(x), str(y))
        run("xdotool", "key", key)
        if key in ("Return", "KP_Enter", "Escape", "space"):
            wait_for("the About box to close after %s" % key, self.about_closed, 10)
            self.about = None
        else:
            time.sleep(0.2)
            check(not self.about_closed(), "the About box closed after %s" % key)
        self.observe("About box: key %s" % key)

    def key_at_main_while_about(self):
        """A key typed at the main window while the About box holds the
        input: the About box stays (or closes, for the keys that close it)
        and the program goes on."""
        key = self.rng.choice(KEYS)
        x, y = self.point_inside()
        self.app.key(key, x=x, y=y)
        time.sleep(0.2)
        if self.about_closed():
            check(key in ("Return", "KP_Enter", "Escape", "space"),
                  "the About box closed after %s at the main window" % key)
            self.about = None
        self.observe("key %s at the main window, About box open" % key)

    def pause(self):
        time.sleep(self.rng.uniform(0.3, 2.0))
        self.observe("pause")

    # --- the game ------------------------------------------------------------------

    def choices(self):
        if self.about is not None:
            return [(self.close_about_with_ok, 3), (self.key_at_about, 3),
                    (self.close_about_with_close_box, 1), (self.about_window_menu, 1),
                    (self.key_at_main_while_about, 2), (self.resize_random, 1), (self.pause, 1)]
        if self.minimised:
            return [(self.restore_minimised, 6), (self.resize_random, 1), (self.resize_edge, 1),
                    (self.pause, 1)]
        return [(self.resize_random, 4), (self.resize_edge, 3), (self.minimise, 2), (self.maximise, 2),
                (self.restore, 2), (self.minimise_command, 1), (self.menu_and_dismiss, 2),
                (self.open_about, 2), (self.press_render, 3), (self.type_key, 6), (self.pause, 1)]

    def play(self, seconds):
        self.app.click_button("Render")
        self.app.wait_for_pass(1, 60)
        self.observe("press Render (the first time)")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            actions, weights = zip(*self.choices())
            self.rng.choices(actions, weights)[0]()
            time.sleep(self.rng.choice([0, 0, 0.05, 0.1, 0.2, 0.4, 0.8]))

    def wind_down(self):
        """No About box, then the passes must still be running; the window
        is closed as it is, minimised, maximised or resized."""
        if self.about is not None:
            self.close_about_with_ok()
        count = self.count
        self.app.wait_for_pass(count + 1, 60)
        self.observe("rendering goes on" + (" (minimised)" if self.minimised else ""))


def check_directory(app, last_count):
    """Only snapshots, each complete, each named after a power of two the
    count reached, none missing."""
    names = app.snapshots()
    others = [n for n in os.listdir(app.directory) if not n.endswith(".bmp") and not n.endswith(".log")]
    check(not others, "files other than snapshots left: %s" % others)
    powers = []
    n = 1
    while n <= last_count:
        powers.append("%d.bmp" % n)
        n *= 2
    missing = [p for p in powers if p not in names]
    check(not missing, "snapshots missing after %d passes: %s" % (last_count, missing))
    # The count may have gone on by a pass or two after the last look.
    unexpected = [n for n in names if not re.fullmatch(r"\d+\.bmp", n) or
                  int(n[:-4]) & (int(n[:-4]) - 1) or int(n[:-4]) > 2 * max(last_count, 1)]
    check(not unexpected, "unexpected snapshots: %s" % unexpected)
    for name in names:
        check_bmp(app.snapshot_path(name))
    return names


def main(argv):
    args = argv[1:]
    short_seconds = 25.0
    if args[:1] == ["--seconds"] and len(args) >= 2:
        short_seconds = float(args[1])
        args = args[2:]
    if len(args) > 1 or (args and not args[0].isdigit()):
        print("usage: %s [--seconds N] [SEED]" % argv[0])
        return 2
    seed_text = args[0] if args else os.environ.get("KIRUNE_MONKEY_SEED")
    seed = int(seed_text) if seed_text else random.SystemRandom().randrange(1 << 32)
    seconds = monkey_seconds(short_seconds)
    exit_seconds = float(os.environ.get("KIRUNE_MONKEY_EXIT_SECONDS", "10"))
    print("monkey seed %d, %.0f s (KIRUNE_MONKEY_SEED=%d runs it again)" % (seed, seconds, seed), flush=True)
    if not os.environ.get("DISPLAY"):
        print("no display (DISPLAY is not set): the window tests need one, as scripts/test provides")
        return 77

    try:
        app = Kirune()
    except TestFailure as failure:
        print("FAILED seed %d: %s" % (seed, failure))
        return 1
    monkey = Monkey(app, random.Random(seed))
    try:
        monkey.play(seconds)
        monkey.wind_down()
        app.send_close()
        closed = time.monotonic()
        status = app.wait_for_exit(exit_seconds)
        took = time.monotonic() - closed
        check(status == 0, "exit status %d after the close box" % status)
        report = SANITIZER_REPORT.search(app.stderr_text())
        check(report is None, "a sanitizer report: %s" % app.stderr_text()[report.start():][:2000]
              if report else "")
        names = check_directory(app, monkey.count)
        print("ok seed %d: %d actions, %d passes, ended %.1f s after the close box; snapshots %s" %
              (seed, len(monkey.log), monkey.count, took, " ".join(sorted(names, key=lambda n: int(n[:-4])))))
        if os.environ.get("KIRUNE_MONKEY_VERBOSE"):
            print("\n".join(monkey.log))
        return 0
    except TestFailure as failure:
        print("FAILED seed %d: %s" % (seed, failure))
        print("the last actions (time, action, title after it):")
        for line in monkey.log[-40:]:
            print("  " + line)
        err = app.stderr_text()
        if err:
            print("kirune said:", err[-4000:])
        return 1
    finally:
        app.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
