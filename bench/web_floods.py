#!/usr/bin/python3
"""The keypad server under two floods, on the loopback address only, bounded in count and time.

    web_floods.py ADDRESS PID [SECONDS] [TRIES] [FLOOD_FROM]

ADDRESS: the page's address, secret included. PID: the phone's process, whose memory and CPU
are read from /proc. SECONDS: how long the first flood runs (default 20; the second lasts as
long as the tries). TRIES: page loads and joins tried under the floods (default 10 each). FLOOD_FROM: "other" (the floods come from
127.0.0.2 and 127.0.0.3, another host's; default) or "same" (from 127.0.0.1, the page's own).

1. A controller with the secret floods pings and never reads, with an unsolicited pong now and
   then (stopped early should the phone pass 1 GB).
2. 16 sockets that reconnect the moment they are dropped and send nothing, and 1000 slow
   connections sending a byte of a head every 4 s; meanwhile the page is loaded and a new
   controller joins, TRIES times each, 0.5 s apart, each given 5 s. The 16 are plain loops
   of blocking sockets, spread over processes of their own so that neither they nor the page
   wait for one another's interpreter; their connect rate is printed beside that of the same
   16 loops in one thread, measured first, alone.
Prints the phone's RSS before and after each, its CPU time, and loads and joins out of TRIES.
"""
import asyncio
import multiprocessing
import os
import resource
import socket
import sys
import threading
import time
from urllib.parse import urlparse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "lib"))
from keypad_client import challenge_in, proof_text, unb64u, upgrade_request  # noqa: E402

address = sys.argv[1]
pid = int(sys.argv[2])
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
tries = int(sys.argv[4]) if len(sys.argv) > 4 else 10
flood_from = sys.argv[5] if len(sys.argv) > 5 else "other"
url = urlparse(address)
host, port = url.hostname, url.port
assert host == "127.0.0.1", "loopback only"
authority = f"{host}:{port}"
secret = unb64u(url.fragment)
RECONNECTORS, SLOW = 16, 1000
PROCESSES = 4  # the reconnecting sockets' processes
PLAIN_S = 3.0  # how long the plain loops are timed alone
MAX_RSS_KB = 1024 * 1024

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))


def rss_kb():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_s():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def mb(kb):
    return f"{kb / 1024:.1f} MB"


def frame(opcode, payload):
    mask = os.urandom(4)
    head = bytes([0x80 | opcode, 0x80 | len(payload)]) + mask
    return head + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def proof(challenge):
    """The answer to `challenge`, as the page makes it with the secret from the fragment."""
    return frame(0x1, proof_text(secret, challenge).encode())


def prove(s):
    data = b""
    while challenge_in(data) is None:
        chunk = s.recv(4096)
        if not chunk:
            raise OSError("closed before the challenge")
        data += chunk
    s.sendall(proof(challenge_in(data)))


def ping_flood():
    """Point 1: pings as fast as they go, never reading; reconnects when dropped."""
    stop = time.monotonic() + seconds
    drops = 0
    peak = rss_kb()
    pings = frame(0x9, b"p" * 125) * 99 + frame(0xA, b"unasked")
    done = threading.Event()

    def flood():
        nonlocal drops
        while not done.is_set() and drops < 1000:
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.settimeout(1)
            try:
                s.connect((host, port))
                s.sendall(upgrade_request(authority))
                prove(s)
                while not done.is_set():
                    s.sendall(pings)
            except OSError:
                drops += 1
            finally:
                s.close()

    thread = threading.Thread(target=flood, daemon=True)
    thread.start()
    while time.monotonic() < stop:
        peak = max(peak, rss_kb())
        if peak > MAX_RSS_KB:
            print("  stopped early: the phone passed 1 GB")
            break
        time.sleep(0.25)
    done.set()
    thread.join(5)
    return drops, peak


async def read_all(reader, limit_s):
    data = b""
    try:
        while True:
            chunk = await asyncio.wait_for(reader.read(65536), limit_s)
            if not chunk:
                return data
            data += chunk
    except (asyncio.TimeoutError, OSError):
        return data


def reconnecting(source, stop, counter):
    """One socket of the flood: connects, sends nothing, and reconnects the moment it is
    dropped, blocking on each step as a plain loop does."""
    while time.monotonic() < stop and counter.value < 1000000:
        s = socket.socket()
        try:
            s.bind((source, 0))
            s.settimeout(max(0.05, stop - time.monotonic()))
            s.connect((host, port))
            with counter.get_lock():
                counter.value += 1
            while s.recv(65536):
                pass
        except OSError:
            pass
        finally:
            s.close()


def threads_of(count, source, stop, counter):
    threads = [threading.Thread(target=reconnecting, args=(source, stop, counter), daemon=True)
               for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(max(0.0, stop - time.monotonic()) + 2)


def plain_rate():
    """Connections a second of the 16 plain blocking loops, in this one thread's process."""
    counter = multiprocessing.Value("q", 0)
    start = time.monotonic()
    threads_of(RECONNECTORS, "127.0.0.1", start + PLAIN_S, counter)
    return counter.value / (time.monotonic() - start)


async def slow(source, stop, counter):
    while time.monotonic() < stop and counter.value < 20000:
        counter.value += 1
        try:
            reader, writer = await asyncio.open_connection(host, port, local_addr=(source, 0))
        except OSError:
            await asyncio.sleep(0.5)
            continue
        try:
            for byte in b"GET / HTTP/1.1\r\n":
                writer.write(bytes([byte]))
                await writer.drain()
                # Until dropped or 4 s have passed, whichever comes first.
                if await read_all(reader, 4) or reader.at_eof() or time.monotonic() > stop:
                    break
        except OSError:
            pass
        writer.close()


async def load_page():
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection(host, port), 5)
        writer.write(f"GET / HTTP/1.1\r\nHost: {authority}\r\n\r\n".encode())
        data = await read_all(reader, 5)
        writer.close()
        return data.startswith(b"HTTP/1.1 200 ") and b"</html>" in data
    except (OSError, asyncio.TimeoutError):
        return False


async def join():
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection(host, port), 5)
        writer.write(upgrade_request(authority))
        data = b""
        deadline = time.monotonic() + 5
        proven = False
        while b"screen" not in data and time.monotonic() < deadline:
            chunk = await asyncio.wait_for(reader.read(4096), deadline - time.monotonic())
            if not chunk:
                break
            data += chunk
            if not proven and challenge_in(data) is not None:
                writer.write(proof(challenge_in(data)))
                proven = True
        ok = data.startswith(b"HTTP/1.1 101 ") and b'screen' in data
        writer.write(frame(0x8, b"\x03\xe8"))
        await writer.drain()
        await read_all(reader, 1)
        writer.close()
        return ok
    except (OSError, asyncio.TimeoutError):
        return False


def slow_ones(source, stop, counter):
    async def all_of_them():
        tasks = []
        for _ in range(SLOW):
            tasks.append(asyncio.create_task(slow(source, stop, counter)))
            await asyncio.sleep(0.001)
        await asyncio.gather(*tasks, return_exceptions=True)
    asyncio.run(all_of_them())


async def floods():
    # The tries take at most 11 s each; the floods last until they are done.
    stop = time.monotonic() + 2 + tries * 11
    sources = ("127.0.0.1", "127.0.0.1") if flood_from == "same" else ("127.0.0.2", "127.0.0.3")
    reconnects = multiprocessing.Value("q", 0)
    share = RECONNECTORS // PROCESSES
    flooders = [multiprocessing.Process(target=threads_of, args=(share, sources[0], stop, reconnects),
                                        daemon=True) for _ in range(PROCESSES)]
    slow_counter = multiprocessing.Value("q", 0)
    flooders.append(multiprocessing.Process(target=slow_ones, args=(sources[1], stop, slow_counter),
                                            daemon=True))
    for flooder in flooders:
        flooder.start()
    await asyncio.sleep(2)  # the floods settle in
    began, before = time.monotonic(), reconnects.value
    loads = joins = 0
    for _ in range(tries):
        loads += await load_page()
        await asyncio.sleep(0.5)
        joins += await join()
        await asyncio.sleep(0.5)
    rate = (reconnects.value - before) / (time.monotonic() - began)
    peak = rss_kb()
    for flooder in flooders:
        flooder.terminate()
        flooder.join(5)
    return loads, joins, reconnects.value, slow_counter.value, peak, rate


def main():
    print(f"the phone at {authority}, floods of {seconds:.0f} s, {tries} tries, "
          f"floods from {'the page' + chr(39) + 's own address' if flood_from == 'same' else 'other addresses'}")
    rss0, cpu0, t0 = rss_kb(), cpu_s(), time.monotonic()
    drops, peak = ping_flood()
    time.sleep(1)
    rss1, cpu1, t1 = rss_kb(), cpu_s(), time.monotonic()
    print(f"1. ping flood, never reading: RSS {mb(rss0)} before, {mb(peak)} at most, "
          f"{mb(rss1)} after ({rss1 / max(rss0, 1):.2f}x); dropped {drops} times; "
          f"CPU {cpu1 - cpu0:.1f} s in {t1 - t0:.1f} s ({100 * (cpu1 - cpu0) / (t1 - t0):.0f}%)")
    plain = plain_rate()
    time.sleep(1.5)  # the plain loops' last connections are closed as silent
    rss1, cpu1, t1 = rss_kb(), cpu_s(), time.monotonic()
    loads, joins, reconnects, slows, peak, rate = asyncio.run(floods())
    time.sleep(1)
    rss2, cpu2, t2 = rss_kb(), cpu_s(), time.monotonic()
    print(f"   {RECONNECTORS} plain blocking loops alone, one process: {plain:.0f} connections/s")
    print(f"2. {RECONNECTORS} reconnecting sockets ({reconnects} connections, {rate:.0f}/s while "
          f"the page was tried: {rate / max(plain, 1):.2f}x the plain loops) and {SLOW} slow "
          f"ones ({slows} connections): page loads {loads}/{tries}, joins {joins}/{tries}; "
          f"RSS {mb(rss1)} before, {mb(peak)} at most, {mb(rss2)} after; "
          f"CPU {cpu2 - cpu1:.1f} s in {t2 - t1:.1f} s ({100 * (cpu2 - cpu1) / (t2 - t1):.0f}%)")


if __name__ == "__main__":
    main()
