#!/usr/bin/env python3
"""kirune in a real window: each case starts the program in a fresh directory
on the display in DISPLAY and uses it as a person would.

    kirune_window_test.py CASE [ARGUMENTS...]

Exit status 0 when the case holds, 1 when it fails, 77 when there is no display.
"""

import errno
import os
import re
import signal
import sys
import time

from window_driver import (BETWEEN_PASSES, WINDOWS, Kirune, TestFailure, TitleWatch, check,
                           check_snapshot, choose_menu_item, decode_with_imagemagick, drawn_picture,
                           find_new_window, ink_bands, open_window_menu, run, snapshot_rgb,
                           top_level_windows, wait_for, window_geometry)

PREVIEW_LEFT, PREVIEW_TOP = 120, 10


def start_pattern(x, y):
    """The preview before the first pass: red 255, green rising to the right,
    blue rising downward."""
    return (255, x // 2, y // 2)


def preview_size(width, height):
    return max(0, min(width - 130, height - 20))


def check_preview_shows(image, size, source_pixel, what):
    """Every pixel of the size x size square at (120, 10) shows the source
    pixel at or before its scaled position."""
    wrong = []
    for y in range(size):
        source_y = y * 512 // size
        for x in range(size):
            expected = source_pixel(x * 512 // size, source_y)
            got = image.pixel(PREVIEW_LEFT + x, PREVIEW_TOP + y)
            if got != expected:
                wrong.append((x, y, got, expected))
    check(not wrong, "%s: %d of %d preview pixels wrong, first (x, y, seen, expected): %s" %
          (what, len(wrong), size * size, wrong[:5]))


def check_nothing_beside_preview(image, size, what):
    """Right of the buttons, everything but the square is the dialog's face."""
    face = image.pixel(image.width - 1, image.height - 1)
    for y in range(image.height):
        for x in range(PREVIEW_LEFT, image.width):
            inside = PREVIEW_TOP <= y < PREVIEW_TOP + size and x < PREVIEW_LEFT + size
            if not inside and image.pixel(x, y) != face:
                raise TestFailure("%s: %s at (%d, %d) outside the %d-pixel square" %
                                  (what, image.pixel(x, y), x, y, size))


def resize(app, width, height):
    # At the top left, so that a big window stays on the screen for its screenshot.
    run("xdotool", "windowmove", str(app.window), "0", "0")
    run("xdotool", "windowsize", str(app.window), str(width), str(height))
    wait_for("a client area of %d x %d" % (width, height), lambda: app.size() == (width, height), 10)


def powers_of_two_up_to(count):
    """1, 2, 4, ... up to count: the passes that leave a snapshot."""
    powers, n = set(), 1
    while n <= count:
        powers.add(n)
        n *= 2
    return powers


def distinct_titles_until(app, count, timeout=BETWEEN_PASSES):
    """The titles seen, each once, until the pass count reaches count."""
    seen = []

    def reached():
        title = app.title()
        if not seen or seen[-1] != title:
            seen.append(title)
        match = re.fullmatch(r"(\d+)回目", title or "")
        return match is not None and int(match.group(1)) >= count
    wait_for("pass %d" % count, reached, timeout, interval=0.02)
    return seen


def seconds_a_pass(app):
    """How long a pass takes here and now, from one title change to the next."""
    start = app.wait_for_pass(app.pass_count() + 1, BETWEEN_PASSES)
    began = time.monotonic()
    app.wait_for_pass(start + 1, BETWEEN_PASSES)
    return time.monotonic() - began


def check_passes_stay(app, frozen, pass_seconds, what):
    """That no pass runs while something holds the program: watched as long
    as a few passes take here (pass_seconds, measured before), and 3 s at least."""
    deadline = time.monotonic() + max(3.0, 3 * pass_seconds)
    while time.monotonic() < deadline:
        check(app.pass_count() == frozen, "passes ran %s: %d, then %d" %
              (what, frozen, app.pass_count()))
        time.sleep(0.1)


# --- the cases -----------------------------------------------------------------

def case_idle_window(app):
    """Before Render: the title is "Kirune", the preview the start pattern, the
    window carries the 32 x 32 and 16 x 16 icons."""
    check(app.title() == "Kirune", "title %r before Render" % app.title())
    width, height = app.size()
    size = preview_size(width, height)
    image = app.screenshot()
    check_preview_shows(image, size, start_pattern, "before Render")
    check_nothing_beside_preview(image, size, "before Render")
    icons = run("xprop", "-id", str(app.window), "_NET_WM_ICON").decode(errors="replace")
    check("Icon (32 x 32)" in icons and "Icon (16 x 16)" in icons,
          "window icons: %s" % icons[:200])
    check(app.snapshots() == [], "snapshots before Render: %s" % app.snapshots())


def case_preview_layout(app, width, height):
    """A client area of width x height shows the start pattern in a square of
    min(width - 130, height - 20) at (120, 10), or nothing."""
    width, height = int(width), int(height)
    resize(app, width, height)
    size = preview_size(width, height)
    # The repaint follows the resize; wait until the corner pixel settles.
    if size > 0:
        wait_for("the resized preview", lambda: app.screenshot().pixel(
            PREVIEW_LEFT + size - 1, PREVIEW_TOP + size - 1) == start_pattern(
                (size - 1) * 512 // size, (size - 1) * 512 // size), 10)
    else:
        # Nothing to wait for in the preview: the window repainted is the face
        # alone right of the buttons.
        def face_alone():
            try:
                check_nothing_beside_preview(app.screenshot(), 0, "")
                return True
            except TestFailure:
                return False
        wait_for("the window repainted without a preview", face_alone, 10)
    image = app.screenshot()
    what = "client area %d x %d" % (width, height)
    check_preview_shows(image, size, start_pattern, what)
    check_nothing_beside_preview(image, size, what)


def case_render_counts(app):
    """Render: the title counts 1回目, 2回目, ... and 1.bmp, 2.bmp, 4.bmp are
    complete 512 x 512 24-bit images."""
    watch = TitleWatch(app.window)
    watch.wait_until_watching()
    app.click_button("Render")
    deadline = time.monotonic() + 120
    while app.pass_count() < 5 and time.monotonic() < deadline:
        time.sleep(0.05)
    titles = watch.stop()
    counts = [t for t in titles if t != "Kirune"]
    check(counts[:2] == ["1回目", "2回目"], "titles after Render: %s" % titles)
    numbers = [int(t[:-2]) for t in counts]
    check(numbers == sorted(set(numbers)) and len(numbers) >= 3,
          "the titles do not keep counting: %s" % titles)
    for name in ("1.bmp", "2.bmp", "4.bmp"):
        check_snapshot(app.wait_for_snapshot(name, 120))
    # The passes go on meanwhile, so the program is held still while the test
    # looks. It has then finished some pass P, has the snapshot of every power
    # of two up to P and no other, and its title shows P, or P - 1 when it was
    # stopped between a pass's snapshot and its title, once the display has
    # caught up with it. A snapshot ahead of the passes keeps the title from
    # ever coming within a pass of it.
    os.kill(app.process.pid, signal.SIGSTOP)
    try:
        present = app.snapshots()
        check(all(re.fullmatch(r"[1-9][0-9]*\.bmp", name) for name in present),
              "unexpected files: %s" % present)
        saved = {int(name[:-4]) for name in present}
        newest = max(saved)
        wait_for("the title to come within a pass of %d.bmp" % newest,
                 lambda: app.pass_count() >= newest - 1, 30)
        shown = app.pass_count()
    finally:
        os.kill(app.process.pid, signal.SIGCONT)
    check(powers_of_two_up_to(shown) <= saved <= powers_of_two_up_to(shown + 1),
          "snapshots with the title at pass %d: %s" % (shown, present))


def case_preview_matches_snapshot(app):
    """The preview on screen is the picture being rendered: after 8.bmp its
    square matches the latest snapshot closely (the preview is up to about a
    second older, a few passes at most)."""
    app.click_button("Render")
    app.wait_for_snapshot("8.bmp", 180)
    app.wait_for_pass(9, 60)
    width, height = app.size()
    size = preview_size(width, height)

    # Compare 16 x 16 blocks of the source image: block means cancel the
    # per-pixel noise of a few passes.
    def block_means(source_pixel):
        sums = {}
        for y in range(size):
            for x in range(size):
                sx, sy = x * 512 // size, y * 512 // size
                block = sums.setdefault((sx // 32, sy // 32), [0, 0, 0, 0])
                for c, v in enumerate(source_pixel(x, y, sx, sy)):
                    block[c] += v
                block[3] += 1
        return {k: [v / s[3] for v in s[:3]] for k, s in sums.items()}

    def mean_difference(a, b):
        return sum(abs(p - q) for k in a for p, q in zip(a[k], b[k])) / (3 * len(a))

    pattern = block_means(lambda x, y, sx, sy: start_pattern(sx, sy))
    found = []

    # The loop repaints the preview a second or so after its last repaint,
    # once the pass under way has ended: the picture on the screen is looked
    # at until it is the newest snapshot's, as it must come to be.
    def matches():
        image = app.screenshot()
        latest = max(app.snapshots(), key=lambda name: int(name[:-4]))
        snapshot = snapshot_rgb(app.wait_for_snapshot(latest, 10))  # complete, should it be new
        screen = block_means(lambda x, y, sx, sy: image.pixel(PREVIEW_LEFT + x, PREVIEW_TOP + y))
        saved = block_means(lambda x, y, sx, sy: snapshot.pixel(sx, sy))
        found.append((latest, mean_difference(screen, saved), mean_difference(screen, pattern)))
        return found[-1][1] < 4.0 and found[-1][2] > 40.0

    try:
        wait_for("the preview to show the newest snapshot", matches, BETWEEN_PASSES, interval=0.2)
    except TestFailure:
        raise TestFailure("the preview never came within 4 levels of the newest snapshot: "
                          "(snapshot, levels apart, levels from the start pattern) %s" % found[-5:])
    latest, to_saved, to_pattern = found[-1]
    print("preview against %s: %.2f levels apart; against the start pattern %.1f" %
          (latest, to_saved, to_pattern))


def case_window_menu_about(app):
    """The window menu ends with a separator and the About item; the About box
    shows its texts and stops the passes until OK."""
    app.click_button("Render")
    app.wait_for_pass(2, 60)
    pass_seconds = seconds_a_pass(app)
    menu, image, separators, bands = open_window_menu(app)
    check(len(separators) >= 1 and len(bands) >= 2, "menu: separators %s, items %s" % (separators, bands))
    below_last = [b for b in bands if b[0] > separators[-1]]
    check(len(below_last) == 1, "items after the last separator: %s (separators %s)" %
          (below_last, separators))
    if WINDOWS:
        # The system's own items come first (Restore, Move, Size, Minimize,
        # Maximize | Close, and whatever else this system adds), then ours.
        check(len(separators) >= 2 and len(bands) >= 4,
              "menu items %s, separators %s" % (bands, separators))
    else:
        # The window commands come first: Restore, Minimise, Maximise | Close.
        check(len(bands) == 5 and len(separators) == 2,
              "menu items %s, separators %s" % (bands, separators))

    choose_menu_item(app, menu, below_last[0])
    about = wait_for("the About box", lambda: app.other_window("Kiruneのﾊﾞｰｼﾞｮﾝ情報"), 10)
    # Opened between two passes, after the title of the one before: the count
    # on the display is the last until the box closes.
    frozen = app.pass_count()
    x, y, width, height = window_geometry(about)
    picture = drawn_picture(about)
    # Its controls, in its 235 x 55 dialog units: the icon at (11, 17), the
    # two lines of text at (40, 10) and (40, 25), OK at (178, 7).
    sx, sy = width / 235, height / 55
    for what, (ux, uy, uw, uh) in {"the version line": (40, 10, 119, 8),
                                   "the second line": (40, 25, 119, 8)}.items():
        left, top = int(ux * sx), int(uy * sy)
        bands = ink_bands(picture, top, min(height, top + int(uh * sy) + 4), left,
                          left + int(uw * sx), picture.pixel(width - 1, height - 1))
        check(bands, "the About box shows no text where %s goes" % what)
    icon = decode_with_imagemagick(os.environ["ICON_PNG"])
    ix, iy = int(11 * sx), int(17 * sy)
    found = any(all(picture.pixel(ix + dx + i, iy + dy + j) == icon.pixel(i, j)
                    for j in range(0, 32, 3) for i in range(0, 32, 3))
                for dy in range(-2, 3) for dx in range(-2, 3))
    check(found, "the About box does not show icon 128 at (11, 17)")

    check_passes_stay(app, frozen, pass_seconds, "while the About box was open")
    check(app.other_window("Kiruneのﾊﾞｰｼﾞｮﾝ情報") == about, "the About box closed by itself")

    run("xdotool", "mousemove", str(x + int((178 + 25) * sx)), str(y + int((7 + 7) * sy)))
    run("xdotool", "click", "1")
    wait_for("the About box to close", lambda: app.other_window("Kiruneのﾊﾞｰｼﾞｮﾝ情報") is None, 10)
    app.wait_for_pass(frozen + 2, 60)


def case_window_commands(app):
    """Maximise, Restore and Close from the window menu take their default
    course: the window fills the screen, comes back, and the program ends."""
    original = app.size()
    menu, image, separators, bands = open_window_menu(app)
    choose_menu_item(app, menu, bands[2])  # 最大化
    screen = run("xdpyinfo").decode()
    sw, sh = map(int, re.search(r"dimensions:\s+(\d+)x(\d+)", screen).groups())
    wait_for("the maximised window", lambda: app.size() == (sw, sh), 10)
    size = preview_size(sw, sh)
    wait_for("the maximised preview", lambda: app.screenshot().pixel(
        PREVIEW_LEFT + size - 1, PREVIEW_TOP + size - 1) == start_pattern(511, 511), 10)
    check_preview_shows(app.screenshot(), size, start_pattern, "maximised")

    menu, image, separators, bands = open_window_menu(app)
    choose_menu_item(app, menu, bands[0])  # 元のサイズに戻す
    wait_for("the restored window", lambda: app.size() == original, 10)

    menu, image, separators, bands = open_window_menu(app)
    choose_menu_item(app, menu, bands[3])  # 閉じる
    status = app.wait_for_exit(10)
    check(status == 0, "exit status %d after Close" % status)


def case_second_render(app):
    """A second press of Render keeps counting and writes no second 1.bmp."""
    app.click_button("Render")
    app.wait_for_snapshot("2.bmp", 60)
    first = os.stat(app.snapshot_path("1.bmp"))
    with open(app.snapshot_path("1.bmp"), "rb") as f:
        first_bytes = f.read()
    before = app.pass_count()
    app.click_button("Render")
    titles = distinct_titles_until(app, before + 2)
    numbers = [int(t[:-2]) for t in titles]
    check(numbers == sorted(set(numbers)) and numbers[0] >= before and numbers[-1] > before + 1,
          "after the second press the titles went %s (from %d)" % (titles, before))
    app.wait_for_snapshot("4.bmp", 60)
    again = os.stat(app.snapshot_path("1.bmp"))
    with open(app.snapshot_path("1.bmp"), "rb") as f:
        check(f.read() == first_bytes and again.st_mtime_ns == first.st_mtime_ns,
              "1.bmp was written again")


def case_stop_while_rendering(app, how):
    """The close box, OK or Cancel during rendering ends the program within a
    few seconds with status 0, every snapshot complete."""
    app.click_button("Render")
    app.wait_for_snapshot("2.bmp", 60)
    if how == "close-box":
        app.send_close()
    else:
        app.click_button(how)
    status = app.wait_for_exit(10)
    check(status == 0, "exit status %d after %s" % (status, how))
    names = app.snapshots()
    check({"1.bmp", "2.bmp"} <= set(names), "snapshots left: %s" % names)
    for name in names:
        check_snapshot(app.snapshot_path(name))


def case_render_after_stop(app, how):
    """Render pressed just after the close box, OK or Cancel, both handled
    between the same two passes, starts nothing: the program still ends."""
    app.click_button("Render")
    app.wait_for_pass(2, 60)
    # Held still while both go out, the program finds them queued together
    # when it next handles events.
    wx, wy = window_geometry(app.window)[:2]

    def click_at(units):
        x, y = app.dialog_point(*units)
        return ["mousemove", str(wx + x), str(wy + y), "click", "1"]

    os.kill(app.process.pid, signal.SIGSTOP)
    try:
        if how == "close-box":
            app.send_close()
        else:
            run("xdotool", *click_at({"OK": (32, 14), "Cancel": (32, 35)}[how]))
        run("xdotool", *click_at((32, 63)))
    finally:
        os.kill(app.process.pid, signal.SIGCONT)
    status = app.wait_for_exit(10)
    check(status == 0, "exit status %d after %s and Render" % (status, how))
    for name in app.snapshots():
        check_snapshot(app.snapshot_path(name))


def case_snapshot_failure_told(app):
    """A snapshot that cannot be written (its name is taken by a directory)
    is told on the standard error once, with its name and the reason; the
    passes go on, the later snapshots are written, and the program still
    ends with status 0."""
    os.mkdir(app.snapshot_path("1.bmp"))
    app.click_button("Render")
    app.wait_for_snapshot("4.bmp", 60)
    told = [line for line in app.stderr_text().splitlines() if "could not write" in line]
    check(len(told) == 1 and "1.bmp" in told[0] and app.directory in told[0]
          and os.strerror(errno.EISDIR) in told[0],
          "what kirune said about the snapshots: %s" % told)
    check(os.path.isdir(app.snapshot_path("1.bmp")) and os.listdir(app.snapshot_path("1.bmp")) == [],
          "the directory in the way was changed")
    for name in ("2.bmp", "4.bmp"):
        check_snapshot(app.snapshot_path(name))
    app.send_close()
    status = app.wait_for_exit(10)
    check(status == 0, "exit status %d after the close box" % status)


def case_keys_end_idle_dialog(app, key):
    """Idle, Enter presses OK and Esc Cancel: either ends the program."""
    app.key(key)
    status = app.wait_for_exit(10)
    check(status == 0, "exit status %d after %s" % (status, key))
    check(app.snapshots() == [], "snapshots without rendering: %s" % app.snapshots())


def case_tab_moves_focus(app):
    """Idle, Tab moves the focus: two Tabs reach Render, and Enter presses it."""
    app.key("Tab", "Tab", "Return")
    app.wait_for_pass(1, 30)


def case_keys_ignored_while_rendering(app):
    """While rendering, Tab, Enter and Esc do nothing: the program goes on,
    and the focus stays on Render (Space presses Render, not OK)."""
    app.key("Tab", "Tab", "Return")  # the focus is on Render, which renders
    app.wait_for_pass(2, 60)
    app.key("Return", "Escape", "Tab", "Tab")
    start = app.pass_count()
    app.wait_for_pass(start + 2, 60)
    check(app.process.poll() is None, "the program ended after Enter, Esc, Tab while rendering")
    start = app.pass_count()
    app.key("space")  # on Render still: a nested loop; on OK or Cancel it would end
    # It takes the key after the pass under way, which the title may not show
    # yet: one pass beyond that one, and the program went on.
    try:
        app.wait_for_pass(start + 3, 60)
    except TestFailure as failure:
        raise TestFailure("after Space: %s (Tab had moved the focus?)" % failure)


def case_minimised_while_rendering(app):
    """Minimised during rendering (a window manager unmaps the window), the
    passes go on; shown again, the window has its buttons and its preview."""
    app.click_button("Render")
    app.wait_for_pass(2, 60)
    before = app.screenshot()
    run("xdotool", "windowunmap", str(app.window))
    start = app.pass_count()
    app.wait_for_pass(start + 3, 60)  # painting while minimised takes the icon branch
    run("xdotool", "windowmap", "--sync", str(app.window))
    width, height = app.size()
    size = preview_size(width, height)
    # The buttons' column is as it was; the preview is a rendered picture:
    # once the program has repainted the window, after the pass under way.
    left_before = [before.pixel(x, y) for y in range(height) for x in range(0, 110, 3)]
    seen = []

    def repainted():
        after = app.screenshot()
        left_after = [after.pixel(x, y) for y in range(height) for x in range(0, 110, 3)]
        differing = sum(1 for a, b in zip(left_before, left_after) if a != b)
        face = after.pixel(width - 1, height - 1)
        inside = [after.pixel(PREVIEW_LEFT + x, PREVIEW_TOP + y)
                  for y in range(0, size, 7) for x in range(0, size, 7)]
        blank = sum(1 for p in inside if p == face)
        seen.append((differing, blank))
        return differing < len(left_before) // 50 and blank < len(inside) // 20

    try:
        wait_for("the window repainted", repainted, BETWEEN_PASSES, interval=0.2)
    except TestFailure:
        raise TestFailure("after minimising, the buttons' side differs in %d pixels, "
                          "%d preview samples are blank" % seen[-1])
    app.wait_for_pass(app.pass_count() + 1, 60)


def case_about_box_keys(app):
    """The About box takes the keys typed at it even when it opened away from
    the pointer (here, the menu item chosen lies below it): space presses
    its OK. Back in the render dialog the focus is where it was: Tab (which
    does nothing while rendering) leaves it there, and space presses Render
    again, not OK, so the program goes on."""
    app.click_button("Render")
    app.wait_for_pass(1, 60)
    width, height = app.size()
    menu, image, separators, bands = open_window_menu(app, int(width * 0.54), int(height * 0.88))
    choose_menu_item(app, menu, bands[-1])
    about = wait_for("the About box", lambda: app.other_window("Kiruneのﾊﾞｰｼﾞｮﾝ情報"), 10)
    x, y, w, h = window_geometry(about)
    pointer = run("xdotool", "getmouselocation").decode()
    py = int(re.search(r"y:(\d+)", pointer).group(1))
    check(not y <= py < y + h, "the pointer (%s) is over the About box already" % pointer.strip())
    drawn_picture(about)  # painted, so its controls and its focus are in place
    run("xdotool", "mousemove", str(x + w // 2), str(y + h * 3 // 4))
    run("xdotool", "key", "space")
    wait_for("the About box to close after space",
             lambda: app.other_window("Kiruneのﾊﾞｰｼﾞｮﾝ情報") is None, 30)
    start = app.pass_count()
    app.key("Tab", "space")
    app.wait_for_pass(start + 2, 60)
    check(app.process.poll() is None, "Tab, space in the render dialog after the About box ended the program")


def case_uncovered_preview_is_whole(app):
    """Repainting the part of the window a menu uncovered repaints the whole
    preview: with the About box open (no passes run, the render loop waits)
    the square is one picture, not the start pattern with a newer patch
    where the menu was."""
    before = top_level_windows()
    app.click_button("Render")
    # Over the preview at once: the menu opens when the first pass ends,
    # before the render loop's first repaint, due a second after the start.
    app.click(300, 200, button=3)
    menu = find_new_window(before)
    image = drawn_picture(menu)
    face = image.pixel(image.width // 2, image.height // 2 - 1)
    bands = ink_bands(image, 2, image.height - 2, 4, image.width - 4, face)
    choose_menu_item(app, menu, bands[-1])
    about = wait_for("the About box", lambda: app.other_window("Kiruneのﾊﾞｰｼﾞｮﾝ情報"), 10)
    ax, ay, aw, ah = window_geometry(about)
    wx, wy = window_geometry(app.window)[:2]
    width, height = app.size()
    size = preview_size(width, height)

    def start_pattern_share():
        shot = app.screenshot()
        start, other = 0, 0
        for y in range(0, size, 4):
            for x in range(0, size, 4):
                sx, sy = wx + PREVIEW_LEFT + x, wy + PREVIEW_TOP + y
                if ax <= sx < ax + aw and ay <= sy < ay + ah:
                    continue  # under the About box
                expected = start_pattern(x * 512 // size, y * 512 // size)
                if shot.pixel(PREVIEW_LEFT + x, PREVIEW_TOP + y) == expected:
                    start += 1
                else:
                    other += 1
        return start / (start + other)

    # Where the menu was, the window shows what it is given once it has
    # repainted that part; until then, whatever the display left there. A
    # rendered pixel may match the pattern by chance, very rarely.
    shares = []

    def whole():
        shares.append(start_pattern_share())
        return shares[-1] < 0.005 or shares[-1] > 0.995

    try:
        wait_for("the preview to be one picture", whole, 30, interval=0.2)
    except TestFailure:
        raise TestFailure("the preview is patched: %.1f %% start pattern, the rest a rendered "
                          "picture" % (100 * shares[-1]))
    print("start pattern on %.1f %% of the visible preview" % (100 * shares[-1]))
    run("xdotool", "mousemove", str(ax + int((178 + 25) * aw / 235)), str(ay + int((7 + 7) * ah / 55)))
    run("xdotool", "click", "1")
    wait_for("the About box to close", lambda: app.other_window("Kiruneのﾊﾞｰｼﾞｮﾝ情報") is None, 10)


def case_preview_survives_redraws(app):
    """The preview the render loop puts on the window stays when the toolkit
    repaints the window from its off-screen copy (a button redrawn as it is
    pressed, the part under a closed menu): the window never falls back to
    an older picture, such as the start pattern."""
    app.click_button("Render")
    app.wait_for_pass(3, 60)
    width, height = app.size()
    size = preview_size(width, height)

    def start_pattern_share(image):
        samples = [(x, y) for y in range(0, size, 5) for x in range(0, size, 5)]
        same = sum(1 for x, y in samples if image.pixel(PREVIEW_LEFT + x, PREVIEW_TOP + y) ==
                   start_pattern(x * 512 // size, y * 512 // size))
        return same / len(samples)

    # The render loop repaints the preview a second or so after it began.
    wait_for("the preview to show a rendered picture",
             lambda: start_pattern_share(app.screenshot()) < 0.05, BETWEEN_PASSES, interval=0.1)
    for what in ("Render pressed again", "the window menu opened and dismissed"):
        if what.startswith("Render"):
            app.click_button("Render")
        else:
            before = top_level_windows()
            app.click(300, 200, button=3)
            find_new_window(before)
            run("xdotool", "key", "Escape")
            wait_for("the menu to close", lambda: len(top_level_windows()) <= len(before), 5)
        for _ in range(6):
            share = start_pattern_share(app.screenshot())
            check(share < 0.05, "after %s, %.0f %% of the preview is the start pattern again" %
                  (what, 100 * share))
            time.sleep(0.05)


CASES = {
    "uncovered-preview-is-whole": case_uncovered_preview_is_whole,
    "about-box-keys": case_about_box_keys,
    "preview-survives-redraws": case_preview_survives_redraws,
    "minimised-while-rendering": case_minimised_while_rendering,
    "idle-window": case_idle_window,
    "preview-layout": case_preview_layout,
    "render-counts": case_render_counts,
    "preview-matches-snapshot": case_preview_matches_snapshot,
    "window-menu-about": case_window_menu_about,
    "window-commands": case_window_commands,
    "second-render": case_second_render,
    "stop-while-rendering": case_stop_while_rendering,
    "render-after-stop": case_render_after_stop,
    "snapshot-failure-told": case_snapshot_failure_told,
    "keys-end-idle-dialog": case_keys_end_idle_dialog,
    "tab-moves-focus": case_tab_moves_focus,
    "keys-ignored-while-rendering": case_keys_ignored_while_rendering,
}


def main(argv):
    if len(argv) < 2 or argv[1] not in CASES:
        print("usage: %s CASE [ARGUMENTS...]; cases: %s" % (argv[0], ", ".join(CASES)))
        return 2
    if not os.environ.get("DISPLAY"):
        print("no display (DISPLAY is not set): the window tests need one, as scripts/test provides")
        return 77
    try:
        app = Kirune()
    except TestFailure as failure:
        print("FAILED %s: %s" % (" ".join(argv[1:]), failure))
        return 1
    try:
        CASES[argv[1]](app, *argv[2:])
    except TestFailure as failure:
        print("FAILED %s: %s" % (" ".join(argv[1:]), failure))
        err = app.stderr_text()
        if err:
            print("kirune said:", err)
        return 1
    finally:
        app.finish()
    print("ok %s" % " ".join(argv[1:]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
