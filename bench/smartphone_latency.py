#!/usr/bin/python3
"""Touches the keypad page in headless chromium and logs when each touch was dispatched.

    smartphone_latency.py ADDRESS TOUCH_LOG [TOUCHES]

ADDRESS: the page's address, secret included, as deskcar's pane shows it. The page, at a
phone's size, holds 1 and 4 by turns for 150 ms each, TOUCHES touches in all (a press and its
release are two; default 200), with gaps of 120 to 220 ms that do not keep step with the drive
tick. TOUCH_LOG gets one JSON line per touch in the virtual phone's log format, so that
phone_latency.py pairs it with the frames: its time is the wall clock just before the touch's
DevTools command is written, so the figure includes the browser's own handling of the touch.
"""
import json
import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "lib"))
from browser import Browser  # noqa: E402


def main():
    address, log_path = sys.argv[1], sys.argv[2]
    touches = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    with Browser() as browser, open(log_path, "w") as log:
        page = browser.open(address)
        if not page.wait_for("document.body.dataset.link === 'ready'"):
            sys.exit("the page did not take the keypad")
        keys = {key: page.centre(f'[data-key="{key}"]') for key in ("1", "4")}
        # Standing frames first: phone_latency.py learns the car's own box from them.
        time.sleep(1.0)
        for i in range(0, touches, 2):
            key = "1" if i % 4 == 0 else "4"
            for pressed in (True, False):
                at = time.time()
                page.touch({1: keys[key]} if pressed else {})
                log.write(json.dumps({"event": "key", "sent": True, "key": key,
                                      "pressed": pressed, "epoch_ms": at * 1000}) + "\n")
                time.sleep(0.15 if pressed else random.uniform(0.12, 0.22))
        time.sleep(0.5)


if __name__ == "__main__":
    main()
