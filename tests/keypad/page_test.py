#!/usr/bin/python3
"""The keypad page in headless chromium against a stand-in phone on the loopback address,
which checks every proof and MAC with Python's own hmac module: the page and the C++ side
(whose known answers come from the same module) speak the same protocol.

    page_test.py PAGE_PROBE OPENCC

PAGE_PROBE prints the page and its policy as the programs serve them; OPENCC is the converter
the build made the page's Simplified Chinese texts with. Prints "ok: ..." or
"FAIL: ..." for each check, then "N passed, N failed"; exits 1 when one failed, 77 without
chromium.
"""
import base64
import hashlib
import hmac
import json
import os
import queue
import re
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


# What the page shows, by the key of its texts, as its reader sees it: the screen, the pad's
# labels, the title, and the language it tells the font.
SHOWN = """JSON.stringify((() => {
    const text = (selector) => document.querySelector(selector).textContent;
    const label = (key) =>
        document.querySelector(`#nav [data-key="${key}"]`).getAttribute("aria-label");
    return {title: document.title, line: text("#line"), menu: text("#menu"),
            dialog: text("#dialog"), reporting: text("#reporting"), link: text("#link"),
            retry: text("#retry"), joy: text('#nav [data-key="joy"]'),
            labels: ["up", "down", "left", "right", "joy"].map(label),
            lang: document.documentElement.lang};
})())"""


def shown(texts, link, connected, lang):
    """What SHOWN gives for `texts`: `link` the footer's state, `connected` a sealed screen with
    neither menu nor dialog that says the port is open and keys are reported."""
    return {"title": texts["title"],
            "line": "\u25cf " + texts["connected"] if connected else "\u25cb " + texts["waiting"],
            "menu": "\u2630 " + texts["noMenu"], "dialog": texts["noDialog"],
            "reporting": texts["reported" if connected else "notReported"], "link": texts[link],
            "retry": texts["retry"], "joy": texts["joy"],
            "labels": [texts[k] for k in ("up", "down", "left", "right", "joy")], "lang": lang}


def breach(entry):
    """Whether a browser's log entry tells of a breach of the page's policy."""
    return "Content Security Policy" in entry.get("text", "")


def converted(opencc, lines):
    """`lines` through OpenCC's t2s, one by one."""
    out = subprocess.run([opencc, "-c", "t2s.json"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    return out.split("\n")[:len(lines)]


def languages(html, policy, opencc):
    """The page in each reader's language, chosen by the language the browser tells it."""
    blocks = {name.decode(): json.loads(body) for name, body in re.findall(
        rb'<script id="texts-(zh-Han[st])" type="application/json">(.*?)</script>', html, re.S)}
    check("the page holds a Traditional and a Simplified block of texts, with the same keys",
          set(blocks) == {"zh-Hant", "zh-Hans"}
          and set(blocks["zh-Hant"]) == set(blocks["zh-Hans"]))
    traditional, simplified = blocks.get("zh-Hant", {}), blocks.get("zh-Hans", {})
    keys = sorted(traditional)
    made = converted(opencc, [traditional[k] for k in keys])
    again = converted(opencc, [simplified.get(k, "") for k in keys])
    wrong = [k for k, m, a in zip(keys, made, again) if simplified.get(k) != m or a != m]
    check("the Simplified texts are the Traditional ones through t2s, no Traditional character "
          f"left (wrong: {wrong})",
          not wrong and any(m != traditional[k] for k, m in zip(keys, made)))

    phone = Phone(html, policy)
    english = None
    # (the browser's language, the block it should read or None for English, the lang it tells)
    for lang, block, tag in [("en-US", None, "en"), ("zh-TW", "zh-Hant", "zh-Hant"),
                             ("zh-HK", "zh-Hant", "zh-Hant"), ("zh-CN", "zh-Hans", "zh-Hans"),
                             ("zh-SG", "zh-Hans", "zh-Hans"), ("de-DE", None, "en")]:
        with Browser(lang=lang) as browser:
            bare = browser.open(f"http://{phone.authority}/", log=True)
            bare.wait_for("document.body.dataset.link === 'refused'")
            texts = json.loads(bare.evaluate("JSON.stringify(texts)"))
            if english is None:
                english = texts
                used = set(re.findall(r"\btexts\.(\w+)", html.decode()))
                check("every text the script shows is in English and in both blocks",
                      used and used <= set(english) and set(english) == set(traditional))
            expected = english if block is None else dict(english, **blocks.get(block, {}))
            check(f"{lang}: the page reads {block or 'English'}",
                  texts == expected and (block is None or all(
                      texts[k] != english[k] for k in english)))
            check(f"{lang}: and shows it, without a keypad code",
                  json.loads(bare.evaluate(SHOWN)) == shown(texts, "noCode", False, tag))
            violations = [e for e in bare.logged() if breach(e)]
            check(f"{lang}: with no breach of its policy ({violations})", not violations)
            bare.close()

            key = secrets.token_bytes(16)
            page = browser.open(f"http://{phone.authority}/#{b64u(key)}", log=True)
            session = Session(phone.connections.get(timeout=20), key)
            session.connection.send(session.seal(json.dumps(
                {"screen": {"connected": True, "dialog": "", "menu": "", "port": "COM9",
                            "reporting": True}})))
            check(f"{lang}: and on a sealed screen",
                  page.wait_for("document.body.dataset.link === 'ready'")
                  and json.loads(page.evaluate(SHOWN)) == shown(texts, "ready", True, tag))
            if block and os.environ.get("PAGE_SCREENSHOTS"):
                page.screenshot(os.path.join(os.environ["PAGE_SCREENSHOTS"], f"keypad-{lang}.png"))
            if lang == "en-US":
                # The policy's breaches are seen at all: a script it does not name is one.
                page.evaluate("(() => { const s = document.createElement('script');"
                              " s.textContent = 'window.injected = true';"
                              " document.body.append(s); })()")
                check("where a script the policy does not name is logged as a breach",
                      any(breach(e) for e in page.logged()))
            page.close()


def main():
    if not os.access(CHROMIUM, os.X_OK):
        print("skipped: no chromium", flush=True)
        return 77
    probe = sys.argv[1]
    html = subprocess.run([probe, "html"], check=True, capture_output=True).stdout
    policy = subprocess.run([probe, "policy", "AUTHORITY"], check=True, capture_output=True,
                            text=True).stdout.strip()
    port_text = "document.getElementById('port').textContent"
    with Browser(lang="en-US") as browser:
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
    languages(html, policy, sys.argv[2])
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
