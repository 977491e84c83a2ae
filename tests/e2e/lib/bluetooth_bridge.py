'''The virtual phone reached over Bluetooth, for end-to-end tests with the mock BlueZ.

Listens on a Unix socket for the phone's ends of the connections the mock BlueZ makes
(bluez_profiles.py sends each as an SCM_RIGHTS descriptor) and relays each, byte for byte, to
the virtual phone's pseudo-terminal, opened as deskcar would open it. The phone hanging up (its
terminal closed) closes the Bluetooth end: the link drops. deskcar closing its end leaves the
phone as it is, for the next connection.

Usage: bluetooth_bridge.py LISTEN_SOCKET PHONE_PORT_LINK
'''

import os
import select
import socket
import sys
import termios
import time
import tty


def open_phone(link):
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd, termios.TCSANOW)
    return fd


def relay(bt, phone):
    '''Until one side ends: True when the phone hung up.'''
    while True:
        ready, _, _ = select.select([bt, phone], [], [])
        if bt in ready:
            data = bt.recv(4096)
            if not data:
                return False
            os.write(phone, data)
        if phone in ready:
            try:
                data = os.read(phone, 4096)
            except OSError:
                data = b''
            if not data:
                return True
            bt.sendall(data)


def main():
    listen_path, phone_link = sys.argv[1], sys.argv[2]
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(listen_path)
    listener.listen(4)
    while True:
        carrier, _ = listener.accept()
        _, fds, _, _ = socket.recv_fds(carrier, 1, 1)
        carrier.close()
        print(f'connected {int(time.time() * 1000)}', flush=True)
        bt = socket.socket(fileno=fds[0])
        phone = open_phone(phone_link)
        hung_up = relay(bt, phone)
        os.close(phone)
        bt.close()
        print('phone hung up' if hung_up else 'deskcar closed the link', flush=True)


if __name__ == '__main__':
    main()
