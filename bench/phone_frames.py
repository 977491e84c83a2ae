#!/usr/bin/python3
"""Prints a line for every area of a window that the X server sees drawn, as it happens:

    WALL_CLOCK_US X Y WIDTH HEIGHT

WALL_CLOCK_US is the wall clock (microseconds since 1970) when the X server's damage report
reached this program, to line the frames up with other programs' logs. The X server reports
each drawing request that changes the window (XDamage, raw rectangles), so a frame that a
program paints in one request gives one line, at the time its pixels changed in the server.

Usage: phone_frames.py WINDOW_ID    (DISPLAY names the server; runs until killed)
Only the standard library: Xlib and the damage extension through ctypes.
"""
import ctypes
import ctypes.util
import sys
import time

DAMAGE_REPORT_RAW_RECTANGLES = 0
DAMAGE_NOTIFY = 0


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("drawable", ctypes.c_ulong),
        ("damage", ctypes.c_ulong),
        ("level", ctypes.c_int),
        ("more", ctypes.c_int),
        ("timestamp", ctypes.c_ulong),
        ("area", XRectangle),
        ("geometry", XRectangle),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotifyEvent),
                ("pad", ctypes.c_long * 24)]


def library(name, fallback):
    return ctypes.CDLL(ctypes.util.find_library(name) or fallback)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: phone_frames.py WINDOW_ID")
    window = int(sys.argv[1], 0)
    x11 = library("X11", "libX11.so.6")
    damage = library("Xdamage", "libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("phone_frames: cannot open the display")
    event_base = ctypes.c_int()
    error_base = ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("phone_frames: the X server has no damage extension")
    damage.XDamageCreate(display, window, DAMAGE_REPORT_RAW_RECTANGLES)
    x11.XFlush(display)
    print("ready", flush=True)

    event = XEvent()
    notify = event_base.value + DAMAGE_NOTIFY
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        now_us = time.time_ns() // 1000
        if event.type == notify:
            a = event.damage.area
            print(now_us, a.x, a.y, a.width, a.height, flush=True)


if __name__ == "__main__":
    main()
