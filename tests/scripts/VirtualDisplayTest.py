#!/usr/bin/env python3
"""The display of the test command's window tests: without DISPLAY, a command runs on a virtual
X server of its own that never resets while clients come and go and ends with the command; with
DISPLAY, the command runs on that display. Usage: VirtualDisplayTest.py <virtual-display.sh>"""
import os
import subprocess
import unittest

SCRIPT = None

# Run as the command: one client leaves a new atom on the server and disconnects, the only one
# then connected. A server that resets as its last client leaves forgets every atom (or drops
# the next connection); a second client must still find it. A client without the cookie is
# turned away. Prints what it saw; exits 5 to show that the command's status comes back.
CLIENT = r"""
import ctypes, ctypes.util, os, sys
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
name = b"KORVANTEL_VIRTUAL_DISPLAY_MARK"
print("display", os.environ.get("DISPLAY", ""))
for client in ("first", "second"):
    display = x.XOpenDisplay(None)
    if not display:
        print(client, "client: no connection")
        sys.exit(1)
    atom = x.XInternAtom(display, name, client == "second")
    print(client, "client: atom", "found" if atom else "missing")
    x.XSync(display, 0)
    x.XCloseDisplay(display)
os.environ["XAUTHORITY"] = "/dev/null"
stranger = x.XOpenDisplay(None)
print("without the cookie:", "connected" if stranger else "turned away")
sys.exit(5)
"""


def run(command, **env):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY")}
    environment.update(env)
    return subprocess.run(["bash", SCRIPT] + command, capture_output=True, text=True, env=environment,
                          timeout=300)


class VirtualDisplay(unittest.TestCase):
    def test_without_a_display_the_command_gets_a_server_that_never_resets_and_ends_with_it(self):
        result = run(["python3", "-c", CLIENT])
        output = result.stdout + result.stderr
        self.assertEqual(result.returncode, 5, output)
        lines = result.stdout.splitlines()
        self.assertRegex(lines[0], r"^display :\d+$", output)
        self.assertEqual(lines[1:], ["first client: atom found", "second client: atom found",
                                     "without the cookie: turned away"], output)
        number = lines[0].split(":")[1]
        # Stopped before the command returns: the server's lock and socket are gone.
        self.assertFalse(os.path.exists(f"/tmp/.X{number}-lock"), output)
        self.assertFalse(os.path.exists(f"/tmp/.X11-unix/X{number}"), output)

    def test_with_a_display_the_command_runs_on_it(self):
        result = run(["sh", "-c", 'echo "$DISPLAY"; exit 3'], DISPLAY=":stand-in")
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stdout, ":stand-in\n")

    def test_without_a_command_it_says_how_to_use_it(self):
        result = run([])
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage: virtual-display.sh <command>", result.stderr)


if __name__ == "__main__":
    import sys
    SCRIPT = sys.argv.pop(1)
    unittest.main()
