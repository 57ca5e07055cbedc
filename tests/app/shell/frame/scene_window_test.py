"""The demo project drawn in a small window under Xvfb (SDL's dummy audio driver): screenshots of the
window show the scene background off the grid and the icons of entities that stay put where the view
puts them; the run then ends by itself after its frame count with status 0 and the remembered state
written.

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


# The on-screen display: the info panel from the left edge and the key legend from the middle, both
# with their first line at y = 32, every line on a box of the background colour at 3/4 opacity. The
# grid (one point every 32 pixels from the window centre at the demo's zoom 1) shows how much of the
# scene a box lets through.
FOREGROUND = (255, 255, 255)
INFO_LEFT, LEGEND_LEFT = 10, WIDTH // 2
# Where the rows' boxes always lie: the info panel's name column down to its RECORD row, the legend's
# key column down its 42 rows; and an area the display never reaches.
INFO_ROWS = (INFO_LEFT, INFO_LEFT + 110, 40, 300)
LEGEND_ROWS = (LEGEND_LEFT, LEGEND_LEFT + 110, 40, HEIGHT - 20)
NO_PANEL = (0, LEGEND_LEFT - 10, HEIGHT - 60, HEIGHT - 2)


def grid_reading(shot, area):
    """The most common brightness of the grid points in the area (x0, x1, y0, y1)."""
    x0, x1, y0, y1 = area
    values = []
    for x in range(WIDTH // 2 % 32, WIDTH - 1, 32):
        for y in range(HEIGHT // 2 % 32, HEIGHT - 1, 32):
            if x0 <= x < x1 and y0 <= y < y1:
                values.append(max(max(pixel(shot, x + dx, y + dy)) for dx in (0, 1) for dy in (0, 1)))
    return max(set(values), key=values.count)


def panel_shown(shot, left, rows):
    """The panel's header has foreground pixels and its rows dim the grid to a quarter: translucent boxes."""
    header = any(pixel(shot, x, y) == FOREGROUND for x in range(left, left + 50) for y in range(12, 36))
    free = grid_reading(shot, NO_PANEL)
    dimmed = BACKGROUND[0] + (free - BACKGROUND[0]) / 4
    return header and free - BACKGROUND[0] > 12 and abs(grid_reading(shot, rows) - dimmed) <= 3


def both_panels_shown(shot):
    """Also tells that the splash is over: under its veil no text is in the foreground colour."""
    return panel_shown(shot, INFO_LEFT, INFO_ROWS) and panel_shown(shot, LEGEND_LEFT, LEGEND_ROWS)


def panel_absent(shot, rows):
    return abs(grid_reading(shot, rows) - grid_reading(shot, NO_PANEL)) <= 3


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
                                                                          for x, y in self.fixed) \
                        and both_panels_shown(shot):
                    shown = shot
                time.sleep(0.3)
            output, _ = process.communicate(timeout=240)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        self.assertIsNotNone(shown, "no screenshot showed the demo's fixed icons and both display panels:\n"
                             + output[-3000:])
        # Off the grid (step 32 from the window centre) and away from every entity and ring.
        self.assertEqual(pixel(shown, 10, HEIGHT - 10), BACKGROUND)
        self.assertEqual(process.returncode, 0, output[-3000:])
        self.assertIn(f"rendered {FRAMES} frames, quitting ( `--quit-after-frames` )", output)
        self.assertIn("scene canvas: 960x540 @ density 1", output)
        self.assertTrue(os.path.isfile(os.path.join(self.resources, "app-state.json")))


    def test_hidden_info_panel_leaves_the_legend(self):
        os.makedirs(self.resources)
        with open(os.path.join(self.resources, "app-state.json"), "w") as f:
            json.dump({"show_info": False}, f)
        process = subprocess.Popen(
            [KELVANE, "--resource-path", self.resources, "--project", DEMO, f"--window-size={WIDTH}x{HEIGHT}",
             "--fps", "10", "--quit-after-frames", "40"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy"))
        try:
            shown = None
            deadline = time.monotonic() + 240
            while shown is None and process.poll() is None and time.monotonic() < deadline:
                window = main_window(process.pid)
                shot = screenshot(window) if window else None
                if shot and shot[0] == WIDTH and shot[1] == HEIGHT and panel_shown(shot, LEGEND_LEFT, LEGEND_ROWS):
                    shown = shot
                time.sleep(0.3)
            output, _ = process.communicate(timeout=240)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        self.assertIsNotNone(shown, "no screenshot showed the key legend:\n" + output[-3000:])
        self.assertTrue(panel_absent(shown, INFO_ROWS), "the info panel is hidden")


if __name__ == "__main__":
    unittest.main()
