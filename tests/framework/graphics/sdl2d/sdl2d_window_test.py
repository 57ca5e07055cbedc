"""The SDL 2D example sketch on Xvfb, from outside: its report lines, what the window shows (import), a resize by
xdotool reaching the sketch's width and height, and a close request from the window manager's side ending the
program cleanly (under AddressSanitizer too)."""
import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import numpy

SKETCH = sys.argv.pop(1)
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
HEADER = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} OSTREL\.(CONSOLE|WARNING|ERROR  ) : ")
ENV = dict(os.environ, NO_COLOR="1", SDL_VIDEO_DRIVER="x11")
BLUE, RED, WHITE, YELLOW, GREEN = (0, 0, 255), (255, 0, 0), (255, 255, 255), (255, 220, 0), (0, 160, 0)


def report_value(lines, label):
    prefix = label.ljust(39) + " : "
    found = [line[len(prefix):] for line in lines if line.startswith(prefix)]
    return found[0] if found else None


def window_id(pid):
    # Other window tests may share the X server: only this sketch's own window counts.
    found = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", "^Kelvane$"], capture_output=True,
                           text=True, env=ENV)
    return int(found.stdout.split()[0])


def request_close(window):
    """Sends WM_DELETE_WINDOW, as a window manager does when the window's close button is pressed."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def screenshot(window, folder):
    """The window's pixels as rows of RGB."""
    shot = os.path.join(folder, "window.ppm")
    subprocess.run(["import", "-window", str(window), "-depth", "8", shot], check=True, env=ENV)
    with open(shot, "rb") as f:
        data = f.read()
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    w, h = int(match.group(1)), int(match.group(2))
    return numpy.frombuffer(data[match.end():], numpy.uint8).reshape(h, w, 3)


class Sdl2dWindow(unittest.TestCase):
    def start(self):
        # The X server may refuse a client for a moment while the suite runs in parallel: start again.
        for attempt in range(4):
            process = subprocess.Popen([SKETCH], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
            lines = []
            for line in process.stdout:
                lines.append(HEADER.sub("", line.rstrip("\n"), count=1))
                if lines[-1] == "drawn":
                    return process, lines
            _, err = process.communicate(timeout=60)
            if "couldn't initialize platform backend" not in err or attempt == 3:
                raise AssertionError(err)
            time.sleep(0.5 * (attempt + 1))

    def wait_for(self, process, lines, text):
        for line in process.stdout:
            lines.append(line.rstrip("\n"))
            if lines[-1] == text:
                return
        raise AssertionError(f"no {text!r} in {lines}")

    def test_report_picture_resize_and_close(self):
        def attempt():
            process, lines = self.start()
            try:
                self.assertIsNotNone(report_value(lines, "renderer name"))
                self.assertRegex(report_value(lines, "renderer property"), r"^\d+$")
                self.assertEqual(report_value(lines, "render output size"), "400 x 300 px")
                self.assertEqual(report_value(lines, "renderer"), "PGraphicsSDL2D")
                self.assertEqual(report_value(lines, "render to offscreen"), "false")
                self.assertEqual(report_value(lines, "framebuffer size"), "400 x 300 px")
                self.assertEqual(report_value(lines, "graphics size"), "400 x 300 px")
                self.assertEqual(report_value(lines, "pixel_density"), "1")

                window = window_id(process.pid)
                with tempfile.TemporaryDirectory() as folder:
                    pixels = screenshot(window, folder)
                self.assertEqual(pixels.shape, (300, 400, 3))
                probes = {(200, 100): BLUE, (11, 11): RED, (35, 35): RED, (58, 58): RED, (8, 8): BLUE, (62, 62): BLUE,
                          (200, 150): WHITE, (200, 147): BLUE, (200, 153): BLUE, (285, 205): YELLOW, (330, 230): GREEN,
                          (390, 290): BLUE}
                for (x, y), colour in probes.items():
                    self.assertEqual(tuple(int(c) for c in pixels[y, x]), colour, f"at {(x, y)}")

                subprocess.run(["xdotool", "windowsize", str(window), "800", "600"], check=True, env=ENV)
                self.wait_for(process, lines, "size 800 x 600")

                request_close(window)
                _, err = process.communicate(timeout=60)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.communicate()
            return process.returncode, err

        # A whole run, made again while its leak check's tracer crashed at the exit (no finding).
        status, err = leak_tracer.again_while_the_tracer_crashed(attempt, lambda result: result[1])
        self.assertEqual(status, 0, err)
        self.assertNotIn("ERROR", err)


if __name__ == "__main__":
    unittest.main()
