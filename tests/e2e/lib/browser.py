"""Debian's chromium, headless, driven over its DevTools protocol on a pipe (no network port,
no library): pages at a phone's size with a touch screen, touches, scripts, screenshots.

    with Browser() as browser:
        page = browser.open("http://127.0.0.1:8080/...", width=390, height=844)
        x, y = page.centre('[data-key="1"]')
        page.touch({1: (x, y)})   # finger 1 down on the key
        page.touch({})            # and up
"""
import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"

# Everything that would reach out to the network or the machine's state on its own is off:
# the browser only ever sees the addresses a test gives it.
FLAGS = [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-default-apps",
    "--disable-extensions",
    "--no-first-run",
    "--no-default-browser-check",
    "--metrics-recording-only",
    "--remote-debugging-pipe",
]


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, chromium=CHROMIUM, lang=None):
        """`lang`: the language the browser tells its pages (navigator.languages), as a
        smartphone set to it does; headless chromium takes it from --accept-lang, not --lang."""
        self.profile = tempfile.mkdtemp(prefix="deskcar-chromium-")
        languages = [f"--lang={lang}", f"--accept-lang={lang}"] if lang else []
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        # The protocol's pipes are chromium's descriptors 3 and 4. bash puts them there:
        # handing 3 and 4 to Popen fails when the caller has no descriptor of that number
        # open, and the pipes' own numbers may be 3 or 4 the wrong way round. Above 9, so
        # that no redirection overwrites the other pipe.
        read = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD_CLOEXEC, 10)
        write = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD_CLOEXEC, 10)
        for fd in (to_browser_read, from_browser_write):
            os.close(fd)
        self.process = subprocess.Popen(
            ["/bin/bash", "-c", f'exec "$@" 3<&{read} 4>&{write} {read}<&- {write}>&-', "bash",
             chromium, *FLAGS, *languages, f"--user-data-dir={self.profile}", "about:blank"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(read, write),
        )
        os.close(read)
        os.close(write)
        self._buffer = b""
        self._next_id = 0
        self._events = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.command("Browser.close", timeout=5)
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _processes(self):
        """The browser's process and every one it started (renderers, the network service)."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    pass
        found = [self.process.pid]
        for pid in found:
            found.extend(child for child, parent in parents.items() if parent == pid)
        return found

    def freeze(self):
        """The whole browser stops where it is, as a phone does whose screen locked or whose
        network went: its connections stay open and nothing more comes over them."""
        self._frozen = self._processes()
        for pid in self._frozen:
            os.kill(pid, signal.SIGSTOP)

    def thaw(self):
        for pid in getattr(self, "_frozen", []):
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
        self._frozen = []

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise BrowserError("the browser did not answer in time")
            ready, _, _ = select.select([self._from_browser], [], [], 0.1)
            if ready:
                chunk = os.read(self._from_browser, 1 << 16)
                if not chunk:
                    raise BrowserError("the browser has gone")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def command(self, method, params=None, session=None, timeout=30):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self._events.append(answer)

    def wait_event(self, method, session=None, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self._events):
                if event["method"] == method and (session is None or event.get("sessionId") == session):
                    return self._events.pop(i)
            answer = self._read_message(deadline)
            if "method" in answer:
                self._events.append(answer)

    def open(self, url, width=390, height=844, scale=3, log=False):
        """A new tab at a phone's size, with a touch screen, showing `url` once loaded; with
        `log`, what the browser logs about it from the start (Page.logged)."""
        target = self.command("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.command("Target.attachToTarget", {"targetId": target, "flatten": True})[
            "sessionId"
        ]
        page = Page(self, session)
        page.command("Page.enable")
        if log:
            page.command("Log.enable")
        page.command(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": True},
        )
        page.command("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        page.command("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired", session)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def command(self, method, params=None, timeout=30):
        return self.browser.command(method, params, self.session, timeout)

    def evaluate(self, expression):
        result = self.command(
            "Runtime.evaluate", {"expression": expression, "returnByValue": True}
        )
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.05)
        return False

    def logged(self):
        """The entries the browser has logged about this page so far (Log.entryAdded)."""
        self.evaluate("0")  # whatever was logged before this answer has arrived
        return [event["params"]["entry"] for event in self.browser._events
                if event["method"] == "Log.entryAdded" and event.get("sessionId") == self.session]

    def centre(self, selector):
        box = self.evaluate(
            f"(() => {{ const r = document.querySelector({json.dumps(selector)})"
            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"
        )
        return box[0], box[1]

    def touch(self, fingers):
        """Makes `fingers` ({id: (x, y)}) the fingers on the screen: those not down yet go
        down, those missing lift, as the protocol's events compare each with the last."""
        down = getattr(self, "_fingers", {})
        if not fingers:
            kind = "touchEnd"
        elif any(finger not in down for finger in fingers):
            kind = "touchStart"
        else:
            kind = "touchMove"
        self.command(
            "Input.dispatchTouchEvent",
            {
                "type": kind,
                "touchPoints": [
                    {"x": x, "y": y, "id": finger, "radiusX": 8, "radiusY": 8, "force": 1}
                    for finger, (x, y) in fingers.items()
                ],
            },
        )
        self._fingers = dict(fingers)

    def screenshot(self, path):
        data = self.command("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.command("Page.close")
