#!/usr/bin/env python3
"""Start-up time of the Korvantel program: the time from starting the process until its main
window ("Korvantel ..." title) is mapped on a private virtual X server, with a fresh profile
(empty home, configuration and data folders) for every run. Prints each run and the median.

Usage: startup-time.py [--runs N] [--cpu CORE] [PROGRAM ...]   (default build/release/bin/Korvantel)
  Several programs are run interleaved (A B A B ...) so that they see the same machine load.
  --cpu pins the program (taskset) to one core; pick the least busy one.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
TIMEOUT_S = 60.0


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


def load_xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def start_xvfb():
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    return server, ":" + number.decode().strip()


def window_name(x, display, window):
    name = ctypes.c_char_p()
    if not x.XFetchName(display, window, ctypes.byref(name)) or not name.value:
        return ""
    text = name.value.decode("utf-8", "replace")
    x.XFree(name)
    return text


def one_run(x, display_name, program, cpu):
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open " + display_name)
    x.XSelectInput(display, x.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x.XSync(display, 0)
    home = tempfile.mkdtemp(prefix="korvantel-start-")
    env = dict(os.environ, DISPLAY=display_name, HOME=home, XDG_CONFIG_HOME=home + "/config",
               XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache", KORVANTEL_DATA_DIR=home + "/korvantel")
    env.pop("WAYLAND_DISPLAY", None)
    command = ([ "taskset", "-c", str(cpu)] if cpu is not None else []) + [program]
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    elapsed = None
    event = XEvent()
    fd = x.XConnectionNumber(display)
    try:
        while elapsed is None:
            while x.XPending(display):
                x.XNextEvent(display, ctypes.byref(event))
                if event.type == MAP_NOTIFY and window_name(x, display, event.xmap.window).startswith("Korvantel"):
                    elapsed = time.monotonic() - started
                    break
            if elapsed is not None:
                break
            left = TIMEOUT_S - (time.monotonic() - started)
            if left <= 0:
                raise RuntimeError("no main window within %.0f s" % TIMEOUT_S)
            if process.poll() is not None:
                raise RuntimeError("the program ended with %d before its window" % process.returncode)
            select.select([fd], [], [], min(left, 0.5))
    finally:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=TIMEOUT_S)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        x.XCloseDisplay(display)
        shutil.rmtree(home, ignore_errors=True)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="*", default=["build/release/bin/Korvantel"])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None)
    args = parser.parse_args()

    x = load_xlib()
    server, display_name = start_xvfb()
    times = {program: [] for program in args.programs}
    try:
        for run in range(args.runs):
            for program in args.programs:
                seconds = one_run(x, display_name, program, args.cpu)
                times[program].append(seconds)
                print("%s run %d: %.3f s" % (program, run + 1, seconds), flush=True)
    finally:
        server.terminate()
        server.wait()
    for program, values in times.items():
        print("%s: median %.3f s (min %.3f, max %.3f, %d runs)" % (program, statistics.median(values), min(values), max(values),
                                                                   len(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
