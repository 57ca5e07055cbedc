"""The demo project drawn in a small window under Xvfb (SDL's dummy audio driver): screenshots of the
window show the scene background off the grid and the icons of entities that stay put where the view
puts them; the run then ends by itself after its frame count with status 0 and the remembered state
written. A benchmark run of the demo ends by itself with its report, leaving the remembered state
alone; one whose audio cannot open gives up with status 1.

usage: scene_window_test.py <kelvane executable>   (DISPLAY must name an X server)
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

KELVANE = os.path.abspath(sys.argv.pop(1))
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
DEMO = os.path.join(SOURCE, "examples", "demo.kelvane")
WIDTH, HEIGHT = 960, 540
FRAMES = 60
BACKGROUND = (51, 51, 51)


def main_window(pid):
    """The visible window of the process, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def screenshot(window):
    """The window's pixels as (width, height, RGB bytes), or None when it cannot be grabbed."""
    png = subprocess.run(["import", "-window", window, "png:-"], capture_output=True)
    if png.returncode != 0 or not png.stdout:
        return None
    size = subprocess.run(["identify", "-format", "%w %h", "png:-"], input=png.stdout, capture_output=True)
    raw = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png.stdout, capture_output=True)
    w, h = (int(v) for v in size.stdout.split())
    return w, h, raw.stdout


def pixel(shot, x, y):
    w, _, raw = shot
    i = (y * w + x) * 3
    return tuple(raw[i:i + 3])


def screen_position(scene, view):
    """Where the view transform puts a scene point in the window."""
    scale = view["scale"]
    return (round(WIDTH / 2 + (scene[0] + view["pan"]["x"]) * scale),
            round(HEIGHT / 2 + (scene[1] + view["pan"]["y"]) * scale))


def icon_drawn_at(shot, x, y):
    """Some pixel within 5 of (x, y) stands clearly out of the background (the icon's disc or glyph)."""
    return any(max(abs(a - b) for a, b in zip(pixel(shot, x + dx, y + dy), BACKGROUND)) > 60
               for dx in range(-5, 6) for dy in range(-5, 6))


class SceneWindow(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.resources = os.path.join(self.tmp.name, "resources")
        with open(os.path.join(DEMO, "project.json")) as f:
            project = json.load(f)
        self.view = project["view"]
        # Manipulators keep their place (the transporters move the generators); those in the window.
        self.fixed = [screen_position((m["position"]["x"], m["position"]["y"]), self.view)
                      for m in project["manipulators"]]
        self.fixed = [(x, y) for x, y in self.fixed if 8 <= x < WIDTH - 8 and 8 <= y < HEIGHT - 8]

    def tearDown(self):
        self.tmp.cleanup()

    def test_demo_scene_is_drawn_and_the_counted_run_ends(self):
        self.assertGreaterEqual(len(self.fixed), 3)
        process = subprocess.Popen(
            [KELVANE, "--resource-path", self.resources, "--project", DEMO, f"--window-size={WIDTH}x{HEIGHT}",
             "--fps", "10", "--quit-after-frames", str(FRAMES)],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy"))
        try:
            # Screenshots until the splash has faded and the scene shows; the run is long enough for that.
            shown = None
            deadline = time.monotonic() + 240
            while shown is None and process.poll() is None and time.monotonic() < deadline:
                window = main_window(process.pid)
                shot = screenshot(window) if window else None
                if shot and shot[0] == WIDTH and shot[1] == HEIGHT and all(icon_drawn_at(shot, x, y)
                                                                          for x, y in self.fixed):
                    shown = shot
                time.sleep(0.3)
            output, _ = process.communicate(timeout=240)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        self.assertIsNotNone(shown, "no screenshot showed the demo's fixed icons:\n" + output[-3000:])
        # Off the grid (step 32 from the window centre) and away from every entity and ring.
        self.assertEqual(pixel(shown, 10, HEIGHT - 10), BACKGROUND)
        self.assertEqual(process.returncode, 0, output[-3000:])
        self.assertIn(f"rendered {FRAMES} frames, quitting ( `--quit-after-frames` )", output)
        self.assertIn("scene canvas: 960x540 @ density 1", output)
        self.assertTrue(os.path.isfile(os.path.join(self.resources, "app-state.json")))


def run_program(args, resources, audio_driver="dummy"):
    """Runs the program to its end; its status and its output (standard error merged)."""
    done = subprocess.run([KELVANE, "--resource-path", resources, f"--window-size={WIDTH}x{HEIGHT}"] + args,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120,
                          env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER=audio_driver))
    return done.returncode, done.stdout


def gl_renderer():
    """The renderer string glxinfo reports for this display."""
    info = subprocess.run(["glxinfo", "-B"], capture_output=True, text=True).stdout
    return next(line.split(":", 1)[1].strip() for line in info.splitlines() if "OpenGL renderer string" in line)


class BenchmarkRun(unittest.TestCase):
    # The remembered state asks for OSC and MIDI clock: a benchmark run must use neither.
    STATE = '{"osc": true, "osc_port": 9, "midi_clock_out": true, "midi_port": "kelvane-test", "show_info": false}'

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.resources = os.path.join(self.tmp.name, "resources")
        os.makedirs(self.resources)
        self.state_file = os.path.join(self.resources, "app-state.json")
        with open(self.state_file, "w") as f:
            f.write(self.STATE)
        self.report = os.path.join(self.tmp.name, "b.json")

    def tearDown(self):
        self.tmp.cleanup()

    def assert_state_untouched(self):
        with open(self.state_file) as f:
            self.assertEqual(f.read(), self.STATE)

    def test_measured_run_ends_with_its_report(self):
        # Two seconds: the first frames of a debug build under Xvfb can take most of a second.
        status, output = run_program(["--benchmark", DEMO, "--seconds", "2", "--report", self.report],
                                     self.resources)
        self.assertEqual(status, 0, output[-3000:])
        with open(self.report) as f:
            report = json.load(f)
        self.assertEqual(report["mode"], "benchmark")
        self.assertEqual(len(report["frames"]), 9)
        self.assertGreater(report["frames"]["draw"]["count"], 0)
        self.assertEqual(report["machine"]["gpu"], gl_renderer())
        self.assertEqual(report["allocations"]["audio_thread"], 0)
        for unwanted in ("splash", "MIDI clock", "OSC"):
            self.assertNotIn(unwanted, output)
        self.assert_state_untouched()

    def test_audio_that_cannot_open_ends_the_run_with_one(self):
        started = time.monotonic()
        status, output = run_program(["--benchmark", DEMO, "--seconds", "1", "--report", self.report],
                                     self.resources, audio_driver="kelvane-no-such-driver")
        self.assertEqual(status, 1, output[-3000:])
        self.assertIn("'benchmark' :: audio did not start within 5 s. exiting.", output)
        self.assertGreater(time.monotonic() - started, 5)
        self.assertFalse(os.path.exists(self.report))
        self.assert_state_untouched()


if __name__ == "__main__":
    unittest.main()
