#!/usr/bin/python3
"""A misbehaving phone for deskcar, on a pseudo-terminal published as COM1, with the figures.

    link_stress.py soak SECONDS DESKCAR_PID
    link_stress.py flood MIB DESKCAR_PID FRAMES_FILE
    link_stress.py stall SECONDS DESKCAR_PID FRAMES_FILE

The phone answers every command line with OK, as a phone does, and waits for the handshake's
last command ("AT+CMER=") before it starts.

soak: for SECONDS, random key reports (every key deskcar knows and some it does not, presses
and releases, whole or cut into pieces), malformed reports and random garbage, at random
intervals of 5 to 120 ms. Every 10 s it samples deskcar's resident memory (VmRSS); it prints
the growth from the first sample after a 30 s warm-up to the last, deskcar's CPU time over the
run in percent of one core, whether deskcar is still running and still holds the port.

flood: holds 1 and 2 (the car drives in a circle, so it stays on the pane), then writes MIB
MiB of garbage as fast as the line takes it, and counts the frames that phone_frames.py saw in
FRAMES_FILE before and during the flood. Then, during a second flood, it clicks "Exit"
(xdotool) and reports how long deskcar took to end.

stall: holds 1 and 2, then stops reading and taps # (a speed command from deskcar each time;
2 pressed again after it, so the car keeps circling on the pane) every 20 ms, for at most SECONDS: deskcar's commands fill the line and then fail. It reports
the frames a second (over the stall, and over its last 5 s, when the line is full) and the
longest gap between frames, and how long after the phone stopped reading deskcar gave the link
up.

The publishing: $XDG_RUNTIME_DIR/deskcar/ports/COM1, a link to the pseudo-terminal; the
caller makes $XDG_RUNTIME_DIR and removes it.
"""
import os
import random
import select
import subprocess
import sys
import time
import tty

KEYS = ["1", "4", "2", "3", "<", ">", "v", "*", "0", "#", ":J", "\x1b\x14", "5", "9"]


def publish():
    ports = os.path.join(os.environ["XDG_RUNTIME_DIR"], "deskcar", "ports")
    os.makedirs(ports, mode=0o700, exist_ok=True)
    os.chmod(os.path.dirname(ports), 0o700)
    master, slave = os.openpty()
    tty.setraw(slave)
    link = os.path.join(ports, "COM1")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    os.close(slave)
    os.set_blocking(master, False)
    return master


class Phone:
    def __init__(self, master):
        self.fd = master
        self.line = b""

    def answer(self):
        """Reads what deskcar sent; OK to each command line. The commands seen, in order."""
        commands = []
        while True:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                # Nothing queued, or no one has the port open (yet, or any more).
                return commands
            if not data:
                return commands
            self.line += data
            while b"\r" in self.line:
                command, self.line = self.line.split(b"\r", 1)
                commands.append(command)
                self.write(b"\r\nOK\r\n")

    def write(self, data, deadline=None):
        """Writes all of `data`, reading (and answering) while the line is full."""
        while data:
            try:
                n = os.write(self.fd, data)
                data = data[n:]
            except BlockingIOError:
                self.answer()
                if deadline is not None and time.monotonic() > deadline:
                    return False
                select.select([], [self.fd], [], 0.01)
            except OSError:
                return False
        return True

    def wait_for(self, prefix, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for command in self.answer():
                if command.startswith(prefix):
                    return True
            select.select([self.fd], [], [], 0.05)
        return False

    @property
    def hung_up(self):
        return not self.holds_line()

    def holds_line(self):
        """The other side still has the port open (a closed one reads as hung up)."""
        poller = select.poll()
        poller.register(self.fd, select.POLLHUP)
        return not any(event & select.POLLHUP for _, event in poller.poll(0))


def report(key, pressed):
    return ("\r\n+CKEV: %s,%d\r\n" % (key, 1 if pressed else 0)).encode("latin-1")


def garbage(rng, size):
    data = bytearray(rng.getrandbits(8) for _ in range(size))
    # Lines that look like reports but are not: no press field, trailing bytes, a bad digit.
    for junk in (b"\r\n+CKEV: 1\r\n", b"+CKEV: 4,0 x1\r\n", b"+CKEV: 12,1\r\n", b"+CKEV: 3,7\n"):
        if rng.random() < 0.3:
            at = rng.randrange(len(data) + 1)
            data[at:at] = junk
    return bytes(data)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def soak(phone, seconds, pid):
    rng = random.Random(10)
    start = time.monotonic()
    cpu_start = cpu_seconds(pid)
    samples = []
    next_sample = start
    counts = {"reports": 0, "garbage_bytes": 0, "pieces": 0}
    held = set()
    while time.monotonic() - start < seconds and alive(pid) and not phone.hung_up:
        now = time.monotonic()
        if now >= next_sample:
            samples.append((now - start, rss_kib(pid)))
            next_sample += 10
        choice = rng.random()
        if choice < 0.6:
            key = rng.choice(KEYS)
            # Mostly the other half of what is held, so that keys go down and up.
            pressed = key not in held if rng.random() < 0.8 else rng.random() < 0.5
            (held.add if pressed else held.discard)(key)
            data = report(key, pressed)
            counts["reports"] += 1
            if rng.random() < 0.3:
                cut = rng.randrange(1, len(data))
                phone.write(data[:cut])
                time.sleep(rng.uniform(0, 0.03))
                data = data[cut:]
                counts["pieces"] += 1
        else:
            data = garbage(rng, rng.randrange(1, 400))
            counts["garbage_bytes"] += len(data)
        phone.write(data, deadline=time.monotonic() + 1)
        phone.answer()
        time.sleep(rng.uniform(0.005, 0.12))
    elapsed = time.monotonic() - start
    running = alive(pid)
    cpu = (cpu_seconds(pid) - cpu_start) / elapsed * 100 if running else float("nan")
    if running:
        samples.append((elapsed, rss_kib(pid)))
    warm = [kib for at, kib in samples if at >= 30] or [kib for _, kib in samples]
    print("soak %.0f s: %d key reports (%d sent in two pieces), %d bytes of garbage"
          % (elapsed, counts["reports"], counts["pieces"], counts["garbage_bytes"]))
    print("  deskcar running at the end: %s; still holds the port: %s"
          % ("yes" if running else "NO (crashed or ended)",
             "yes" if phone.holds_line() else "NO"))
    print("  RSS after 30 s warm-up %d KiB, at the end %d KiB: growth %+d KiB (goal <= 1024)"
          % (warm[0], warm[-1], warm[-1] - warm[0]))
    print("  RSS samples (s: KiB): " + ", ".join("%.0f: %d" % s for s in samples))
    print("  CPU %.1f %% of one core over the soak" % cpu)


def frames_between(path, start_us, end_us):
    count = 0
    with open(path) as frames:
        for line in frames:
            parts = line.split()
            if len(parts) == 5 and start_us <= int(parts[0]) < end_us:
                count += 1
    return count


def flood(phone, mib, pid, frames_path):
    rng = random.Random(11)
    phone.write(report("1", True) + report("2", True))
    time.sleep(2)
    before_start = time.time()
    time.sleep(2)
    flood_start = time.time()
    flood_deadline = time.monotonic() + 60
    total = mib * 1024 * 1024
    block = garbage(rng, 64 * 1024)
    sent = 0
    while sent < total and not phone.hung_up:
        phone.write(block[: min(len(block), total - sent)], deadline=flood_deadline)
        sent += min(len(block), total - sent)
    flood_end = time.time()
    time.sleep(0.5)
    seconds = flood_end - flood_start
    before = frames_between(frames_path, int(before_start * 1e6), int(flood_start * 1e6)) / 2
    during = frames_between(frames_path, int(flood_start * 1e6), int(flood_end * 1e6)) / seconds
    print("flood of %d MiB of garbage while driving (1 and 2 held), written in %.2f s"
          % (mib, seconds))
    print("  frames: %.1f a second before the flood, %.1f a second during it (%.0f %%)"
          % (before, during, during / before * 100 if before else float("nan")))
    print("  deskcar still holds the port after it: %s"
          % ("yes" if phone.holds_line() and alive(pid) else "NO"))

    # "Exit" in the middle of a second flood.
    sent = 0
    clicked = None
    ended = None
    while sent < total and ended is None:
        if phone.hung_up:
            if not alive(pid):
                ended = time.monotonic()
            phone.answer()
            time.sleep(0.001)
            continue
        phone.write(block, deadline=time.monotonic() + 0.05)
        sent += len(block)
        if clicked is None and sent >= total // 4:
            subprocess.run(["xdotool", "mousemove", "36", "20"], check=True)
            clicked = time.monotonic()
            subprocess.run(["xdotool", "click", "--delay", "0", "1"], check=True)
        if clicked is not None and not alive(pid):
            ended = time.monotonic()
    while ended is None and clicked is not None and time.monotonic() - clicked < 10:
        if not alive(pid):
            ended = time.monotonic()
        time.sleep(0.001)
    if ended is None:
        print("  \"Exit\" during a flood: deskcar did NOT end within 10 s")
    else:
        print("  \"Exit\" during a flood: deskcar ended %.0f ms after the click (goal <= 1000)"
              % ((ended - clicked) * 1000))


def stall(phone, seconds, pid, frames_path):
    phone.write(report("1", True) + report("2", True))
    time.sleep(2)
    start = (time.monotonic(), time.time())
    cut = None
    taps = 0
    while time.monotonic() - start[0] < seconds:
        if phone.hung_up:
            cut = time.monotonic()
            break
        try:
            # A release ends the turn, so 2 goes down again: the car keeps to its circle.
            os.write(phone.fd, report("#", True) + report("#", False) + report("2", True))
            taps += 1
        except OSError:
            pass
        time.sleep(0.02)
    end = time.monotonic() if cut is None else cut
    frames = []
    with open(frames_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 5:
                at = int(parts[0]) / 1e6 - start[1]
                if 0 <= at < end - start[0]:
                    frames.append(at)
    gaps = [b - a for a, b in zip(frames, frames[1:])]
    tail = [at for at in frames if at >= end - start[0] - 5]
    print("stall: the phone stopped reading and tapped # every 20 ms (%d taps): deskcar's "
          "speed commands filled the line, then failed" % taps)
    print("  frames: %.1f a second over the stall, %.1f in its last 5 s; longest gap between "
          "frames %.0f ms" % (len(frames) / (end - start[0]), len(tail) / 5,
                              max(gaps) * 1000 if gaps else float("nan")))
    longest = sorted(zip(gaps, frames), reverse=True)[:3]
    print("  longest gaps: " + ", ".join("%.0f ms at +%.1f s" % (gap * 1000, at)
                                         for gap, at in longest))
    if cut is None:
        print("  deskcar did NOT give the link up within %.0f s" % seconds)
    else:
        print("  deskcar gave the link up %.1f s after the phone stopped reading"
              % (cut - start[0]))


def main():
    mode = sys.argv[1]
    pid = int(sys.argv[3])
    phone = Phone(publish())
    print("ready", flush=True)
    if not phone.wait_for(b"AT+CMER=", 60):
        print("no handshake from deskcar")
        sys.exit(1)
    time.sleep(0.3)
    if mode == "soak":
        soak(phone, float(sys.argv[2]), pid)
    elif mode == "stall":
        stall(phone, float(sys.argv[2]), pid, sys.argv[4])
    else:
        flood(phone, int(sys.argv[2]), pid, sys.argv[4])


if __name__ == "__main__":
    main()
