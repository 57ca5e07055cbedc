"""The demo project drawn in a small window under Xvfb (SDL's dummy audio driver): screenshots of the
window show the scene background off the grid and the icons of entities that stay put where the view
puts them; a running OSC port answers a command for a missing entity, and closing the run ends it with
status 0 and the remembered state written. A themed run shows its colours and mirrors the scene
letterboxed in a second window; the splash veil covers the first frame, and a run with a frame count
ends by itself after it.
The probes are compared with positions and colours computed from the project, the theme and the
view. A benchmark run of the demo ends by itself with its report, leaving the remembered state
alone; one whose audio cannot open gives up with status 1; one cut short by a signal dies of it and
leaves no earlier run's report.

usage: scene_window_test.py <kelvane executable>   (DISPLAY must name an X server)
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

KELVANE = os.path.abspath(sys.argv.pop(1))
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
DEMO = os.path.join(SOURCE, "examples", "demo.kelvane")
WIDTH, HEIGHT = 960, 540
BACKGROUND = (51, 51, 51)


def main_window(pid):
    """The visible window of the process, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def screenshot(window):
    """The window's pixels as (width, height, RGB bytes), or None when it cannot be grabbed."""
    try:
        # A window that goes away while it is grabbed can leave import waiting for ever.
        grab = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        return None
    if grab.returncode != 0 or not grab.stdout.startswith(b"P6"):
        return None
    # Binary PPM: "P6", width, height, maxval, then the pixels after one whitespace byte.
    fields, at = [], 2
    while len(fields) < 3:
        while grab.stdout[at:at + 1].isspace():
            at += 1
        end = at
        while not grab.stdout[end:end + 1].isspace():
            end += 1
        fields.append(int(grab.stdout[at:end]))
        at = end
    w, h, _ = fields
    return w, h, grab.stdout[at + 1:at + 1 + w * h * 3]


def pixel(shot, x, y):
    w, _, raw = shot
    i = (y * w + x) * 3
    return tuple(raw[i:i + 3])


def screen_position(scene, view):
    """Where the view transform puts a scene point in the window."""
    scale = view["scale"]
    return (round(WIDTH / 2 + (scene[0] + view["pan"]["x"]) * scale),
            round(HEIGHT / 2 + (scene[1] + view["pan"]["y"]) * scale))


def icon_drawn_at_colour(shot, x, y, background):
    """Some pixel within 5 of (x, y) stands clearly out of the background (the icon's disc or glyph)."""
    return any(max(abs(a - b) for a, b in zip(pixel(shot, x + dx, y + dy), background)) > 60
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


def background_reading(shot):
    """The most common colour off the grid along the bottom, where the display never reaches: a ring of
    a moving entity can cross any one pixel there."""
    values = [pixel(shot, x, y) for x in range(10, WIDTH // 2 - 10, 7) for y in (HEIGHT - 10, HEIGHT - 40)
              if (x - WIDTH // 2) % 32 not in (0, 1, 31)]
    return max(set(values), key=values.count)


def panel_absent(shot, rows):
    return abs(grid_reading(shot, rows) - grid_reading(shot, NO_PANEL)) <= 3


def icon_drawn_at(shot, x, y):
    return icon_drawn_at_colour(shot, x, y, BACKGROUND)


def windows_of(pid):
    """The visible windows of the process by title."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    titles = {}
    for window in found.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
        titles[name] = window
    return titles


def colour_near(shot, x, y, colour, reach, tolerance=12):
    """Some pixel within reach of (x, y) has the colour (within the tolerance per channel)."""
    w, h, _ = shot
    return any(max(abs(a - b) for a, b in zip(pixel(shot, x + dx, y + dy), colour)) <= tolerance
               for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)
               if 0 <= x + dx < w and 0 <= y + dy < h)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def load_demo():
    with open(os.path.join(DEMO, "project.json")) as f:
        return json.load(f)


def on_screen(points, margin=8):
    return [(x, y) for x, y in points if margin <= x < WIDTH - margin and margin <= y < HEIGHT - margin]


def fixed_manipulators(project):
    """Screen positions of the manipulators: they keep their place (the transporters move the generators)."""
    return on_screen([screen_position((m["position"]["x"], m["position"]["y"]), project["view"])
                      for m in project["manipulators"]])


def fixed_generators(project):
    """Screen positions of the generators no transporter carries."""
    carried = {i for t in project["transporters"] for i in t.get("passengers", [])}
    return on_screen([screen_position((g["position"]["x"], g["position"]["y"]), project["view"])
                      for g in project["generators"] if g["id"] not in carried])


REFUSED = "couldn't initialize platform backend"


def default_signal_actions():
    """The signals that end a run act as in a terminal, whatever the test's own runner ignores."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


class Run:
    """The program running in the background; its console output is gathered as it comes. The shared X
    server can refuse a new client for a moment (the program then cannot start its video backend): such
    a start is made again."""

    def __init__(self, args, resources):
        self.command = [KELVANE, "--resource-path", resources, f"--window-size={WIDTH}x{HEIGHT}"] + args
        self.attempts = 0
        self.start()

    def start(self):
        self.attempts += 1
        self.lines = []
        self.process = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy"),
                                        preexec_fn=default_signal_actions)
        self.reader = threading.Thread(target=lambda: self.lines.extend(self.process.stdout), daemon=True)
        self.reader.start()

    @property
    def output(self):
        return "".join(self.lines)

    def running(self):
        if self.process.poll() is None:
            return True
        self.reader.join()
        if REFUSED in self.output and self.attempts < 4:
            time.sleep(0.5 * self.attempts)
            self.start()
            return True
        return False

    def wait_for(self, text, timeout=60):
        """True once the console has shown the text, False when the run ended or the time ran out first."""
        deadline = time.monotonic() + timeout
        while text not in self.output:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.reader.join(timeout=5)
                return text in self.output
            time.sleep(0.1)
        return True

    def close(self):
        """Ends the run as a user closing it would (the signal ends the loop as a quit does), then finishes it."""
        if self.process.poll() is None:
            self.process.terminate()
        return self.finish()

    def finish(self, timeout=240):
        try:
            self.process.wait(timeout=timeout)
        finally:
            self.kill()
        return self.process.returncode

    def kill(self):
        """Ends the run at once if it is still going: a failed case leaves no window on the shared display."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=10)


class SceneWindow(unittest.TestCase):
    def setUp(self):
        # Cleanups run last in, first out: each run ends before the folder it uses goes.
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.resources = os.path.join(self.tmp.name, "resources")
        with open(os.path.join(DEMO, "project.json")) as f:
            project = json.load(f)
        self.view = project["view"]
        # Manipulators keep their place (the transporters move the generators); those in the window.
        self.fixed = [screen_position((m["position"]["x"], m["position"]["y"]), self.view)
                      for m in project["manipulators"]]
        self.fixed = [(x, y) for x, y in self.fixed if 8 <= x < WIDTH - 8 and 8 <= y < HEIGHT - 8]

    def start(self, args):
        """A run that is ended whatever happens in the case."""
        run = Run(args, self.resources)
        self.addCleanup(run.kill)
        return run

    def test_demo_scene_is_drawn_and_closing_ends_the_run(self):
        self.assertGreaterEqual(len(self.fixed), 3)

        def attempt():
            port = free_udp_port()
            run = self.start(["--project", DEMO, "--fps", "10", "--osc", str(port)])
            # Screenshots until the splash has faded and the scene shows.
            shown = None
            deadline = time.monotonic() + 240
            while shown is None and run.running() and time.monotonic() < deadline:
                window = main_window(run.process.pid)
                shot = screenshot(window) if window else None
                if shot and shot[0] == WIDTH and shot[1] == HEIGHT and all(icon_drawn_at(shot, x, y)
                                                                          for x, y in self.fixed) \
                        and both_panels_shown(shot):
                    shown = shot
                time.sleep(0.3)
            answered = False
            if shown is not None:
                # The scene is up, so OSC listens: a command for a missing entity is answered on the console.
                subprocess.run(["oscsend", "127.0.0.1", str(port), "/kelvane/entity/99/mute", "T"], check=True)
                answered = run.wait_for("OSC: no entity 99 ( /kelvane/entity/99/mute )")
            status = run.close()
            return shown, answered, status, run.output

        shown, answered, status, output = leak_tracer.again_while_the_tracer_crashed(attempt, lambda r: r[-1])
        self.assertIsNotNone(shown, "no screenshot showed the demo's fixed icons and both display panels:\n"
                             + output[-3000:])
        # The background shows off the grid.
        self.assertEqual(background_reading(shown), BACKGROUND)
        self.assertTrue(answered, output[-3000:])
        self.assertEqual(status, 0, output[-3000:])
        self.assertIn("scene canvas: 960x540 @ density 1", output)
        self.assertTrue(os.path.isfile(os.path.join(self.resources, "app-state.json")))

    def test_splash_veil_covers_the_first_frame(self):
        # One frame a second, and the run ends at the second frame: the program says so ("rendered 1 frames,
        # quitting") once it has drawn that frame and before it shows it. So a shot that shows a frame, and whose
        # grab ended before the console said so, is of the first frame. The console goes to a file: read after the
        # grab, it holds all the program had said by then.
        command = [KELVANE, "--resource-path", self.resources, f"--window-size={WIDTH}x{HEIGHT}", "--project", DEMO,
                   "--fps", "1", "--quit-after-frames", "1"]
        quitting = "rendered 1 frames, quitting ( `--quit-after-frames` )"
        # Icons well away from the splash picture in the middle, which the veil leaves visible.
        outside = [(x, y) for x, y in self.fixed if abs(x - WIDTH / 2) > HEIGHT / 2 + 10]
        self.assertTrue(outside)

        def run_once():
            """The first frame's shot (None when none could be told apart), the exit status and the console."""
            with tempfile.TemporaryFile() as console:
                process = subprocess.Popen(command, stdout=console, stderr=subprocess.STDOUT,
                                           env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy"),
                                           preexec_fn=default_signal_actions)
                self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))

                def said():
                    console.seek(0)
                    return console.read().decode("utf-8", "replace")

                first = None
                deadline = time.monotonic() + 120
                while first is None and process.poll() is None and time.monotonic() < deadline:
                    window = main_window(process.pid)
                    shot = screenshot(window) if window else None
                    if quitting in said():
                        break  # the second frame may have been shown: too slow to catch the first
                    if shot and shot[0] == WIDTH and background_reading(shot) == BACKGROUND:
                        first = shot
                    time.sleep(0.05)
                try:
                    status = process.wait(timeout=240)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                return first, status, said()

        def attempt():
            # Started again while the X server refuses the program.
            for tries in range(1, 5):
                first, status, output = run_once()
                if REFUSED not in output:
                    break
                time.sleep(0.5 * tries)
            return first, status, output

        first, status, output = leak_tracer.again_while_the_tracer_crashed(attempt, lambda result: result[2])
        # The run ends by itself after its frame count.
        self.assertEqual(status, 0, output[-3000:])
        self.assertIn(quitting, output)
        if first is None:
            self.skipTest("screenshots too slow to catch the first frame")
        for x, y in outside + [(5, 5), (WIDTH - 5, 5), (WIDTH - 5, HEIGHT - 5)]:
            self.assertEqual(pixel(first, x, y), BACKGROUND, f"at {x},{y} in the first frame")
        self.assertEqual(pixel(first, WIDTH // 2, HEIGHT // 2 - HEIGHT // 4), (255, 255, 255))  # the splash disc

    def test_theme_and_background_colours_and_the_letterboxed_second_window(self):
        project = load_demo()
        generators = fixed_generators(project)
        self.assertTrue(generators)
        themes = os.path.join(os.path.dirname(KELVANE), "data", "themes")
        theme = os.path.join(self.tmp.name, "green")
        with open(theme + ".json", "w") as f:
            json.dump({"disc": {"generator": "#00ff00"}}, f)
        background = (32, 64, 96)
        second_width, second_height = 640, 480
        # Both panels of the on-screen display off: their boxes would dim the icons under them.
        os.makedirs(self.resources)
        with open(os.path.join(self.resources, "app-state.json"), "w") as f:
            json.dump({"show_info": False, "show_ops": False}, f)
        # Scaled by 2/3 to fit, 60 pixels of bars above and below.
        scale = min(second_width / WIDTH, second_height / HEIGHT)
        bar = round((second_height - HEIGHT * scale) / 2)
        mirrored = [(round(x * scale), round(y * scale) + bar) for x, y in self.fixed]

        def attempt():
            run = self.start(["--project", DEMO, "--theme", os.path.relpath(theme, themes),
                              "--background-color=#204060", "--second-window",
                              f"--second-window-size={second_width}x{second_height}", "--fps", "10",
                              "--quit-after-frames", "1200"])
            main_shot = second_shot = None
            moved = False
            deadline = time.monotonic() + 240
            while run.running() and time.monotonic() < deadline and (main_shot is None or second_shot is None):
                titles = windows_of(run.process.pid)
                if not moved and len(titles) == 2:
                    # Side by side: a covered window reads back black.
                    for title, window in titles.items():
                        x = 0 if title != "kelvane" else WIDTH + 20
                        subprocess.run(["xdotool", "windowmove", window, str(x), "0"])
                    moved = True
                    continue
                for title, window in titles.items():
                    shot = screenshot(window)
                    if shot is None:
                        continue
                    if title == "kelvane" and shot[:2] == (second_width, second_height):
                        if all(icon_drawn_at_colour(shot, x, y, background) for x, y in mirrored):
                            second_shot = shot
                    elif title != "kelvane" and shot[:2] == (WIDTH, HEIGHT):
                        if all(colour_near(shot, x, y, (0, 255, 0), 20) for x, y in generators):
                            main_shot = shot
                time.sleep(0.3)
            return main_shot, second_shot, run.close(), run.output

        main_shot, second_shot, status, output = leak_tracer.again_while_the_tracer_crashed(attempt, lambda r: r[-1])
        self.assertIsNotNone(main_shot, "the generators never showed green:\n" + output[-3000:])
        self.assertIsNotNone(second_shot, "the second window never showed the scene:\n" + output[-3000:])
        self.assertEqual(background_reading(main_shot), background)
        for x, y in ((5, 5), (second_width // 2, bar // 2), (second_width - 5, second_height - 5),
                     (second_width // 2, second_height - bar // 2)):
            self.assertEqual(pixel(second_shot, x, y), background, f"bar at {x},{y}")
        self.assertEqual(status, 0, output[-3000:])

    def test_hidden_info_panel_leaves_the_legend(self):
        os.makedirs(self.resources)
        with open(os.path.join(self.resources, "app-state.json"), "w") as f:
            json.dump({"show_info": False}, f)

        def attempt():
            run = self.start(["--project", DEMO, "--fps", "10", "--quit-after-frames", "1200"])
            # A moving entity can cross the few grid points of one area in one picture, so a shown panel must be
            # seen in several pictures with the legend before it counts.
            readings = []
            hidden = False
            deadline = time.monotonic() + 240
            while not hidden and len(readings) < 4 and run.running() and time.monotonic() < deadline:
                window = main_window(run.process.pid)
                shot = screenshot(window) if window else None
                if shot and shot[0] == WIDTH and shot[1] == HEIGHT and panel_shown(shot, LEGEND_LEFT, LEGEND_ROWS):
                    readings.append((grid_reading(shot, INFO_ROWS), grid_reading(shot, NO_PANEL)))
                    hidden = panel_absent(shot, INFO_ROWS)
                time.sleep(0.3)
            return readings, hidden, run.close(), run.output

        readings, hidden, status, output = leak_tracer.again_while_the_tracer_crashed(attempt, lambda r: r[-1])
        self.assertEqual(status, 0, output[-3000:])
        self.assertTrue(readings, "no screenshot showed the key legend:\n" + output[-3000:])
        self.assertTrue(hidden, f"the info panel is hidden (info area, free area): {readings}")


def run_program(args, resources, audio_driver="dummy"):
    """Runs the program to its end (started again while the X server refuses it, or the leak check's tracer crashed);
    its status and its output (standard error merged)."""
    for attempt in range(4):
        done = subprocess.run([KELVANE, "--resource-path", resources, f"--window-size={WIDTH}x{HEIGHT}"] + args,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120,
                              env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER=audio_driver))
        if REFUSED not in done.stdout and not leak_tracer.tracer_crashed(done.stdout):
            break
        time.sleep(0.5 * (attempt + 1))
    return done.returncode, done.stdout


def gl_renderer():
    """The renderer string glxinfo reports for this display."""
    info = subprocess.run(["glxinfo", "-B"], capture_output=True, text=True).stdout
    return next(line.split(":", 1)[1].strip() for line in info.splitlines() if "OpenGL renderer string" in line)


def console_time(output, text):
    """Seconds of the day of the first console line holding the text, or None."""
    for line in output.splitlines():
        if text in line:
            clock = line.split()[1]  # "YYYY-MM-DD HH:MM:SS.mmm OSTREL..."
            h, m, sec = clock.split(":")
            return int(h) * 3600 + int(m) * 60 + float(sec)
    return None


def first_frame_after(output, start_text, seconds):
    """The first frame (its "scene canvas" line) came more than the given seconds after the start line."""
    start, frame = console_time(output, start_text), console_time(output, "scene canvas: ")
    return start is not None and (frame is None or frame - start > seconds)


class BenchmarkRun(unittest.TestCase):
    SECONDS = 4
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
        status, output = run_program(["--benchmark", DEMO, "--seconds", str(self.SECONDS), "--report", self.report],
                                     self.resources)
        # The clock starts with the audio; on a busy machine the first frame (about 1 s after opening when
        # idle) can take up the whole window, and frames outside it are not measured: such a run fails.
        if status == 1 and "'benchmark' :: no frame was drawn" in output and first_frame_after(output, "OPENED", 1.5):
            self.skipTest("the first frame came late and slow: the machine is too busy to measure frames")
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

    def test_a_run_cut_short_by_a_signal_dies_of_it_and_leaves_no_earlier_report(self):
        """A CI job's time-out or a closed ssh session is no success, and an earlier run's figures do not pass
        for this one's."""
        for number in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                with open(self.report, "w") as f:
                    f.write('{"mode": "benchmark", "seconds": 1}')
                run = Run(["--benchmark", DEMO, "--seconds", "600", "--report", self.report], self.resources)
                self.addCleanup(run.kill)
                deadline = time.monotonic() + 120
                while "scene canvas: " not in run.output and run.running() and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertIn("scene canvas: ", run.output, run.output[-3000:])
                run.process.send_signal(number)
                self.assertEqual(run.finish(timeout=60), -number, run.output[-3000:])
                self.assertIn(f"'benchmark' :: the run was interrupted by {number.name}. no report is written.",
                              run.output)
                self.assertIn(f"removed the earlier report '{self.report}'", run.output)
                self.assertFalse(os.path.exists(self.report))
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



class OptionsBeyondTheGraphics(unittest.TestCase):
    """Window sizes and a scene density the graphics cannot make fall back with one warning each, and the run
    goes on to its end."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.resources = os.path.join(self.tmp.name, "resources")
        os.makedirs(self.resources)

    def test_window_sizes_past_the_texture_limit_fall_back_to_the_defaults(self):
        status, output = run_program(["--window-size=99999x99999", "--second-window-size=99999x99999",
                                      "--quit-after-frames", "3"], self.resources)
        self.assertEqual(status, 0, output[-3000:])
        for option in ("--window-size", "--second-window-size"):
            self.assertEqual(output.count(f"'{option}' expects at most "), 1, output[-3000:])
            self.assertIn("got '99999x99999'. using default.", output)

    def test_a_scene_density_past_the_largest_pixel_density_is_capped_once(self):
        status, output = run_program(["--window-size=200x120", "--scene-density", "20", "--quit-after-frames", "3"],
                                     self.resources)
        self.assertEqual(status, 0, output[-3000:])
        canvases = [line.split("OSTREL.CONSOLE : ")[-1] for line in output.splitlines() if "scene canvas: " in line]
        self.assertEqual(canvases[-1:], ["scene canvas: 200x120 @ density 8"], output[-3000:])
        self.assertEqual(len([line for line in canvases if "@ density" in line]), 1, canvases)
        self.assertEqual(output.count("using density 8 instead."), 1, output[-3000:])

if __name__ == "__main__":
    unittest.main()
