#!/usr/bin/env python3
"""The game in a phone's browser: headless chromium emulating a phone (390x844 CSS pixels, pixel
ratio 3, touch, portrait) loads the page from scripts/serve.py, taps to start, drags level 1's
rope head onto the hand with touch events, holds the winch and reads the win from the game's
analytics lines in the console; then reloads and finds the progress kept. Then, each in a fresh
browser: a storage quota of zero; two tabs at once (the second saves nothing until it takes
over); a storage open that never answers; site data blocked by the browser's setting; and the
WebGL context lost and restored in the middle of the level. Each must leave level 1 winnable
with a clear one-line notice on the page, and progress where it belongs. Last, with safe-area
insets emulated (a notch at the top, a home bar at the foot, the phone turned sideways too), the
HUD must keep out of them.

  browser_test.py --root REPO --points BUILD/tools/screen_points [--shots docs/screenshots]

Prints the figures it measured (time to first frame) as "figure ..." lines."""
import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import Browser  # noqa: E402

W, H, SCALE = 390, 844, 3
HEAD = "Winches/Right Winch/Head"
HAND = "Hero/Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftLowerArm/LeftHand/AttachPoint"
WINCH = "Winches/Right Winch"
NEXT = (W * 0.5, H * 0.639)  # the success screen's next button
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def points(tool):
    out = subprocess.run([tool, "--level", "1", "--size", f"{W * SCALE}x{H * SCALE}", HEAD, HAND, WINCH],
                         check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        path, x, y = line.rsplit(" ", 2)
        found[path] = (float(x) / SCALE, float(y) / SCALE)  # CSS pixels
    return found


def progression(line, level, status):
    if not line.startswith("analytics.jsonl "):
        return False
    entry = json.loads(line.split(" ", 1)[1])
    return entry.get("call") == "progression" and entry.get("progression") == level and entry.get("status") == status


def notice(b):
    return b.eval("document.getElementById('notice').style.display === 'block' ? "
                  "document.getElementById('notice').textContent : ''")


# Headless chromium draws with a software renderer: at the phone's full pixel ratio a frame of
# the lit, shadowed scene takes longer than the game's steps allow to play well (rope and pose
# need frames of 0.15 s or less), so the sessions that play draw at one pixel per CSS pixel.
PLAY = "?pixelratio=1"


def start_level(b, url, at):
    """Loads the page and waits for level 1 to stand ready; returns the first-frame time (ms)."""
    mark = len(b.console)
    b.navigate(url)
    first = b.wait_console(lambda t: t.startswith("ropepose: first frame"), 90, mark)
    if not check(first is not None, "the page draws its first frame"):
        return None
    check(b.wait_console(lambda t: progression(t, "0001", "start"), 30, mark) is not None, "the boot scene opens level 1")
    b.pump(1.5)
    return float(first.rsplit(" ", 1)[1])


def play_level1(b, p, shots=None, mid_level=None):
    """Taps to start, drags the head onto the hand, holds the winch; True when the level is won."""
    mark = len(b.console)
    b.touch("start", W * 0.5, H * 0.6)
    b.pump(0.08)
    b.touch("end", W * 0.5, H * 0.6)
    b.pump(0.5)
    (hx, hy), (tx, ty), (wx, wy) = p[HEAD], p[HAND], p[WINCH]
    b.touch("start", hx, hy)
    steps = 24
    for i in range(1, steps + 1):
        f = i / steps
        b.touch("move", hx + (tx - hx) * f, hy + (ty - hy) * f)
        b.pump(0.8 / steps)
    b.pump(0.5)
    b.touch("end", tx, ty)
    b.pump(2.5)  # the cuff closes and the winch takes the rope
    if mid_level:
        mid_level(b)
    if shots:
        b.screenshot(os.path.join(shots, "web-play.png"))
    b.touch("start", wx, wy)
    for _ in range(20):  # the pose is struck within the hold; the finish screen follows
        b.pump(0.25)
        b.touch("move", wx, wy)
    b.touch("end", wx, wy)
    b.pump(3.0)
    if shots:
        b.screenshot(os.path.join(shots, "web-success.png"))
    # The finish screen's next button reports the level complete and opens level 2.
    b.touch("start", *NEXT)
    b.pump(0.1)
    b.touch("end", *NEXT)
    return b.wait_console(lambda t: progression(t, "0001", "complete"), 10, mark) is not None


def note(b, which):
    """A notice of the page as shown: its text and box, or None while it is hidden."""
    return b.eval("(function () { var n = document.getElementById('%s');"
                  " if (!n || getComputedStyle(n).display === 'none') return null;"
                  " var r = n.getBoundingClientRect();"
                  " return {text: n.textContent, top: r.top, height: r.height}; })()" % which)


def one_line_at_foot(n):
    """One line of text (16 CSS px and its padding), below the start screen's LEVELS button and
    clear of the HUD at the top."""
    return n is not None and n["height"] <= 24 and n["top"] >= H * 0.88 and "\n" not in n["text"]


def wait_synced(b, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        if b.eval("Module.rpStore && Module.rpStore.state === 1 && !Module.rpStore.busy && "
                  "Module.rpStore.mark === Module.rpStore.signature()"):
            return True
        b.pump(0.2)
    return False


def top_of_menu(path, width, x):
    """The first row (CSS px) from the top at which the MENU button's dark panel shows in column x
    (CSS px) of a screenshot of a page `width` CSS px wide, or None."""
    from PIL import Image
    img = Image.open(path).convert("RGB")
    k = img.width / width
    col = int(x * k)
    for y in range(img.height):
        r, g, bl = img.getpixel((col, y))
        if r < 70 and g < 95 and bl < 130:  # the button's half-clear navy over the sky's light blue
            return y / k
    return None


def safe_area(b, url, w, h, insets, shots, name, columns):
    """Loads level 1 with the insets emulated and taps to start; the MENU button's top in each
    of the columns (CSS px)."""
    b.send("Emulation.setSafeAreaInsetsOverride", insets=insets)
    if start_level(b, url + PLAY, name) is None:
        return [None] * len(columns)
    b.touch("start", w * 0.5, h * 0.6)
    b.pump(0.08)
    b.touch("end", w * 0.5, h * 0.6)
    b.pump(1.0)
    seen = b.eval("[rpSafeArea.top, rpSafeArea.left]")
    check(seen == [insets.get("top", 0), insets.get("left", 0)], f"the page reads the insets {insets} ({seen})")
    path = os.path.join(shots or "/tmp", f"web-{name}.png")
    b.screenshot(path)
    return [top_of_menu(path, w, x) for x in columns]


def safe_one(url, shots, name, w, h, insets, columns):
    b = Browser(w, h, SCALE)
    try:
        return safe_area(b, url, w, h, insets, shots, name, columns)
    finally:
        b.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--points", required=True, help="the screen_points tool of a desktop build")
    ap.add_argument("--shots", help="folder for the web-*.png screenshots")
    a = ap.parse_args()
    web = os.path.join(a.root, "build", "web")
    if not os.path.isfile(os.path.join(web, "ropepose.wasm")):
        print(f"FAIL {web} holds no browser build: run 'make web' first", flush=True)
        return 1
    p = points(a.points)
    if a.shots:
        os.makedirs(a.shots, exist_ok=True)
    env = dict(os.environ, ROPEPOSE_SERVE_QUIET="1")
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(a.root, "scripts", "serve.py"), "--port", "0", "--dir", web],
                              stdout=subprocess.PIPE, text=True, env=env)
    try:
        url = server.stdout.readline().strip().rsplit(" ", 1)[1]
        print("serving", url, flush=True)

        # The main path: play, win, reload, progress kept.
        b = Browser(W, H, SCALE)
        try:
            first = start_level(b, url, "main")
            if first is not None:
                print(f"figure first_frame_ms {first:.0f}", flush=True)
                size = b.eval("[window.innerWidth, window.innerHeight, devicePixelRatio, "
                              "document.getElementById('canvas').width, document.getElementById('canvas').height]")
                check(size == [W, H, SCALE, W * SCALE, H * SCALE], f"the canvas fills the portrait screen at the pixel ratio ({size})")
                if a.shots:
                    b.screenshot(os.path.join(a.shots, "web-start.png"))
                # The engine's lines reach the console at their own level: information is no warning.
                lines = list(zip(b.kinds, (t for _, t in b.console)))
                wrong = [(k, t) for k, t in lines for lv, want in (("[info] ", "info"), ("[warning] ", "warning"),
                                                                   ("[error] ", "error")) if t.startswith(lv) and k != want]
                check(any(t.startswith("[info] ") for _, t in lines) and not wrong,
                      f"engine log lines go to the console at their levels (wrong: {wrong[:3]})")
            if start_level(b, url + PLAY, "main") is not None:
                won = check(play_level1(b, p, a.shots), "level 1 is won with touch: drag onto the hand, hold the winch")
                scrolled = b.eval("[window.scrollX, window.scrollY, visualViewport.scale]")
                check(scrolled == [0, 0, 1], f"the page neither scrolled nor zoomed ({scrolled})")
                check(wait_synced(b), "the data folder is written back to IndexedDB")
                mark = len(b.console)
                b.send("Page.reload")
                check(b.wait_console(lambda t: progression(t, "0002", "start"), 60, mark) is not None,
                      "after a reload the game goes on at level 2")
                if a.shots:
                    b.pump(2.0)
                    b.screenshot(os.path.join(a.shots, "web-reloaded.png"))
        finally:
            b.close()

        # A storage quota of zero: a one-line notice, and the level still plays.
        b = Browser(W, H, SCALE)
        try:
            origin = url.rstrip("/")
            b.send("Storage.overrideQuotaForOrigin", origin=origin, quotaSize=0)
            # This headless chromium accepts the quota override but does not apply it to IndexedDB;
            # the page meets what a zero quota does there instead: every database open fails.
            b.send("Page.addScriptToEvaluateOnNewDocument", source=(
                "IDBFactory.prototype.open = function () {"
                " throw new DOMException('The quota of this site is zero', 'QuotaExceededError'); };"))
            if start_level(b, url + PLAY, "quota") is not None:
                won = play_level1(b, p)
                b.pump(1.0)
                text = notice(b)
                check("not saved" in text and "QuotaExceededError: The quota of this site is zero" in text and "\n" not in text,
                      f"a zero quota shows one line of notice ({text!r})")
                check(won, "level 1 is won with storage refused")
        finally:
            b.close()

        # Two tabs: the second plays without saving until it takes over, and then starts from
        # the first tab's progress; the first, overtaken, stops saving and says so.
        b = Browser(W, H, SCALE)
        c = None
        try:
            if start_level(b, url + PLAY, "tab A") is not None:
                check(b.eval("rpTab.role") == "owner", "the first tab holds the save lock")
                c = b.tab(W, H, SCALE)
                if start_level(c, url + PLAY, "tab B") is not None:
                    n = note(c, "tabnote")
                    check(c.eval("rpTab.role") == "second" and n is not None and "another tab" in n["text"],
                          f"the second tab says it is not saved ({n})")
                    check(one_line_at_foot(n), f"the second tab's notice is one line at the foot ({n})")
                    check(play_level1(b, p), "the first tab wins level 1")
                    check(wait_synced(b), "the first tab writes its progress back")
                    check(play_level1(c, p), "the second tab plays level 1 through")
                    c.pump(1.0)
                    check(c.eval("Module.rpStore.syncs") == 0, "the second tab never writes its older progress back")
                    mark = len(c.console)
                    c.eval("rpTab.takeOver(); true")
                    check(c.wait_console(lambda t: progression(t, "0002", "start"), 60, mark) is not None,
                          "taking over reloads the second tab at the first tab's level 2")
                    check(c.eval("rpTab.role") == "owner", "the tab that took over saves")
                    b.pump(1.0)
                    check(b.eval("rpTab.role") == "second" and note(b, "tabnote") is not None,
                          "the overtaken tab stops saving and says so")
                    d = b.tab(W, H, SCALE)
                    try:
                        mark = len(d.console)
                        d.navigate(url + PLAY)
                        check(d.wait_console(lambda t: progression(t, "0002", "start"), 90, mark) is not None,
                              "a fresh tab opens at level 2: no tab wrote older progress over it")
                    finally:
                        d.close()
        finally:
            if c:
                c.close()
            b.close()

        # Storage that never answers (the database open is replaced before the page loads): the
        # game starts after a few seconds with a one-line notice, and the level plays.
        b = Browser(W, H, SCALE)
        try:
            b.send("Page.addScriptToEvaluateOnNewDocument", source="IDBFactory.prototype.open = function () { return {}; };")
            if start_level(b, url + PLAY, "silent") is not None:
                n = note(b, "notice")
                check(n is not None and "not saved" in n["text"] and "did not answer" in n["text"],
                      f"storage that never answers shows a notice ({n})")
                check(one_line_at_foot(n), f"the notice is one line at the foot ({n})")
                check(play_level1(b, p), "level 1 is won with storage that never answers")
                check(b.wait_console(lambda t: progression(t, "0002", "start"), 30) is not None,
                      "the win counts: level 2 follows")
        finally:
            b.close()

        # Site data blocked by the browser's own setting: the notice gives the browser's reason.
        b = Browser(W, H, SCALE, prefs={"profile": {"default_content_setting_values": {"cookies": 2}}})
        try:
            if start_level(b, url + PLAY, "denied") is not None:
                n = note(b, "notice")
                text = n["text"] if n else ""
                check("not saved" in text and "TypeError" not in text and "UnknownError: The user denied permission" in text,
                      f"denied storage shows the browser's reason ({text!r})")
                check(one_line_at_foot(n), f"the notice is one line at the foot ({n})")
                check(play_level1(b, p), "level 1 is won with storage denied")
        finally:
            b.close()

        # The graphics context lost and restored in the middle of the level.
        b = Browser(W, H, SCALE)
        try:
            def lose_and_restore(b):
                b.eval("window.rpLose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');"
                       "window.rpLose.loseContext(); true")
                b.pump(0.5)
                text = notice(b)
                check("graphics were reset" in text, f"a lost context shows a notice ({text!r})")
                b.eval("window.rpLose.restoreContext(); true")
                b.pump(1.0)
                check(any("Graphics context restored" in t for _, t in b.console), "the context is restored and the game draws again")
                check(notice(b) == "", "the notice goes once the game draws again")
                if a.shots:
                    b.screenshot(os.path.join(a.shots, "web-restored.png"))
            if start_level(b, url + PLAY, "context") is not None:
                check(play_level1(b, p, mid_level=lose_and_restore), "level 1 is won across a lost context")
        finally:
            b.close()

        # Safe-area insets: a 47 px notch at the top in portrait, a notch at the left and a home
        # bar at the foot in landscape. MENU sits as far inside the insets as it sits inside the
        # screen's edges without them.
        plain, = safe_one(url, a.shots, "plain", W, H, {}, [20])
        notch, = safe_one(url, a.shots, "notch", W, H, {"top": 47, "bottom": 34}, [20])
        side, beside = safe_one(url, a.shots, "notch-landscape", H, W, {"left": 47, "right": 47, "bottom": 21}, [20, 47 + 20])
        check(plain is not None and plain < 40, f"without insets MENU sits near the top ({plain})")
        check(notch is not None and plain is not None and abs(notch - 47 - plain) < 4,
              f"under a 47 px notch MENU moves down by as much ({notch} against {plain})")
        check(side is None and beside is not None, f"turned sideways, MENU sits right of the notch ({side}, {beside})")
    finally:
        server.terminate()
        server.wait(10)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
