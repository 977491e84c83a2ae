#!/usr/bin/python3
"""The keypad page's side of its wire protocol, for the end-to-end tests: a WebSocket to /keys,
the proof of the secret (HMAC-SHA256 of the connection's challenge) and sealed messages, written
from the protocol, not from the page's script, so that the two check each other.

    client = KeypadClient("http://127.0.0.1:PORT/#SECRET")
    client.join()                      # the proof; True once the keypad is this client's
    client.key("1", True); client.alive(); client.key("1", False)
"""
import base64
import hashlib
import hmac
import json
import os
import socket
import struct
import time
import urllib.parse


def b64u(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64u(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def upgrade_request(authority, user_agent=None):
    """The WebSocket upgrade to /keys, as a browser on the page's own origin sends it."""
    key = base64.b64encode(os.urandom(16)).decode()
    agent = f"User-Agent: {user_agent}\r\n" if user_agent else ""
    return (f"GET /keys HTTP/1.1\r\nHost: {authority}\r\nUpgrade: websocket\r\n"
            f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
            f"Origin: http://{authority}\r\n{agent}\r\n").encode()


def challenge_in(data):
    """The challenge that follows the upgrade's answer in `data`, once it is all there."""
    if b"\r\n\r\n" not in data:
        return None
    at = data.index(b"\r\n\r\n") + 4
    if len(data) < at + 2 or len(data) < at + 2 + data[at + 1]:
        return None
    return json.loads(data[at + 2:at + 2 + data[at + 1]])["challenge"]


def proof_text(secret, challenge):
    """The page's first message: the connection's challenge signed with the secret."""
    mac = hmac.new(secret, ("deskcar-keypad proof\n" + challenge).encode(), hashlib.sha256)
    return json.dumps({"proof": b64u(mac.digest())})


class KeypadClient:
    def __init__(self, address, timeout=10.0):
        url = urllib.parse.urlsplit(address)
        self.host, self.port = url.hostname, url.port
        self.authority = url.netloc
        self.key_bytes = unb64u(url.fragment)
        self.timeout = timeout
        self.sock = None
        self.buffer = b""
        self.challenge = ""
        self.sent = 0
        self.screens = []

    def get(self, path="/"):
        """A plain request: the status code and the body."""
        with socket.create_connection((self.host, self.port), self.timeout) as s:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: {self.authority}\r\nConnection: close\r\n\r\n"
                      .encode())
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
        head, _, body = answer.partition(b"\r\n\r\n")
        return int(head.split(b" ")[1]), body

    def connect(self, user_agent="Mozilla/5.0 (Linux; Android 14) keypad_client"):
        self.sock = socket.create_connection((self.host, self.port), self.timeout)
        self.sock.sendall(upgrade_request(self.authority, user_agent))
        while b"\r\n\r\n" not in self.buffer:
            self._fill()
        head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 101"):
            raise RuntimeError(head.decode(errors="replace"))
        self.challenge = json.loads(self.text())["challenge"]

    def join(self):
        """Connects and proves the secret. True when the keypad is this client's (no in-use
        message comes within a moment)."""
        self.connect()
        self._send(proof_text(self.key_bytes, self.challenge))
        self.sock.settimeout(0.5)
        try:
            inner = self.open(self.text())
            if inner is not None and json.loads(inner).get("in_use"):
                return False
            if inner is not None:
                self.screens.append(inner)
        except (socket.timeout, TimeoutError):
            pass
        finally:
            self.sock.settimeout(self.timeout)
        return True

    def key(self, name, down):
        self.seal(json.dumps({"key": name, "down": down}, separators=(",", ":")))

    def alive(self):
        self.seal('{"alive":true}')

    def seal(self, inner):
        self.sent += 1
        text = ("deskcar-keypad page\n" + self.challenge + "\n" + str(self.sent) + "\n" + inner)
        mac = hmac.new(self.key_bytes, text.encode(), hashlib.sha256).digest()
        self._send(json.dumps({"n": self.sent, "msg": inner, "mac": b64u(mac)}))

    def open(self, message):
        """A sealed message from deskcar: its inner text when its MAC holds, else None."""
        outer = json.loads(message)
        text = ("deskcar-keypad phone\n" + self.challenge + "\n" + str(outer["n"]) + "\n" +
                outer["msg"])
        mac = hmac.new(self.key_bytes, text.encode(), hashlib.sha256).digest()
        return outer["msg"] if hmac.compare_digest(b64u(mac), outer["mac"]) else None

    def hold(self, name, seconds):
        """Holds a key for `seconds`, with the heartbeat a page sends, answering pings."""
        self.key(name, True)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.25)
            self.pump()
            self.alive()
        self.key(name, False)

    def pump(self):
        """Answers what deskcar has sent meanwhile (pings), without waiting."""
        self.sock.setblocking(False)
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise ConnectionError("closed by deskcar")
                self.buffer += chunk
        except (BlockingIOError, socket.timeout):
            pass
        finally:
            self.sock.setblocking(True)
            self.sock.settimeout(self.timeout)
        while self._frame_ready():
            opcode, payload = self._frame()
            if opcode == 0x9:
                self._send(payload, 0xA)
            elif opcode == 0x1:
                self.screens.append(self.open(payload.decode()))

    def close(self):
        """Closes, whether or not deskcar has let go of this client already (one silent for
        6 s is let go)."""
        try:
            self._send(struct.pack("!H", 1000), 0x8)
        except OSError:
            pass
        self.sock.close()

    def close_code(self, seconds):
        """The code of the close frame deskcar sends within SECONDS, answering its pings
        meanwhile; None when the connection ends without one."""
        self.sock.settimeout(seconds)
        try:
            while True:
                opcode, payload = self._frame()
                if opcode == 0x9:
                    self._send(payload, 0xA)
                elif opcode == 0x8:
                    return struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None
        except (ConnectionError, OSError):
            return None

    def text(self):
        while True:
            opcode, payload = self._frame()
            if opcode == 0x9:
                self._send(payload, 0xA)
                continue
            if opcode == 0x8:
                raise ConnectionError("closed")
            return payload.decode()

    def _send(self, payload, opcode=0x1):
        data = payload.encode() if isinstance(payload, str) else payload
        mask = os.urandom(4)
        head = bytes([0x80 | opcode])
        if len(data) < 126:
            head += bytes([0x80 | len(data)])
        else:
            head += bytes([0x80 | 126]) + struct.pack("!H", len(data))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed by deskcar")
        self.buffer += chunk

    def _frame_ready(self):
        if len(self.buffer) < 2:
            return False
        length = self.buffer[1] & 0x7F
        need = 2 + (2 if length == 126 else 8 if length == 127 else 0)
        if len(self.buffer) < need:
            return False
        if length == 126:
            length = struct.unpack("!H", self.buffer[2:4])[0]
        elif length == 127:
            length = struct.unpack("!Q", self.buffer[2:10])[0]
        return len(self.buffer) >= need + length

    def _frame(self):
        while not self._frame_ready():
            self._fill()
        opcode = self.buffer[0] & 0x0F
        length = self.buffer[1] & 0x7F
        at = 2
        if length == 126:
            length, at = struct.unpack("!H", self.buffer[2:4])[0], 4
        elif length == 127:
            length, at = struct.unpack("!Q", self.buffer[2:10])[0], 10
        payload, self.buffer = self.buffer[at:at + length], self.buffer[at + length:]
        return opcode, payload
