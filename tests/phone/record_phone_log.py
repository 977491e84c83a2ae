#!/usr/bin/env python3
'''Records what the virtual phone sends over its pseudo-terminal while it plays a script, read
the way deskcar reads it: the port polled every 10 ms, the handshake's three commands written at
2000, 2500 and 3500 ms after the start, as deskcar writes them. Each read that brought bytes
becomes one line of the log, "<ms since the start> <the bytes in hex>", so that a test can feed
the phone session the same pieces at the same times.

Usage: record_phone_log.py DESKCAR_PHONE SCRIPT LOG
  tests/phone/record_phone_log.py build/debug/tools/phone/deskcar-phone \
      tests/phone/recorded/drive.script tests/phone/recorded/drive.log
'''

import os
import select
import subprocess
import sys
import tempfile
import termios
import time
import tty

HANDSHAKE = [(2000, b'AT*EAM="Ruvelta"\r'),
             (2500, b'AT*EAID=1,2,"Bluetooth Car Speed=3",100\r'),
             (3500, b'AT+CMER=3,2,0,0,0\r')]
POLL_MS = 10


def main():
    phone, script, log = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as runtime:
        os.chmod(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        env.pop('DISPLAY', None)
        proc = subprocess.Popen([phone, '--port', 'COM1', '--script', script], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        link = os.path.join(runtime, 'deskcar', 'ports', 'COM1')
        deadline = time.monotonic() + 30
        while not os.path.exists(link):
            if time.monotonic() > deadline or proc.poll() is not None:
                sys.exit('the phone did not publish COM1')
            time.sleep(0.05)
        fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(fd, termios.TCSANOW)
        start = time.monotonic()
        pending = list(HANDSHAKE)
        lines = []
        while True:
            now_ms = int((time.monotonic() - start) * 1000)
            while pending and now_ms >= pending[0][0]:
                os.write(fd, pending.pop(0)[1])
            try:
                data = os.read(fd, 4096)
            except BlockingIOError:
                data = b''
            except OSError:
                break  # the phone quit: its side of the terminal is gone
            if data:
                lines.append(f'{now_ms} {data.hex()}')
            elif proc.poll() is not None:
                break
            select.select([], [], [], POLL_MS / 1000)
        os.close(fd)
        proc.wait(timeout=10)
    with open(log, 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
