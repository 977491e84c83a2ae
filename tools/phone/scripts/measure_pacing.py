#!/usr/bin/env python3
"""Measures how deskcar-phone's key reports reach the other side of its port.

Usage: measure_pacing.py PATH/TO/deskcar-phone [REPORTS]

Runs the phone twice in script mode, paced and with --burst, in a private runtime directory,
opens its port as deskcar does, and reports, side by side, how long each report takes from
its first byte to its last and in how many reads it arrives, against the report's line time
at 9600 baud.
"""
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time
import tty

REPORT = 14  # "\r\n+CKEV: 1,1\r\n"


def measure(exe, runtime, burst, reports):
    script = os.path.join(runtime, "measure.txt")
    with open(script, "w") as f:
        f.write("expect AT+CMER=3,2\n")
        for _ in range(reports // 2):
            f.write("wait 50\npress 1\nwait 50\nrelease 1\n")
        f.write("quit\n")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    args = [exe, "--port", "COM12", "--script", script] + (["--burst"] if burst else [])
    phone = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL)
    link = os.path.join(runtime, "deskcar", "ports", "COM12")
    while not os.path.islink(link):
        time.sleep(0.01)
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    os.write(fd, b"ATE0\rAT+CMER=3,2,0,0,0\r")
    pending = b"ATE0\r\r\nOK\r\n\r\nOK\r\n"
    spans, reads = [], []
    buffer, first, count = b"", None, 0
    while len(spans) < reports:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            break
        data = os.read(fd, 256)
        now = time.monotonic()
        if pending:
            taken = min(len(pending), len(data))
            pending, data = pending[taken:], data[taken:]
            if not data:
                continue
        if first is None:
            first, count = now, 0
        count += 1
        buffer += data
        while len(buffer) >= REPORT:
            buffer = buffer[REPORT:]
            spans.append((now - first) * 1000)
            reads.append(count)
            first, count = (now, 0) if buffer else (None, 0)
    os.close(fd)
    phone.wait()
    spans.sort()
    return spans, reads


def main():
    exe = os.path.abspath(sys.argv[1])
    reports = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    line_ms = REPORT * 10 * 1000 / 9600
    print(f"{'output':<6} {'reports':>7} {'p50 ms':>7} {'p99 ms':>7} {'max ms':>7} "
          f"{'reads p50':>9} {'line time ms':>12}")
    for burst in (False, True):
        with tempfile.TemporaryDirectory() as runtime:
            spans, reads = measure(exe, runtime, burst, reports)
        p99 = spans[max(0, int(len(spans) * 0.99) - 1)]
        print(f"{'burst' if burst else 'paced':<6} {len(spans):>7} {statistics.median(spans):>7.1f} "
              f"{p99:>7.1f} {spans[-1]:>7.1f} {statistics.median(reads):>9} {line_ms:>12.1f}")


if __name__ == "__main__":
    main()
