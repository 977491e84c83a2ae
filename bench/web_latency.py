#!/usr/bin/python3
"""From a touch on the keypad page to its report leaving on the serial line.

    web_latency.py ADDRESS PORT_LINK LABEL [TOUCHES]

ADDRESS: the page's address (the phone runs with --web). PORT_LINK: the phone's COMn link,
opened here as deskcar would open it. Headless chromium shows the page at a phone's size; each
touch goes down on 1 and comes up again, TOUCHES times (default 100), with gaps of 60 to 120
ms. A touch's time is taken just before its DevTools command is written; a thread reads the
line and stamps each piece as it arrives. Prints, for presses and releases together, the
count and the p50, p90, p99 and most in milliseconds to the report's first byte and to its
last, one line each.
"""
import math
import os
import random
import sys
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "lib"))
from browser import Browser  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


class Line:
    """The other side of the phone's port; every byte with the time it was read."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.bytes = bytearray()
        self.stamps = []  # the time each byte was read, in ns
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            chunk = os.read(self.fd, 4096)
            now = time.monotonic_ns()
            if not chunk:
                return
            with self.lock:
                self.bytes += chunk
                self.stamps += [now] * len(chunk)

    def write(self, data):
        os.write(self.fd, data)

    def wait_for(self, text, start, timeout=5):
        """Where `text` begins at or after `start`, once all of it has come."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                at = self.bytes.find(text, start)
                if at >= 0:
                    return at
            time.sleep(0.0005)
        raise TimeoutError(f"{text!r} did not come")


def main():
    address, link, label = sys.argv[1], sys.argv[2], sys.argv[3]
    touches = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    line = Line(link)
    line.write(b"ATE0\rAT+CMER=3,2,0,0,0\r")
    line.wait_for(b"OK\r\n\r\nOK\r\n", 0)

    first, last = [], []
    with Browser() as browser:
        page = browser.open(address)
        if not page.wait_for("document.body.dataset.link === 'ready'"):
            sys.exit("the page did not connect")
        key = page.centre('[data-key="1"]')
        report_length = len(b"\r\n+CKEV: 1,1\r\n")
        for i in range(2 * touches):
            pressed = i % 2 == 0
            with line.lock:
                start = len(line.bytes)
            touched = time.monotonic_ns()
            page.touch({1: key} if pressed else {})
            at = line.wait_for(b"\r\n+CKEV: 1,%d\r\n" % (1 if pressed else 0), start)
            with line.lock:
                first.append((line.stamps[at] - touched) / 1e6)
                last.append((line.stamps[at + report_length - 1] - touched) / 1e6)
            time.sleep(random.uniform(0.06, 0.12))
    for what, values in (("first byte", first), ("last byte", last)):
        print(f"{label:6} {what:10}  n={len(values):4}  p50={percentile(values, 50):6.2f}  "
              f"p90={percentile(values, 90):6.2f}  p99={percentile(values, 99):6.2f}  "
              f"max={max(values):6.2f} ms")


if __name__ == "__main__":
    main()
