#!/usr/bin/python3
"""Plays the keypad page in headless chromium at a phone's size, with touches, while deskcar
drives under Xvfb: the checks web_e2e.sh cannot make from outside the browser.

    web_page_driver.py ADDRESS WORK

ADDRESS: the page's address, secret included. WORK: where the screenshots go:
  page-ready.png   the page once it holds the keypad (a phone's viewport, 390x844 at 3x)
  page-held.png    the page with 1 held
  leg-1.png        the X screen after 1 was held by one finger
  page-in-use.png  a page on a second device, held on its side, turned away
  quiet.txt        the page holding 1 and 2 went quiet: when, and when the car stopped on screen
Prints "ok: ..." or "FAIL: ..." for each check; exits 1 when one failed.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from browser import Browser  # noqa: E402

failures = 0

# The page cannot scroll (holding a key must not move it): every key must be in sight.
EVERY_KEY_IN_SIGHT = (
    "[...document.querySelectorAll('[data-key]')].every(key => {"
    " const r = key.getBoundingClientRect();"
    " return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth; })")


def check(what, ok):
    global failures
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    failures += 0 if ok else 1


def main():
    address, work = sys.argv[1], sys.argv[2]
    with Browser() as browser:
        page = browser.open(address)
        check("the page connects and holds the keypad",
              page.wait_for("document.body.dataset.link === 'ready'"))
        check("the page shows deskcar connected, its menu entry and the speed dialog",
              page.wait_for("document.getElementById('line').textContent.includes('connected')"
                            " && document.getElementById('menu').textContent.includes('Ruvelta')"
                            " && document.getElementById('dialog').textContent"
                            " === 'Bluetooth Car Speed=3'"
                            " && document.getElementById('reporting').textContent"
                            " === 'keys reported'"))
        page.screenshot(os.path.join(work, "page-ready.png"))
        check("every key is in sight", page.evaluate(EVERY_KEY_IN_SIGHT))

        one = page.centre('[data-key="1"]')
        down = page.centre('[data-key="down"]')
        joy = page.centre('[data-key="joy"]')
        eight = page.centre('[data-key="8"]')
        nine = page.centre('[data-key="9"]')

        # One finger holds 1: the car drives forward for as long.
        page.touch({1: one})
        time.sleep(0.1)
        check("a held key lights up",
              page.evaluate("document.querySelector('[data-key=\"1\"]').classList"
                            ".contains('held')"))
        time.sleep(0.2)
        page.touch({})
        time.sleep(0.8)
        subprocess.run(["/usr/bin/import", "-window", "root", os.path.join(work, "leg-1.png")],
                       check=True)

        # Two fingers at once on 8 and 9 (keys the car ignores): both down, then both up, one
        # after the other. Then ▼ and the joystick press: the car backs on until stopped. Back
        # towards the middle, not on towards the top edge 1 left it near: on a busy machine
        # the press can reach deskcar a second after ▼ (500 pixels at speed 3), and a car
        # driven off the pane cannot be seen circling below.
        page.touch({1: eight})
        page.touch({1: eight, 2: nine})
        page.touch({2: nine})
        page.touch({})
        time.sleep(0.2)
        page.touch({3: down})
        page.touch({})
        time.sleep(0.3)
        page.touch({4: joy})
        page.touch({})
        time.sleep(0.5)

        # Another device, held on its side: a browser of its own (a second tab would hide the
        # first, and a hidden page lets go of the keypad).
        with Browser() as other:
            second = other.open(address, width=844, height=390)
            check("a second device is told the keypad is in use",
                  second.wait_for("document.body.dataset.link === 'busy'"))
            check("on a phone on its side every key is in sight",
                  second.evaluate(EVERY_KEY_IN_SIGHT))
            second.screenshot(os.path.join(work, "page-in-use.png"))
        check("the first page still holds the keypad",
              page.evaluate("document.body.dataset.link") == "ready")

        # 1 and 2 held (the car drives round), and then the whole browser stops, sockets open,
        # as a phone does whose screen locked or whose network went: the car must stop soon.
        two = page.centre('[data-key="2"]')
        still = lamps(work)
        print(f"a car standing still: up to {still:.0f} pixels change between shots", flush=True)
        page.touch({5: one})
        page.touch({5: one, 6: two})
        time.sleep(1.5)
        check("held keys stay down while the page beats", moving(work, "held", still))
        browser.freeze()
        quiet = time.time()
        stopped = stop_time(work, quiet, 4.0, still)
        browser.thaw()
        page.touch({})
        with open(os.path.join(work, "quiet.txt"), "w") as f:
            f.write(f"quiet_epoch_ms {int(quiet * 1000)}\n")
            f.write(f"stopped_after_ms {-1 if stopped is None else int(stopped * 1000)}\n")
        print(f"the car stopped {stopped} s after the page went quiet", flush=True)
        check("the car stops within 1.5 s of the page going quiet",
              stopped is not None and stopped <= 1.5)
    return 1 if failures else 0


def shot(path):
    subprocess.run(["/usr/bin/import", "-window", "root", path], check=True)


def differing(a, b):
    """Pixels that differ between two screenshots."""
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"],
                         capture_output=True, text=True)
    return float(out.stderr.split()[0])


def lamps(work):
    """How many pixels change between shots of a car that stands still: its lamps blink.
    Twice the most seen, and some more, is still standing."""
    paths = [os.path.join(work, f"still-{i}.png") for i in range(5)]
    for path in paths:
        shot(path)
        time.sleep(0.1)
    return 2 * max(differing(paths[0], path) for path in paths[1:]) + 200


def moving(work, name, still):
    a, b = (os.path.join(work, f"{name}-{i}.png") for i in (0, 1))
    shot(a)
    time.sleep(0.15)
    shot(b)
    changed = differing(a, b)
    print(f"a car driving: {changed:.0f} pixels change between shots", flush=True)
    return changed > still


def stop_time(work, since, seconds, still):
    """Seconds from `since` to the first screenshot from which the screen no longer changes
    beyond the lamps, screenshots taken for `seconds`; None if it never settles. Each shot
    is timed when it began, so the figure errs on the late side by at most one shot (a shot
    takes about 0.1 s on an idle machine, a second on a loaded one): the last shot that still
    moved is printed as the lower bound."""
    shots = []
    while time.time() < since + seconds:
        path = os.path.join(work, f"quiet-{len(shots):02}.png")
        began = time.time()
        shot(path)
        shots.append((began, path))
    last = shots[-1][1]
    settled = None
    for began, path in reversed(shots[:-1]):
        changed = differing(path, last)
        print(f"  {began - since:5.2f} s: {changed:.0f} pixels from the last shot", flush=True)
        if changed > still:
            print(f"  still moving {began - since:.2f} s after", flush=True)
            break
        settled = began
    return None if settled is None else settled - since


if __name__ == "__main__":
    sys.exit(main())
