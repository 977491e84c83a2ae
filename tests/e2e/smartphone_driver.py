#!/usr/bin/python3
"""Plays a smartphone against the phone inside deskcar, through its keypad page's protocol
(lib/keypad_client.py), while deskcar drives under Xvfb:

    smartphone_driver.py ADDRESS WORK
    smartphone_driver.py --hear-close ADDRESS    holds the keypad and prints "joined", then the
                                                 code of deskcar's close frame ("none": none came)

  joined.png   the X screen once this device holds the keypad
  leg-1.png    after 1 was held for 0.3 s
  left.png     after this device let go of the keypad
Prints "ok: ..." or "FAIL: ..." for each check; exits 1 when one failed.
"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "lib"))
from keypad_client import KeypadClient  # noqa: E402
from web_page_driver import lamps, moving, shot, stop_time  # noqa: E402

failures = 0


def check(what, ok):
    global failures
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    failures += 0 if ok else 1


def main():
    address, work = sys.argv[1], sys.argv[2]
    client = KeypadClient(address)
    status, body = client.get("/")
    check("deskcar serves the page at /", status == 200 and b"<" in body)
    check("and nothing else", client.get("/" + address.split("#")[1])[0] == 403)

    check("the device proves the secret and holds the keypad", client.join())
    time.sleep(0.5)
    shot(os.path.join(work, "joined.png"))
    second = KeypadClient(address)
    check("a second device is told the keypad is in use", not second.join())

    # Long enough to leave the start, short enough (some 150 pixels at speed 3) to stay in sight
    # for the circles that follow.
    client.hold("1", 0.3)
    time.sleep(0.3)
    shot(os.path.join(work, "leg-1.png"))

    # 1 and 2 held (the car drives round), then the device goes quiet with its socket open,
    # as a phone does whose screen locked: the car must stop soon.
    still = lamps(work)
    client.key("1", True)
    client.key("2", True)
    for _ in range(6):
        time.sleep(0.25)
        client.pump()
        client.alive()
    check("held keys stay down while the device beats", moving(work, "held", still))
    quiet = time.time()
    stopped = stop_time(work, quiet, 4.0, still)
    print(f"the car stopped {stopped} s after the device went quiet", flush=True)
    check("the car stops within 1.5 s of the device going quiet",
          stopped is not None and stopped <= 1.5)

    client.close()
    time.sleep(1.0)
    shot(os.path.join(work, "left.png"))
    return 1 if failures else 0


def hear_close(address):
    client = KeypadClient(address)
    if not client.join():
        print("not joined", flush=True)
        return 1
    print("joined", flush=True)
    code = client.close_code(20.0)
    print("close " + ("none" if code is None else str(code)), flush=True)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--hear-close":
        sys.exit(hear_close(sys.argv[2]))
    sys.exit(main())
