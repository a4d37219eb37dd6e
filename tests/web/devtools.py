"""A small DevTools-protocol driver for Debian's headless chromium: starts the browser on a free
port, opens one page emulating a phone, and sends commands; console lines are collected as they
arrive. Needs Debian's python3-websocket (run with /usr/bin/python3)."""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket


class Browser:
    def __init__(self, width=390, height=844, scale=3, extra_args=(), prefs=None):
        self.profile = tempfile.mkdtemp(prefix="ropepose-chromium-")
        if prefs:  # the profile's settings, as the browser's own settings pages would set them
            os.makedirs(os.path.join(self.profile, "Default"), exist_ok=True)
            with open(os.path.join(self.profile, "Default", "Preferences"), "w") as f:
                json.dump(prefs, f)
        exe = shutil.which("chromium") or "/usr/bin/chromium"
        args = [exe, "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--no-first-run", "--no-default-browser-check", "--disable-gpu-sandbox", "--no-sandbox",
                "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
                "--autoplay-policy=no-user-gesture-required", *extra_args, "about:blank"]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port = None
        deadline = time.time() + 30
        while time.time() < deadline and port is None:
            line = self.proc.stderr.readline()
            if "DevTools listening on ws://" in line:
                port = int(line.split("ws://")[1].split("/")[0].split(":")[1])
        if port is None:
            self.close()
            raise RuntimeError("chromium did not start its DevTools endpoint")
        self.port = port
        self.target = None
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        self._attach(page["webSocketDebuggerUrl"], width, height, scale)

    def tab(self, width=390, height=844, scale=3):
        """Another tab of the same browser (same storage, same locks), in a window of its own."""
        t = Browser.__new__(Browser)
        t.profile, t.proc, t.port = None, None, self.port
        t.target = self.send("Target.createTarget", url="about:blank", newWindow=True)["targetId"]
        t._attach(f"ws://127.0.0.1:{self.port}/devtools/page/{t.target}", width, height, scale)
        return t

    def _attach(self, ws_url, width, height, scale):
        self.ws = websocket.create_connection(ws_url, timeout=60, suppress_origin=True)
        self.next_id = 0
        self.console = []  # (time, text)
        self.kinds = []    # the console call of each line of self.console: log, info, warning, error, exception
        self.events = []
        self.send("Runtime.enable")
        self.send("Page.enable")
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=True, screenOrientation={"type": "portraitPrimary", "angle": 0})
        self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def _dispatch(self, msg):
        if msg.get("method") == "Runtime.consoleAPICalled":
            parts = []
            for a in msg["params"]["args"]:
                parts.append(str(a.get("value", a.get("description", ""))))
            self.console.append((time.time(), " ".join(parts)))
            self.kinds.append(msg["params"]["type"])
        elif msg.get("method") == "Runtime.exceptionThrown":
            d = msg["params"]["exceptionDetails"]
            self.console.append((time.time(), "exception: " + d.get("exception", {}).get("description", d.get("text", ""))))
            self.kinds.append("exception")
        elif "method" in msg:
            self.events.append(msg)

    def send(self, method, **params):
        self.next_id += 1
        my = self.next_id
        self.ws.send(json.dumps({"id": my, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self._dispatch(msg)

    def pump(self, seconds):
        """Reads events for `seconds` (the page keeps running meanwhile)."""
        end = time.time() + seconds
        while time.time() < end:
            self.ws.settimeout(max(0.01, end - time.time()))
            try:
                self._dispatch(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                pass
        self.ws.settimeout(60)

    def wait_console(self, predicate, timeout, start=0):
        """Waits for a console line (from index `start`) that satisfies `predicate`; returns it or None."""
        end = time.time() + timeout
        while True:
            for i in range(start, len(self.console)):
                if predicate(self.console[i][1]):
                    return self.console[i][1]
            if time.time() >= end:
                return None
            self.pump(0.1)

    def eval(self, expression):
        r = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def navigate(self, url):
        self.send("Page.navigate", url=url)

    def touch(self, kind, x, y):
        """One touch event at CSS pixel (x, y) from the top left: kind is start, move or end."""
        points = [] if kind == "end" else [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        self.send("Input.dispatchTouchEvent", type={"start": "touchStart", "move": "touchMove", "end": "touchEnd"}[kind],
                  touchPoints=points)

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            if getattr(self, "ws", None):
                self.ws.close()
        except Exception:
            pass
        if self.proc is None:  # a tab: the browser closes with its first page
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/close/{self.target}")
            except Exception:
                pass
            return
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
