#!/usr/bin/python3
"""The keypad page in headless chromium against a stand-in phone on the loopback address,
which checks every proof and MAC with Python's own hmac module: the page and the C++ side
(whose known answers come from the same module) speak the same protocol.

    page_test.py PAGE_PROBE

PAGE_PROBE prints the page and its policy as the programs serve them. Prints "ok: ..." or
"FAIL: ..." for each check, then "N passed, N failed"; exits 1 when one failed, 77 without
chromium.
"""
import base64
import hashlib
import hmac
import json
import os
import queue
import secrets
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "lib"))
from browser import CHROMIUM, Browser  # noqa: E402

PROOF, PAGE, PHONE = b"deskcar-keypad proof\n", b"deskcar-keypad page\n", b"deskcar-keypad phone\n"
GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
passed = failed = 0


def check(what, ok):
    global passed, failed
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    passed, failed = passed + bool(ok), failed + (not ok)


def b64u(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def mac(key, text):
    return b64u(hmac.new(key, text, hashlib.sha256).digest())


class Connection:
    """One WebSocket connection of the stand-in phone: frames in, frames out, blocking."""

    def __init__(self, sock, rest):
        self.sock, self.buffer = sock, rest

    def _take(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def receive(self):
        """The next text message's text, or None when the page closed."""
        while True:
            first, second = self._take(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._take(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._take(8))[0]
            mask = self._take(4)
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(self._take(length)))
            opcode = first & 0x0F
            if opcode == 8:
                return None
            if opcode == 1:
                return payload.decode()

    def send(self, text, opcode=1):
        data = text.encode() if isinstance(text, str) else text
        head = bytes([0x80 | opcode])
        if len(data) < 126:
            head += bytes([len(data)])
        else:
            head += bytes([126]) + struct.pack(">H", len(data))
        self.sock.sendall(head + data)

    def close(self, code):
        self.send(struct.pack(">H", code), opcode=8)
        self.sock.close()


class Phone:
    """Serves the page at / and takes WebSockets at /keys, as the real servers do; each
    connection is handed to the test through `connections`."""

    def __init__(self, html, policy):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.authority = "127.0.0.1:%d" % self.listener.getsockname()[1]
        self.html, self.policy = html, policy.replace("AUTHORITY", self.authority)
        self.connections = queue.Queue()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            sock, _ = self.listener.accept()
            threading.Thread(target=self._serve, args=(sock,), daemon=True).start()

    def _serve(self, sock):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = sock.recv(4096)
            if not chunk:
                return sock.close()
            head += chunk
        head, rest = head.split(b"\r\n\r\n", 1)
        lines = head.decode().split("\r\n")
        fields = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:])}
        target = lines[0].split()[1]
        if target == "/":
            body = self.html
            sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         b"Content-Security-Policy: " + self.policy.encode() + b"\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            return sock.close()
        if target == "/keys" and fields.get("origin") == "http://" + self.authority:
            accept = base64.b64encode(hashlib.sha1(fields["sec-websocket-key"].encode() + GUID)
                                      .digest())
            sock.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                         b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
            sock.settimeout(20)
            return self.connections.put(Connection(sock, rest))
        sock.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        sock.close()


class Session:
    """The phone's side of one proven connection, checked with Python's hmac."""

    def __init__(self, connection, key):
        self.connection, self.key = connection, key
        self.challenge = b64u(secrets.token_bytes(32))
        self.sent = 0
        self.received = 0
        connection.send(json.dumps({"challenge": self.challenge}))
        self.proof = connection.receive()

    def proven(self):
        expected = mac(self.key, PROOF + self.challenge.encode())
        return self.proof == json.dumps({"proof": expected}, separators=(",", ":"))

    def seal(self, inner, n=None, key=None):
        n = self.sent + 1 if n is None else n
        self.sent = max(self.sent, n)
        tag = mac(key or self.key, PHONE + f"{self.challenge}\n{n}\n{inner}".encode())
        return json.dumps({"n": n, "msg": inner, "mac": tag})

    def open(self):
        """The next message from the page: (inner text, whether its MAC and N were right)."""
        outer = json.loads(self.connection.receive())
        if set(outer) != {"n", "msg", "mac"}:
            return None, False
        expected = mac(self.key, PAGE + f"{self.challenge}\n{outer['n']}\n{outer['msg']}".encode())
        right = outer["n"] == self.received + 1 and hmac.compare_digest(outer["mac"], expected)
        self.received = outer["n"]
        return outer["msg"], right


def screen(port):
    return json.dumps({"screen": {"connected": True, "dialog": "Speed=3 \u00e9", "menu": "Car",
                                  "port": port, "reporting": True}}, separators=(",", ":"))


def main():
    if not os.access(CHROMIUM, os.X_OK):
        print("skipped: no chromium", flush=True)
        return 77
    probe = sys.argv[1]
    html = subprocess.run([probe, "html"], check=True, capture_output=True).stdout
    policy = subprocess.run([probe, "policy", "AUTHORITY"], check=True, capture_output=True,
                            text=True).stdout.strip()
    port_text = "document.getElementById('port').textContent"
    # The browser first: it hands its pipes to chromium as descriptors 3 and 4.
    with Browser() as browser:
        phone = Phone(html, policy)
        key = secrets.token_bytes(16)
        page = browser.open(f"http://{phone.authority}/#{b64u(key)}")
        session = Session(phone.connections.get(timeout=20), key)
        check("the page answers the challenge with the right proof", session.proven())
        check("the policy admits the page's own script and style by their hashes alone, and no "
              "connection but its WebSocket",
              "'unsafe-inline'" not in phone.policy and "script-src 'sha256-" in phone.policy
              and f"connect-src ws://{phone.authority}/keys;" in phone.policy)
        page.evaluate("(() => { const s = document.createElement('script');"
                      " s.textContent = 'window.injected = true'; document.body.append(s); })()")
        check("and the browser holds to it: an inline script it does not name does not run",
              page.evaluate("window.injected === undefined"))
        check("the secret has left the address bar",
              page.wait_for("location.hash === '' && location.href.endsWith('/')"))
        connection = session.connection
        connection.send(session.seal(screen("COM9")))
        check("the page opens a sealed screen: the keypad is ready",
              page.wait_for(f"document.body.dataset.link === 'ready' && {port_text} === 'COM9'"))
        # Forged, replayed, skipped and unsealed messages are ignored; the next right one shows.
        connection.send(session.seal(screen("FORGED"), n=2, key=secrets.token_bytes(16)))
        connection.send(session.seal(screen("REPLAYED"), n=1))
        connection.send(session.seal(screen("SKIPPED"), n=3))
        connection.send(screen("UNSEALED"))
        session.sent = 1
        connection.send(session.seal(screen("COM7")))
        check("only the next message sealed with the secret is believed",
              page.wait_for(f"{port_text} === 'COM7'")
              and not page.evaluate(f"['FORGED','REPLAYED','SKIPPED','UNSEALED']"
                                    f".includes({port_text})"))

        x, y = page.centre('[data-key="1"]')
        page.touch({1: (x, y)})
        press = session.open()
        page.touch({})
        release = session.open()
        check("a touch on 1 goes out sealed, its MAC and counter right",
              press == ('{"key":"1","down":true}', True))
        check("and its release after it", release == ('{"key":"1","down":false}', True))
        page.touch({1: (x, y)})
        messages = [session.open() for _ in range(3)]
        page.touch({})
        check("a held key's heartbeats are sealed in order",
              messages[0] == ('{"key":"1","down":true}', True)
              and all(m == ('{"alive":true}', True) for m in messages[1:]))

        # A reload makes a new connection with a new challenge; the secret is still there.
        page.evaluate("location.reload()")
        browser.wait_event("Page.loadEventFired", page.session)
        again = Session(phone.connections.get(timeout=20), key)
        check("after a reload the page proves itself again, to a new challenge", again.proven())
        again.connection.send(again.seal(screen("COM5")))
        check("and opens what is sealed for it",
              page.wait_for(f"document.body.dataset.link === 'ready' && {port_text} === 'COM5'"))
        page.close()

        # An address with another secret: its proof fails and the phone closes with 1008.
        other = browser.open(f"http://{phone.authority}/#{b64u(secrets.token_bytes(16))}")
        wrong = Session(phone.connections.get(timeout=20), key)
        check("a page with another secret gives a proof that fails", not wrong.proven())
        wrong.connection.close(1008)
        check("and says to scan the code again",
              other.wait_for("document.body.dataset.link === 'refused'"
                             " && document.getElementById('link').textContent"
                             ".includes('scan again')"))
        other.close()
        bare = browser.open(f"http://{phone.authority}/")
        check("an address without a secret does not connect at all",
              bare.wait_for("document.body.dataset.link === 'refused'")
              and phone.connections.empty())
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
