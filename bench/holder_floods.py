#!/usr/bin/python3
"""Floods from a client that holds the keypad's secret, while the rightful page steers: on the
loopback address only, bounded in time.

    holder_floods.py ADDRESS PID (--line PORT_LINK | --frames FRAMES) [SECONDS [TRIES [SOCKETS [other|same]]]]

ADDRESS: the page's address, secret included. PID: the serving process, whose memory and CPU
are read from /proc. --line: the virtual phone's COMn link, opened here as deskcar would open
it, where a let-go is the "+CKEV: 1,0" and "+CKEV: 2,0" reports; --frames: phone_frames.py's
record of deskcar's window, where a press is the first frame that shows the car moving and a
let-go the first of frames that show it standing for 0.3 s (deskcar draws the car every drive
tick: a new area while it drives, the same one while it stands). SECONDS: how long each flood lasts
(default 40). TRIES: let-goes and page loads in each (default 10). SOCKETS: the flooding
sockets (default 8, over 4 processes). FLOOD_FROM: "other" (the flood from 127.0.0.2, another
device; default) or "same" (from 127.0.0.1, the page's own address).

The rightful page is the end-to-end tests' protocol client (tests/e2e/lib/keypad_client.py), not
a browser: it joins first and holds the keypad. Columns, each SECONDS long, one after the other:
  none           no flood: the baseline
  pongs          empty pongs nobody asked for
  pings unread   pings with 125-byte payloads, the socket never read (receive side 4 KiB)
  continuations  a text message begun, then empty continuation frames
Each flooding socket connects, answers its challenge with the secret's HMAC, and then writes
its frames as fast as the socket takes them, never reading; when it is dropped it connects
again at once. Each try: the page holds 1 and 2 for 1 s, beating every 250 ms and answering
pings, then goes quiet with its socket open; the let-go is timed from its last message to the
release (on the line, or on screen, where the resolution is one drive tick, 20 ms).
Then a fresh connection from the page's address loads the page (GET /, the whole HTML within
3 s), and the page answers the pings that came meanwhile. RSS and CPU of PID are sampled every
0.1 s. The flood's rate is what its sockets' writes took (most of it into the system's buffers,
thrown away when the server ends the connection) and the proofs it answered, a second.
"""
import math
import multiprocessing
import os
import socket
import sys
import threading
import time
import tty
from urllib.parse import urlparse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "lib"))
from keypad_client import (KeypadClient, challenge_in, proof_text, unb64u,  # noqa: E402
                           upgrade_request)

LET_GO_GOAL_S = 1.5
LOAD_LIMIT_S = 3.0
QUIET_WAIT_S = 4.0  # how long a quiet page waits for its let-go before it counts as missed
HOLD_S = 1.0
PROCESSES = 4


def arguments():
    args = sys.argv[1:]
    if len(args) < 4 or args[2] not in ("--line", "--frames"):
        sys.exit(__doc__)
    address, pid, kind, where = args[:4]
    rest = args[4:]
    return (address, int(pid), kind, where,
            float(rest[0]) if len(rest) > 0 else 40.0,
            int(rest[1]) if len(rest) > 1 else 10,
            int(rest[2]) if len(rest) > 2 else 8,
            rest[3] if len(rest) > 3 else "other")


ADDRESS, PID, KIND, WHERE, SECONDS, TRIES, SOCKETS, FLOOD_FROM = arguments()
URL = urlparse(ADDRESS)
HOST, PORT = URL.hostname, URL.port
assert HOST == "127.0.0.1", "loopback only"
AUTHORITY = f"{HOST}:{PORT}"
SECRET = unb64u(URL.fragment)
FLOOD_SOURCE = "127.0.0.1" if FLOOD_FROM == "same" else "127.0.0.2"


def rss_kb():
    with open(f"/proc/{PID}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_s():
    with open(f"/proc/{PID}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def masked(opcode, payload, fin=True):
    mask = os.urandom(4)
    head = bytes([(0x80 if fin else 0) | opcode, 0x80 | len(payload)]) + mask
    return head + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


# What each flood writes, over and over: about 64 KiB a write.
def flood_bytes(name):
    if name == "pongs":
        frame = masked(0xA, b"")
        return frame * (65536 // len(frame))
    if name == "pings unread":
        frame = masked(0x9, b"p" * 125)
        return frame * (65536 // len(frame))
    if name == "continuations":
        frame = masked(0x0, b"", fin=False)
        return frame * (65536 // len(frame))
    raise ValueError(name)


def flood_start(name):
    # The continuations need a message begun; the others start as they go on.
    return masked(0x1, b"", fin=False) if name == "continuations" else b""


def flooding_socket(name, stop_at, sent, connections):
    chunk, start = flood_bytes(name), flood_start(name)
    while time.time() < stop_at:
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.settimeout(1.0)
        written = 0
        try:
            s.bind((FLOOD_SOURCE, 0))
            s.connect((HOST, PORT))
            s.sendall(upgrade_request(AUTHORITY))
            data = b""
            while challenge_in(data) is None:
                piece = s.recv(4096)
                if not piece:
                    raise OSError("closed before the challenge")
                data += piece
            with connections.get_lock():
                connections.value += 1
            s.sendall(masked(0x1, proof_text(SECRET, challenge_in(data)).encode()) + start)
            while time.time() < stop_at:
                s.sendall(chunk)
                written += len(chunk)
        except (OSError, ValueError):
            pass
        finally:
            s.close()
            with sent.get_lock():
                sent.value += written


def flood_process(name, stop_at, count, sent, connections):
    threads = [threading.Thread(target=flooding_socket, args=(name, stop_at, sent, connections),
                                daemon=True) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


class Line:
    """The other side of the virtual phone's port; every byte with the time it was read."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.bytes = bytearray()
        self.stamps = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        os.write(self.fd, b"ATE0\rAT+CMER=3,2,0,0,0\r")
        self.find(b"OK\r\n\r\nOK\r\n", 0, time.time() + 5)

    def _read(self):
        while True:
            try:
                piece = os.read(self.fd, 4096)
            except OSError:
                return
            now = time.time()
            if not piece:
                return
            with self.lock:
                self.bytes += piece
                self.stamps += [now] * len(piece)

    def end(self):
        with self.lock:
            return len(self.bytes)

    def find(self, text, start, deadline):
        """When the last byte of `text`, at or after `start`, was read; None by `deadline`."""
        while time.time() < deadline:
            with self.lock:
                at = self.bytes.find(text, start)
                if at >= 0:
                    return self.stamps[at + len(text) - 1]
            time.sleep(0.001)
        return None


class Frames:
    """phone_frames.py's record, read as it grows. deskcar draws the car every drive tick: a
    car that drives draws a new area each time, one that stands the same area again."""

    STILL_S = 0.3  # standing frames for this long, and none between them that moved

    def __init__(self, path):
        self.file = open(path)
        self.partial = ""
        self.frames = []  # (time, area, whether the car moved since the frame before)

    def mark(self):
        self._read()
        del self.frames[:-1]

    def _read(self):
        lines = (self.partial + self.file.read()).split("\n")
        self.partial = lines.pop()
        for line in lines:
            parts = line.split()
            if len(parts) != 5:
                continue
            t, x, y, w, h = (int(p) for p in parts)
            # The car's areas only: the pane's own texts are far larger.
            if w >= 400 or h >= 400:
                continue
            area = (x, y, w, h)
            moved = not self.frames or self.frames[-1][1] != area
            self.frames.append((t / 1e6, area, moved))

    def pressed(self, since, deadline):
        """When the first frame after `since` showed the car moving; None by `deadline`."""
        while time.time() < deadline:
            self._read()
            for t, _, moved in self.frames:
                if t >= since and moved:
                    return t
            time.sleep(0.005)
        return None

    def released(self, since, deadline):
        """When the first frame after `since` showed the car standing, of frames that went on
        showing it standing for STILL_S; None by `deadline`. A loop too busy to draw shows
        nothing, not a car standing."""
        while time.time() < deadline:
            self._read()
            start = None
            for t, _, moved in self.frames:
                if t < since:
                    continue
                if moved:
                    start = None
                elif start is None:
                    start = t
                elif t - start >= self.STILL_S:
                    return start
            time.sleep(0.02)
        return None


class LineKeys:
    """The release and press reports of 1 and 2 on the virtual phone's line."""

    def __init__(self, line):
        self.line = line
        self.start = 0

    def mark(self):
        self.start = self.line.end()

    def pressed(self, since, deadline):
        return self.line.find(b"+CKEV: 1,1\r\n", self.start, deadline)

    def released(self, since, deadline):
        ones = self.line.find(b"+CKEV: 1,0\r\n", self.start, deadline)
        twos = self.line.find(b"+CKEV: 2,0\r\n", self.start, deadline)
        return max(ones, twos) if ones and twos else None


class Page:
    """The rightful page: holds the keypad, holds 1 and 2, goes quiet, comes back."""

    def __init__(self):
        self.client = None
        self.rejoins = 0
        self.join()

    def join(self):
        deadline = time.time() + 10
        while time.time() < deadline:
            client = KeypadClient(ADDRESS, timeout=3.0)
            try:
                if client.join():
                    self.client = client
                    return True
                client.close()
            except (OSError, RuntimeError, ConnectionError, ValueError):
                pass
            time.sleep(0.5)
        raise SystemExit("the rightful page could not join")

    def pump(self):
        try:
            self.client.pump()
            return True
        except (OSError, ConnectionError, ValueError):
            self.rejoins += 1
            self.join()
            return False

    def hold_then_quiet(self, watch):
        """Holds 1 and 2 for HOLD_S with the heartbeat, then goes quiet: the seconds from the
        press to its effect and from the last message to the release, each None when it did
        not come (a press that never came leaves no release to time)."""
        self.pump()
        watch.mark()
        try:
            pressed_at = time.time()
            self.client.key("1", True)
            self.client.key("2", True)
            end = pressed_at + HOLD_S
            while time.time() < end:
                time.sleep(0.25)
                self.client.pump()
                self.client.alive()
            quiet = time.time()
        except (OSError, ConnectionError, ValueError):
            self.rejoins += 1
            self.join()
            return None, None
        took = watch.pressed(pressed_at, quiet + QUIET_WAIT_S)
        if took is None:
            return None, None
        released = watch.released(quiet, quiet + QUIET_WAIT_S)
        return took - pressed_at, None if released is None else released - quiet


def load_page():
    """A fresh connection loads the page: the whole HTML within LOAD_LIMIT_S."""
    began = time.time()
    deadline = began + LOAD_LIMIT_S
    try:
        with socket.create_connection((HOST, PORT), LOAD_LIMIT_S) as s:
            s.sendall(f"GET / HTTP/1.1\r\nHost: {AUTHORITY}\r\nConnection: close\r\n\r\n".encode())
            data = b""
            while time.time() < deadline:
                s.settimeout(max(0.01, deadline - time.time()))
                piece = s.recv(65536)
                if not piece:
                    break
                data += piece
                if b"</html>" in data:
                    break
        if data.startswith(b"HTTP/1.1 200 ") and b"</html>" in data and time.time() <= deadline:
            return time.time() - began
    except OSError:
        pass
    return None


class Sampler:
    """The process's RSS and CPU, every 0.1 s, while a column runs."""

    def __init__(self):
        self.peak = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, rss_kb())
            time.sleep(0.1)

    def __enter__(self):
        self.rss_before, self.cpu_before, self.began = rss_kb(), cpu_s(), time.time()
        self.peak = self.rss_before
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.cpu_used, self.ended = cpu_s() - self.cpu_before, time.time()
        self.stop.set()
        self.thread.join()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def column(name, page, watch):
    stop_at = time.time() + SECONDS
    sent = multiprocessing.Value("q", 0)
    connections = multiprocessing.Value("q", 0)
    flooders = []
    if name != "none":
        share = [SOCKETS // PROCESSES + (1 if i < SOCKETS % PROCESSES else 0)
                 for i in range(PROCESSES)]
        flooders = [multiprocessing.Process(target=flood_process,
                                            args=(name, stop_at, n, sent, connections),
                                            daemon=True) for n in share if n]
    presses, let_goes, loads = [], [], []
    rejoins_before = page.rejoins
    with Sampler() as sample:
        for flooder in flooders:
            flooder.start()
        time.sleep(1.0)  # the flood under way
        spacing = (SECONDS - 1.0) / TRIES
        for i in range(TRIES):
            try_end = time.time() + spacing
            press, let_go = page.hold_then_quiet(watch)
            if press is not None:
                presses.append(press)
            if let_go is not None:
                let_goes.append(let_go)
            took = load_page()
            loads.append(took)
            if os.environ.get("HOLDER_FLOODS_VERBOSE"):
                print(f"    try {i + 1}: press {press}, let-go {let_go}, load {took}",
                      flush=True)
            page.pump()
            # The rest of the try's share of the column, the page answering pings meanwhile.
            while time.time() < try_end - 0.25:
                time.sleep(0.25)
                page.pump()
        for flooder in flooders:
            flooder.join(max(0.0, stop_at - time.time()) + 5)
            if flooder.is_alive():
                flooder.terminate()
        time.sleep(1.0)  # what the flood left settles
        page.pump()
    seconds = sample.ended - sample.began
    return {
        "name": name,
        "let_go": let_goes,
        "presses": presses,
        "loads_ok": sum(1 for took in loads if took is not None),
        "loads": len(loads),
        "load_most": max((took for took in loads if took is not None), default=None),
        "rss": (sample.rss_before, sample.peak, rss_kb()),
        "cpu": 100 * sample.cpu_used / seconds,
        "flood_mb_s": sent.value / 1e6 / SECONDS,
        "flood_conn_s": connections.value / SECONDS,
        "rejoins": page.rejoins - rejoins_before,
    }


def table(results):
    def fmt_ms(values, p):
        return f"{1000 * percentile(values, p):.0f} ms" if values else "-"

    rows = [
        ("flood written", lambda r: "-" if r["name"] == "none" else f"{r['flood_mb_s']:.1f} MB/s"),
        ("flood proofs answered", lambda r: "-" if r["name"] == "none"
         else f"{r['flood_conn_s']:.0f}/s"),
        ("press to effect p50", lambda r: fmt_ms(r["presses"], 50)),
        ("press to effect most", lambda r: fmt_ms(r["presses"], 100)),
        ("presses that took", lambda r: f"{len(r['presses'])}/{TRIES}"),
        ("let-go p50", lambda r: fmt_ms(r["let_go"], 50)),
        ("let-go most", lambda r: fmt_ms(r["let_go"], 100)),
        (f"let-goes <= {LET_GO_GOAL_S} s", lambda r: f"{sum(1 for v in r['let_go'] if v <= LET_GO_GOAL_S)}/{TRIES}"),
        (f"page loads <= {LOAD_LIMIT_S:.0f} s", lambda r: f"{r['loads_ok']}/{r['loads']}"),
        ("page load most", lambda r: "-" if r["load_most"] is None else f"{1000 * r['load_most']:.0f} ms"),
        ("rightful page dropped", lambda r: str(r["rejoins"])),
        ("RSS before", lambda r: f"{r['rss'][0] / 1024:.1f} MB"),
        ("RSS peak", lambda r: f"{r['rss'][1] / 1024:.1f} MB"),
        ("RSS after", lambda r: f"{r['rss'][2] / 1024:.1f} MB"),
        ("CPU", lambda r: f"{r['cpu']:.0f}%"),
    ]
    width = max(len(name) for name, _ in rows) + 2
    cells = 16
    print("".ljust(width) + "".join(r["name"].rjust(cells) for r in results))
    for name, cell in rows:
        print(name.ljust(width) + "".join(cell(r).rjust(cells) for r in results))


def main():
    watch = LineKeys(Line(WHERE)) if KIND == "--line" else Frames(WHERE)
    page = Page()
    print(f"the page at {AUTHORITY}; {SECONDS:.0f} s a column, {TRIES} tries, {SOCKETS} "
          f"flooding sockets from {FLOOD_SOURCE}; let-go: the "
          + ("release reports on the line" if KIND == "--line" else "car standing on screen")
          + ", from the page's last message", flush=True)
    results = []
    for name in ("none", "pongs", "pings unread", "continuations"):
        results.append(column(name, page, watch))
        print(f"  {name}: done", flush=True)
    table(results)
    goals = all(sum(1 for v in r["let_go"] if v <= LET_GO_GOAL_S) == TRIES
                and r["loads_ok"] >= math.ceil(0.9 * TRIES) for r in results)
    print(f"goals (every let-go <= {LET_GO_GOAL_S} s, page loads >= 9/10 within "
          f"{LOAD_LIMIT_S:.0f} s): {'met' if goals else 'NOT met'}")


if __name__ == "__main__":
    main()
