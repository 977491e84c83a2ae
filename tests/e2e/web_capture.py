#!/usr/bin/python3
"""What a sniffer on the network gets from a whole keypad session, read from a capture of it.

    web_capture.py drive ADDRESS          plays a session in headless chromium: the page
                                          proves itself, holds 1 and 2, lets go, closes
    web_capture.py check ADDRESS PCAP     the capture holds the session and not the secret
                                          (in any spelling); its WebSocket's frames, sent
                                          again on a new connection, are refused (1008)

Prints "ok: ..." or "FAIL: ..." for each check; exits 1 when one failed.
"""
import base64
import os
import socket
import struct
import sys
import time
from urllib.parse import urlparse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))

failures = 0


def check(what, ok):
    global failures
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    failures += 0 if ok else 1


def drive(address):
    from browser import Browser
    with Browser() as browser:
        page = browser.open(address)
        check("the page holds the keypad", page.wait_for("document.body.dataset.link === 'ready'"))
        one, two = page.centre('[data-key="1"]'), page.centre('[data-key="2"]')
        page.touch({1: one})
        page.touch({1: one, 2: two})
        time.sleep(0.6)  # heartbeats too
        page.touch({})
        time.sleep(0.3)
        page.close()


def tcp_flows(path):
    """The TCP payloads of a capture (Ethernet or Linux cooked framing, IPv4), as bytes per
    (source port, destination port), in sequence order."""
    with open(path, "rb") as f:
        data = f.read()
    magic, = struct.unpack("<I", data[:4])
    endian = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
    link, = struct.unpack(endian + "I", data[20:24])
    link_header = {1: 14, 113: 16}[link]
    segments = {}
    at = 24
    while at + 16 <= len(data):
        _, _, length, _ = struct.unpack(endian + "IIII", data[at:at + 16])
        packet = data[at + 16:at + 16 + length]
        at += 16 + length
        ip = packet[link_header:]
        if len(ip) < 20 or ip[0] >> 4 != 4 or ip[9] != 6:
            continue
        total = struct.unpack(">H", ip[2:4])[0]
        tcp = ip[(ip[0] & 0x0F) * 4:total]
        source, destination, sequence = struct.unpack(">HHI", tcp[:8])
        payload = tcp[(tcp[12] >> 4) * 4:]
        if payload:
            segments.setdefault((source, destination), {})[sequence] = payload
    return {flow: b"".join(parts[s] for s in sorted(parts)) for flow, parts in segments.items()}


def frames_of(data):
    """The frames in `data` as (opcode, payload), unmasked where the sender masked them: a
    mask hides nothing from whoever reads the frame, since its key travels with it."""
    frames, at = [], 0
    while at + 2 <= len(data):
        opcode, masked, length = data[at] & 0x0F, data[at + 1] & 0x80, data[at + 1] & 0x7F
        at += 2
        if length == 126:
            length, = struct.unpack(">H", data[at:at + 2])
            at += 2
        mask = data[at:at + 4] if masked else bytes(4)
        at += 4 if masked else 0
        frames.append((opcode, bytes(b ^ mask[i % 4] for i, b in enumerate(data[at:at + length]))))
        at += length
    return frames


def check_capture(address, path):
    url = urlparse(address)
    text = url.fragment
    raw = base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))
    flows = tcp_flows(path)
    # The capture's WebSocket: the flow to the server that starts with its handshake.
    socket_flows = [(flow, data) for flow, data in flows.items()
                    if data.startswith(b"GET /keys ") and flow[1] == url.port]
    check("the capture holds the page's WebSocket", len(socket_flows) == 1)
    if not socket_flows:
        return
    (client_port, _), sent = socket_flows[0]
    head, frames = sent.split(b"\r\n\r\n", 1)
    from_page = [p for _, p in frames_of(frames)]
    from_phone = [p for _, p in frames_of(flows[(url.port, client_port)].split(b"\r\n\r\n", 1)[1])]
    check("the capture holds the session: the page, the challenge, the proof, sealed keys",
          any(b"<title>deskcar phone</title>" in data for data in flows.values())
          and b'"challenge"' in from_phone[0] and from_page[0].startswith(b'{"proof":')
          and any(b'"mac"' in p and b'\\"key\\":\\"2\\"' in p for p in from_page))
    everything = b"".join(flows.values()) + b"".join(from_page)
    spellings = {"base64url": text.encode(), "raw": raw, "base64": base64.b64encode(raw).rstrip(b"="),
                 "hex": raw.hex().encode(), "HEX": raw.hex().upper().encode()}
    for name, spelling in spellings.items():
        check(f"neither the capture nor its unmasked frames hold the secret ({name})",
              spelling not in everything)

    # A sniffer sends the page's bytes again, as they were, on a connection of its own.
    replay = socket.create_connection((url.hostname, url.port), timeout=10)
    replay.sendall(head + b"\r\n\r\n")
    answer = b""
    while b"\r\n\r\n" not in answer or b"challenge" not in answer:
        chunk = replay.recv(4096)
        if not chunk:
            break
        answer += chunk
    replay.sendall(frames)
    replay.settimeout(10)
    try:
        while True:
            chunk = replay.recv(65536)
            if not chunk:
                break
            answer += chunk
    except OSError:
        pass
    replay.close()
    got = frames_of(answer.split(b"\r\n\r\n", 1)[1]) if b"\r\n\r\n" in answer else []
    check("the replay is given a challenge of its own", bool(got) and got[0][1] != from_phone[0]
          and b"challenge" in got[0][1])
    check("and is closed with 1008 and told nothing else",
          [o for o, _ in got] == [1, 8] and got[1][1][:2] == b"\x03\xf0")


def main():
    if sys.argv[1] == "drive":
        drive(sys.argv[2])
    else:
        check_capture(sys.argv[2], sys.argv[3])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
