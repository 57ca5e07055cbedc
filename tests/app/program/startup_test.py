"""The kelvane program started as a user starts it, under Xvfb with SDL's dummy audio driver: what a
start prints and in which order, the window and its title, the end on SIGTERM with the remembered state
written, and the starts that must fail for want of the icon atlas.

usage: startup_test.py <kelvane executable>   (DISPLAY must name an X server)
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock

KELVANE = os.path.abspath(sys.argv.pop(1))
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
DEMO = os.path.join(SOURCE, "examples", "demo.kelvane")
STATE_KEYS = ["fullscreen", "grid", "midi_clock_out", "midi_offset", "midi_port", "osc", "osc_host", "osc_port",
              "show_info", "show_ops", "snap"]


def environment():
    return dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy")


def main_window(pid):
    """The id of the process's visible main window, or None. Other tests may have windows on the same display."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--classname",
                            "kelvane"], capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def window_geometry(window):
    """(x, y, width, height) of a window as the X server has it."""
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return tuple(int(values.get(key, -1)) for key in ("X", "Y", "WIDTH", "HEIGHT"))


class OwnDisplay:
    """An X server of the test's own with a screen of the given size; Xvfb picks a free display number itself."""

    def __init__(self, width, height):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                                        "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.name = ":" + numbers.readline().strip()

    def close(self):
        self.server.kill()
        self.server.wait()


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()


class Run:
    """One start of the program that runs until its window is up, then ends on SIGTERM."""

    def __init__(self, args, executable=KELVANE):
        self.started = time.monotonic()
        self.process = subprocess.Popen([executable, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, env=environment())
        self.window = None
        self.title = ""
        self.mapped_after = None

    def wait_for_window(self, seconds=90):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            self.window = main_window(self.process.pid)
            if self.window:
                self.mapped_after = time.monotonic() - self.started
                break
            time.sleep(0.05)
        # The title is set at the end of setup, after the window appeared.
        while self.window and time.monotonic() < deadline and self.process.poll() is None:
            self.title = window_name(self.window)
            if self.title.startswith("kelvane \u2014 "):
                break
            time.sleep(0.05)
        return self.window

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        out, err = self.process.communicate(timeout=60)
        return self.process.returncode, out, err

    def kill(self):
        """Ends the run at once if it is still going: a failed case leaves no window on the shared display."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


# The shared X server refuses a new client for a moment while its queue of new clients is full: the
# program then cannot start its video backend, and such a start is made again; so is a run whose leak check's
# tracer crashed at its exit.
REFUSED = "couldn't initialize platform backend"
ATTEMPTS = 4


def run_to_end(args, executable=KELVANE):
    for attempt in range(ATTEMPTS):
        result = subprocess.run([executable, *args], capture_output=True, text=True, env=environment(), timeout=120)
        if REFUSED not in result.stderr and not leak_tracer.tracer_crashed(result.stderr):
            break
        time.sleep(0.5 * (attempt + 1))
    return result.returncode, result.stdout, result.stderr


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def positions(text, lines):
    """Where each line's text first appears; -1 when it does not."""
    return [text.find(line) for line in lines]


class StartUp(unittest.TestCase):
    def setUp(self):
        # Cleanups run last in, first out: each run ends before the folder it uses goes.
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.resources = os.path.join(self.tmp.name, "resources")

    def start(self, *args, while_up=None, prepare=None):
        """One start up to its window; `while_up` looks at the window before the run ends, into run.seen. A start
        made again first calls `prepare`, which lays out what the start finds."""
        for attempt in range(ATTEMPTS):
            if prepare:
                prepare()
            run = Run(["--resource-path", self.resources, *args])
            self.addCleanup(run.kill)
            window = run.wait_for_window()
            run.seen = while_up(window) if window and while_up else None
            status, out, err = run.stop()
            if (window is not None or REFUSED not in err) and not leak_tracer.tracer_crashed(err):
                break
            time.sleep(0.5 * (attempt + 1))
        self.assertIsNotNone(window, out + err)
        self.assertEqual(status, 0, out + err)
        return run, out, err

    def test_first_and_second_start(self):
        run, out, err = self.start(prepare=lambda: shutil.rmtree(self.resources, ignore_errors=True))
        data = os.path.join(os.path.dirname(KELVANE), "data")
        expected = [
            "icon atlas: " + os.path.join(data, "kelvane-entity-icons.png"),
            "cursor: " + os.path.join(data, "kelvane-cursor.png"),
            "created folder '" + os.path.join(self.resources, "samples") + "'",
            "created folder '" + os.path.join(self.resources, "projects") + "'",
            "resource folder: " + self.resources,
        ]
        at = positions(out, expected)
        self.assertNotIn(-1, at, out)
        self.assertEqual(at, sorted(at), out)
        self.assertEqual(run.title, "kelvane \u2014 untitled")
        # The splash finds its blur shader and canvas, and nothing goes wrong.
        self.assertNotIn("skipping splash screen", err)
        self.assertNotIn("ERROR", err)
        with open(os.path.join(self.resources, "app-state.json")) as f:
            state = json.load(f)
        self.assertEqual(list(state), STATE_KEYS)
        # One version: the framework's banner shows the program's, the one --help prints.
        status, usage, _ = run_to_end(["--help"])
        version = usage.split("\n", 1)[0].removeprefix("Kelvane ")
        self.assertRegex(out, r"Ostrel version +: v" + re.escape(version) + "\n")
        print(f"window mapped {run.mapped_after:.2f} s after the start", file=sys.stderr)

        # The second start finds its folders and the example theme; OSC and MIDI clock come from the
        # command line, and neither an unavailable MIDI output nor a fullscreen display that is not there
        # stops it: the second window opens windowed.
        # A folder named as a copy that a crash cut short stays at the start unless its hold proves that no running
        # Kelvane holds it: the process its name shows proves nothing, and one without records says so once.
        gone = subprocess.Popen(["true"])
        gone.wait()
        projects = os.path.join(self.resources, "projects")
        cut_short = os.path.join(projects, f".b.kelvane.tmp-{gone.pid}-0")
        in_progress = os.path.join(projects, f".c.kelvane.tmp-{os.getpid()}-0")
        # One the user opens is a project of its own from then on, under a name beside it.
        opened = os.path.join(projects, f".d.kelvane.tmp-{gone.pid}-0")
        recovered = os.path.join(projects, "d-recovered.kelvane")

        def leftovers():
            for folder in (cut_short, in_progress):
                os.makedirs(os.path.join(folder, "recordings"), exist_ok=True)
            shutil.rmtree(recovered, ignore_errors=True)
            shutil.rmtree(opened, ignore_errors=True)
            shutil.copytree(DEMO, opened)

        port = free_udp_port()
        run, out, err = self.start("--osc", str(port), "--midi-clock-out", "--second-window-fullscreen", "--theme",
                                   "night", "--project", opened, prepare=leftovers)
        self.assertNotIn("created folder", out)
        unproven = "'" + cut_short + "' is named as what an interrupted copy leaves, but nothing proves"
        self.assertEqual(out.count(unproven), 1, out)
        self.assertNotIn("removed '", out)
        self.assertTrue(os.path.isdir(cut_short))
        self.assertTrue(os.path.isdir(in_progress))
        self.assertIn("RECOVERED AS 'd-recovered'", out)
        # The leftover asked for is taken before anything is swept: no sweep can mistake it for another's.
        self.assertLess(out.index("'" + opened + "', left by an interrupted copy, is the project"),
                        out.index(unproven), out)
        self.assertIn("opened project '" + recovered + "'", out)
        self.assertFalse(os.path.exists(opened))
        self.assertEqual(sorted(os.listdir(recovered)), sorted(os.listdir(DEMO)))
        self.assertIn("theme: night", out)
        self.assertIn("resource folder: " + self.resources, out)
        self.assertIn(f"OSC listening on 127.0.0.1:{port}", out)
        self.assertIn("second window: display 1 not available ( 1 connected ). staying windowed.", err)
        # Whether this machine has a virtual MIDI output or not, the run went on to its window; the help promises
        # one only where the build can make it.
        self.assertTrue("MIDI clock out on 'Kelvane'" in out or "+++ " in err, out + err)
        clock_help = usage[usage.index("--midi-clock-out"):usage.index("--midi-offset")]
        if "virtual ports need a newer PortMidi" in err:
            self.assertNotIn("virtual output `Kelvane`", clock_help)
            self.assertIn("without <port> none is sent", clock_help)
        elif "MIDI clock out on 'Kelvane'" in out:
            self.assertIn("virtual output `Kelvane`", clock_help)
        with open(os.path.join(self.resources, "app-state.json")) as f:
            state = json.load(f)
        self.assertTrue(state["osc"])
        self.assertEqual(state["osc_port"], port)
        self.assertTrue(state["midi_clock_out"])

    def test_the_default_window_fits_a_laptop_screen(self):
        screen = OwnDisplay(1366, 768)
        self.addCleanup(screen.close)
        with_screen = unittest.mock.patch.dict(os.environ, {"DISPLAY": screen.name})
        with_screen.start()
        self.addCleanup(with_screen.stop)

        def on_screen(window):
            # The window is made at the default size and fitted in setup, before the title is set; the X server
            # may apply the new size a moment after the title.
            deadline = time.monotonic() + 10
            while True:
                x, y, w, h = window_geometry(window)
                if (x >= 0 and y >= 0 and x + w <= 1366 and y + h <= 768) or time.monotonic() > deadline:
                    return x, y, w, h
                time.sleep(0.05)

        run, out, err = self.start(while_up=on_screen)
        x, y, w, h = run.seen
        self.assertTrue(x >= 0 and y >= 0 and x + w <= 1366 and y + h <= 768, f"{w}x{h} at ({x},{y}) " + out + err)
        # The largest window of the default's 16:9 shape.
        self.assertEqual((w, h), (1365, 768))
        self.assertIn("window size 1365x768: the default 1920x1080 does not fit the display's usable 1366x768", out)

    def test_project_names_the_window_and_an_unreadable_one_starts_untitled(self):
        os.makedirs(os.path.join(self.resources, "samples"))
        run, out, err = self.start("--project", DEMO)
        self.assertEqual(run.title, "kelvane \u2014 demo")
        not_a_project = os.path.join(self.tmp.name, "nothing.kelvane")
        run, out, err = self.start("--project", not_a_project)
        self.assertEqual(run.title, "kelvane \u2014 untitled")
        self.assertIn("is not a project", err)
        # The window's message row says so too (its lines are printed as they are shown).
        self.assertIn("OPEN FAILED. STARTING UNTITLED", out)
        self.assertIn("no .wav or .mp3 files found in '" + os.path.join(self.resources, "samples") + "'", err)

    def test_a_scene_density_beyond_the_canvas_budget_is_lowered_once_and_the_scene_drawn(self):
        # Density 8 on 1920 x 1080 asks for a 15360 x 8640 multisampled canvas: gigabytes, and minutes a frame.
        status, out, err = run_to_end(["--resource-path", self.resources, "--scene-density", "8",
                                       "--quit-after-frames", "1"])
        self.assertEqual(status, 0, out + err)
        warning = re.findall(r"scene canvas: density 8 for 1920x1080 with (\d+) samples takes (\d+) MiB, beyond the "
                             r"1536 MiB a canvas may take\. using density (\d) instead\.", err)
        self.assertEqual(len(warning), 1, err)
        samples, _, density = map(int, warning[0])
        self.assertLess(density, 8)
        self.assertLessEqual(1920 * 1080 * density ** 2 * (8 * samples + 4), 1536 << 20)
        self.assertEqual(re.findall(r"scene canvas: 1920x1080 @ density (\d+)", out), [str(density)], out)
        self.assertIn("rendered 1 frames, quitting", out)


class WithoutTheAtlas(unittest.TestCase):
    """A copy of the program beside a data folder of the test's making."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.tmp.name, "bin")
        os.makedirs(os.path.join(self.bin, "data"))
        self.executable = os.path.join(self.bin, "kelvane")
        shutil.copy(KELVANE, self.executable)
        self.resources = os.path.join(self.tmp.name, "resources")

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_missing_or_wrongly_sized_atlas_ends_the_start(self):
        atlas = os.path.join(self.bin, "data", "kelvane-entity-icons.png")
        small = ["convert", "-size", "512x512", "xc:none", atlas]
        for cause, prepare in (("icon atlas not found at '" + atlas + "'", None),
                               ("icon atlas '" + atlas + "' is 512x512 pixels, expected 1024x1024", small)):
            with self.subTest(cause=cause):
                if prepare:
                    subprocess.run(prepare, check=True)
                status, out, err = run_to_end(["--resource-path", self.resources], self.executable)
                self.assertEqual(status, 1, out + err)
                self.assertIn(cause, err)
                self.assertIn("cannot run without the icon atlas. exiting.", err)
                self.assertLess(err.find(cause), err.find("cannot run without"))
                # Nothing is saved and no folder made: the start ended before either.
                self.assertFalse(os.path.exists(self.resources))


if __name__ == "__main__":
    unittest.main(verbosity=2)
