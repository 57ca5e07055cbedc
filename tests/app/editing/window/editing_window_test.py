"""Editing from the outside, under Xvfb with xdotool and SDL's dummy audio driver: on a project holding
one oscillator at (0, 0), DRAG held while the cursor moves 100 pixels right and ctrl+s save it at the
snapped (96, 0) (read with jq); ctrl+z and ctrl+s save it back at (0, 0); "p" over it and RIGHT raise its
frequency by one fine step, which ESC and ctrl+z take back; super+shift+r twice records a WAV that soxi reads
as 2 channels of 32-bit float at the device rate and sox finds not silent, with ctrl+n in the middle leaving
the recording running and the title "kelvane — untitled"; then "g", "1" at the centre and ctrl+s save one
oscillator at (0, 0) into a new untitled project, "g", "4" makes a speech voice and ctrl+n empties the scene
again. With a fresh resource folder, "g", "1" makes an oscillator, "G", RETURN, "night",
RETURN and ctrl+s save the project as "night.kelvane" and name the window after it, and "p" and RIGHT step the
new oscillator's frequency, which ctrl+z takes back. A crash's leftover copy that the user opens keeps what is
recorded and saved into it when another Kelvane starts beside it. Ctrl is the command key of a Linux desktop; Super still
works beside it.

usage: editing_window_test.py <kelvane executable>   (DISPLAY must name an X server)
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy

KELVANE = os.path.abspath(sys.argv.pop(1))
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
WIDTH, HEIGHT = 960, 540
RATE = 48000
# SDL names its windows' class after the application identifier.
WINDOW_CLASS = "org.ostrel.sketch"
REFUSED = "couldn't initialize platform backend"

PROJECT = {
    "version": 4,
    "id_counter": 3,
    "global": {"snap": True, "grid": 32},
    "view": {"pan": {"x": 0, "y": 0}, "scale": 1, "play": True},
    "generators": [{"type": "generator_oscillator", "id": 1, "position": {"x": 0, "y": 0}, "radius": 400}],
    "listeners": [{"type": "listener_stereo", "id": 2, "position": {"x": 0, "y": 160}}],
}


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def jq(expression, path):
    return subprocess.run(["jq", "-c", expression, path], capture_output=True, text=True, check=True).stdout.strip()


def soxi(flag, path):
    return subprocess.run(["soxi", flag, path], capture_output=True, text=True, check=True).stdout.strip()


def rms(path):
    err = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True, check=True).stderr
    for line in err.splitlines():
        if line.startswith("RMS     amplitude"):
            return float(line.split(":", 1)[1])
    return 0.0


def picked_ring(window):
    """Where the window shows the picked entity's green ring, as its centre (x, y), or None: with the on-screen
    display hidden it is the only green the scene draws."""
    try:
        grab = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        return None
    if grab.returncode != 0 or len(grab.stdout) != WIDTH * HEIGHT * 3:
        return None
    pixels = numpy.frombuffer(grab.stdout, numpy.uint8).reshape(HEIGHT, WIDTH, 3).astype(int)
    green = (pixels[:, :, 1] > 120) & (pixels[:, :, 0] < 100) & (pixels[:, :, 2] < 100)
    ys, xs = numpy.nonzero(green)
    if len(xs) == 0:
        return None
    return (xs.min() + xs.max()) / 2, (ys.min() + ys.max()) / 2


def file_size(folder, suffix):
    """The size of the one file in the folder whose name ends so, or 0 while there is none."""
    if not os.path.isdir(folder):
        return 0
    names = [name for name in os.listdir(folder) if name.endswith(suffix)]
    return os.path.getsize(os.path.join(folder, names[0])) if len(names) == 1 else 0


class Run:
    """The program in the background with its console gathered. The shared X server can refuse a new
    client for a moment while many tests connect: such a start is made again."""

    def __init__(self, args, env=None):
        self.command = [KELVANE, f"--window-size={WIDTH}x{HEIGHT}", "--sample-rate", str(RATE)] + args
        self.lines = []
        for attempt in range(4):
            self.lines = []
            self.process = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                            env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy", **(env or {})))
            self.reader = threading.Thread(target=lambda: self.lines.extend(self.process.stdout), daemon=True)
            self.reader.start()
            if self.wait_for("scene canvas:") or REFUSED not in self.output:
                return
            self.process.wait()
            time.sleep(0.5 * (attempt + 1))

    @property
    def output(self):
        return "".join(self.lines)

    def count(self, text):
        return sum(text in line for line in self.lines)

    def wait_for(self, text, times=1, timeout=60):
        """True once the console has shown the text that many times."""
        deadline = time.monotonic() + timeout
        while self.count(text) < times:
            if self.process.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=120)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.reader.join(timeout=10)
        return self.process.returncode


class EditingWindow(unittest.TestCase):
    def setUp(self):
        self.run_ = None

    def tearDown(self):
        if self.run_:
            self.run_.close()

    def whole_runs(self, attempt):
        """attempt() makes one whole run of the program, in folders of its own, and returns its status and output.
        It is made again while that output shows the leak check's tracer crashing at the exit (no finding)."""
        def in_new_folders():
            self.tmp = tempfile.TemporaryDirectory()
            self.addCleanup(self.tmp.cleanup)
            self.resources = os.path.join(self.tmp.name, "resources")
            self.project = os.path.join(self.tmp.name, "fixture.kelvane")
            self.state = os.path.join(self.project, "project.json")
            return attempt()

        status, output = leak_tracer.again_while_the_tracer_crashed(in_new_folders, lambda result: result[1])
        self.assertEqual(status, 0, output[-3000:])

    def start(self, args, env=None):
        """The program with these arguments, its window focused; the window's id."""
        self.run_ = run = Run(["--resource-path", self.resources] + args, env)
        self.assertIn("scene canvas:", run.output, run.output[-3000:])
        window = xdotool("search", "--all", "--pid", str(run.process.pid), "--class", WINDOW_CLASS).split()
        self.assertTrue(window, run.output[-3000:])
        # No window manager runs: the window takes the keyboard by itself.
        xdotool("windowfocus", "--sync", window[0])
        return window[0]

    def hide_display(self):
        """The info panel and the legend hidden: what the tests read of the picture is the scene's."""
        self.command("i", "INFO off", 1)
        self.command("shift+i", "OPS off", 1)

    def pick_at(self, window, x, y):
        """The pointer to (x, y) of the window, then the frames' pick of the entity there awaited: its ring is
        drawn centred on it."""
        xdotool("mousemove", "--window", window, str(x), str(y))
        self.wait_until(lambda: self.near(picked_ring(window), x, y), f"a picked entity's ring at ({x}, {y})")

    @staticmethod
    def near(centre, x, y):
        return centre is not None and abs(centre[0] - x) <= 2 and abs(centre[1] - y) <= 2

    def wait_until(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            self.assertLess(time.monotonic(), deadline, "no " + what + "\n" + self.run_.output[-3000:])
            time.sleep(0.05)

    def oscillator(self, key):
        return json.loads(jq(".generators[0]." + key, self.state))

    def command(self, key, console_line, times, command_key="ctrl"):
        """A command key held around a key, as a Linux user types it: Ctrl (Super is taken by the desktop)."""
        xdotool("key", command_key + "+" + key)
        self.assertTrue(self.run_.wait_for(console_line, times), self.run_.output[-3000:])

    def test_drag_tweak_undo_save_and_record(self):
        def attempt():
            os.makedirs(self.project)
            with open(self.state, "w") as f:
                json.dump(PROJECT, f)
            window = self.start(["--project", self.project])
            run = self.run_
            self.assertEqual(xdotool("getwindowname", window), "kelvane \u2014 fixture")

            # Over the oscillator, which a frame picks; DRAG carries it on the snapped cursor (grid 32). The first
            # 20 pixels, still over it, snap to 32: once it is drawn there the drag holds it, and the cursor goes on
            # to 100 pixels right, which snap to 96. DRAG is let go once a frame has drawn it there.
            self.hide_display()
            self.pick_at(window, WIDTH // 2, HEIGHT // 2)
            xdotool("keydown", "d")
            xdotool("mousemove", "--window", window, str(WIDTH // 2 + 20), str(HEIGHT // 2))
            self.wait_until(lambda: self.near(picked_ring(window), WIDTH // 2 + 32, HEIGHT // 2), "ring dragged to 32")
            for step in range(2, 6):
                xdotool("mousemove", "--window", window, str(WIDTH // 2 + 20 * step), str(HEIGHT // 2))
            self.wait_until(lambda: self.near(picked_ring(window), WIDTH // 2 + 96, HEIGHT // 2), "ring dragged to 96")
            xdotool("keyup", "d")
            self.assertTrue(run.wait_for("DRAG Generator Oscillator[001]"), run.output[-3000:])
            self.command("s", "SAVED", 1)
            self.assertEqual(self.oscillator("position"), {"x": 96, "y": 0})

            self.command("z", "UNDO DRAG Generator Oscillator[001]", 1)
            self.command("s", "SAVED", 2)
            self.assertEqual(self.oscillator("position"), {"x": 0, "y": 0})

            # Parameter mode on the oscillator: FREQUENCY is its first row, RIGHT its fine step of 1 Hz.
            frequency = self.oscillator("frequency")
            self.pick_at(window, WIDTH // 2, HEIGHT // 2)
            xdotool("key", "p", "Right")
            self.assertTrue(run.wait_for("TWEAK FREQUENCY Generator Oscillator[001]"), run.output[-3000:])
            self.command("s", "SAVED", 3)
            self.assertAlmostEqual(self.oscillator("frequency"), frequency + 1, delta=0.001)
            xdotool("key", "Escape")
            self.command("z", "UNDO TWEAK FREQUENCY Generator Oscillator[001]", 1)
            self.command("s", "SAVED", 4)
            self.assertAlmostEqual(self.oscillator("frequency"), frequency, delta=0.001)

            # NEW while recording: the recording goes on into the file it began.
            folder = os.path.join(self.project, "recordings")
            self.command("shift+r", "RECORD ON", 1, command_key="super")
            # A quarter of a second of sound reaches the file, then as much again after NEW.
            quarter = RATE // 4 * 2 * 4
            self.wait_until(lambda: file_size(folder, ".wav") > quarter, "recorded sound")
            self.command("n", "NEW PROJECT", 1)
            self.assertEqual(xdotool("getwindowname", window), "kelvane \u2014 untitled")
            at_new = file_size(folder, ".wav")
            self.wait_until(lambda: file_size(folder, ".wav") > at_new + quarter, "sound recorded after NEW")
            self.command("shift+r", "RECORD OFF", 1, command_key="super")
            recordings = [os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".wav")]
            self.assertEqual(len(recordings), 1, run.output[-3000:])
            wav = recordings[0]
            self.assertEqual(soxi("-c", wav), "2")
            self.assertEqual(soxi("-b", wav), "32")
            self.assertEqual(soxi("-e", wav), "Floating Point PCM")
            self.assertEqual(soxi("-r", wav), str(RATE))
            self.assertGreater(rms(wav), 0.0)

            # The fresh project: an oscillator made at the centre (where the pointer is when the key comes) is saved
            # into a new untitled folder.
            xdotool("mousemove", "--window", window, str(WIDTH // 2), str(HEIGHT // 2))
            xdotool("key", "g", "1")
            self.assertTrue(run.wait_for("CREATE Generator Oscillator[001]"), run.output[-3000:])
            self.command("s", "SAVED", 5)
            projects = os.path.join(self.tmp.name, "resources", "projects")
            saved = [name for name in os.listdir(projects) if name.startswith("untitled-")]
            self.assertEqual(len(saved), 1, run.output[-3000:])
            state = os.path.join(projects, saved[0], "project.json")
            self.assertEqual(jq("[.generators[] | {type, position}]", state),
                             '[{"type":"generator_oscillator","position":{"x":0,"y":0}}]')
            # A speech voice speaks once the key has let go of the scene; NEW empties the scene.
            xdotool("key", "g", "4")
            self.assertTrue(run.wait_for("creating SAM generator"), run.output[-3000:])
            self.command("n", "NEW PROJECT", 2)
            self.assertEqual(xdotool("getwindowname", window), "kelvane \u2014 untitled")
            self.command("s", "SAVED", 6)
            saved = [name for name in os.listdir(projects) if name.startswith("untitled-")]
            newest = max((os.path.join(projects, name, "project.json") for name in saved), key=os.path.getmtime)
            self.assertEqual(jq(".generators // [] | length", newest), "0")
            return run.close(), run.output

        self.whole_runs(attempt)

    def test_a_created_oscillator_tweaked_in_a_project_named_night(self):
        def attempt():
            window = self.start([])
            run = self.run_
            self.hide_display()
            xdotool("mousemove", "--window", window, str(WIDTH // 2), str(HEIGHT // 2))
            xdotool("key", "g", "1")
            self.assertTrue(run.wait_for("CREATE Generator Oscillator[001]"), run.output[-3000:])
            xdotool("key", "G", "Return")
            self.assertTrue(run.wait_for("EDIT NAME started"), run.output[-3000:])
            xdotool("type", "night")
            xdotool("key", "Return")
            self.assertTrue(run.wait_for("EDIT finished: 'night'"), run.output[-3000:])
            xdotool("key", "Escape")
            self.command("s", "SAVED", 1)
            night = os.path.join(self.resources, "projects", "night.kelvane")
            self.state = os.path.join(night, "project.json")
            self.assertTrue(os.path.isfile(self.state), run.output[-3000:])
            self.assertEqual(xdotool("getwindowname", window), "kelvane \u2014 night")
            frequency = self.oscillator("frequency")

            # "p" over the new oscillator and RIGHT: one fine step up; ESC and ctrl+z: back.
            self.pick_at(window, WIDTH // 2, HEIGHT // 2)
            xdotool("key", "p", "Right")
            self.assertTrue(run.wait_for("TWEAK FREQUENCY Generator Oscillator[001]"), run.output[-3000:])
            self.command("s", "SAVED", 2)
            self.assertAlmostEqual(self.oscillator("frequency"), frequency + 1, delta=0.001)
            xdotool("key", "Escape")
            self.command("z", "UNDO TWEAK FREQUENCY Generator Oscillator[001]", 1)
            self.command("s", "SAVED", 3)
            self.assertAlmostEqual(self.oscillator("frequency"), frequency, delta=0.001)
            return run.close(), run.output

        self.whole_runs(attempt)

    def test_an_opened_leftover_keeps_what_is_recorded_and_saved_there(self):
        """A copy that a crash cut short (its maker gone) and that the user opens is a project from then on: a
        take recorded into it and a ctrl+s into it outlive another Kelvane started meanwhile with the same
        resource folder, whose start sweeps the projects folder."""
        def attempt():
            gone = subprocess.Popen(["true"])
            gone.wait()
            projects = os.path.join(self.resources, "projects")
            leftover = os.path.join(projects, f".b.kelvane.tmp-{gone.pid}-0")
            os.makedirs(leftover)
            with open(os.path.join(leftover, "project.json"), "w") as f:
                json.dump(PROJECT, f)
            window = self.start(["--project", leftover])
            run = self.run_
            self.assertTrue(run.wait_for("RECOVERED AS 'b-recovered'"), run.output[-3000:])
            self.project = os.path.join(projects, "b-recovered.kelvane")
            self.assertEqual(xdotool("getwindowname", window), "kelvane \u2014 b-recovered")

            folder = os.path.join(self.project, "recordings")
            self.command("shift+r", "RECORD ON", 1)
            self.wait_until(lambda: file_size(folder, ".wav") > RATE // 4 * 2 * 4, "recorded sound")
            self.command("shift+r", "RECORD OFF", 1)
            self.command("s", "SAVED", 1)

            # A whole run of its own, made again alone: its start then sweeps the folder once more.
            other = leak_tracer.again_while_the_tracer_crashed(
                lambda: subprocess.run([KELVANE, "--resource-path", self.resources, f"--window-size={WIDTH}x{HEIGHT}",
                                        "--quit-after-frames", "1"], capture_output=True, text=True, timeout=300,
                                       env=dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy")),
                lambda done: done.stderr)
            self.assertEqual(other.returncode, 0, other.stdout[-3000:] + other.stderr[-3000:])
            self.assertIn("rendered 1 frames, quitting", other.stdout)
            return run.close(), run.output

        self.whole_runs(attempt)
        folder = os.path.join(self.project, "recordings")
        self.assertEqual(os.listdir(os.path.dirname(self.project)), ["b-recovered.kelvane"])
        self.assertEqual(jq(".generators | length", os.path.join(self.project, "project.json")), "1")
        takes = os.listdir(folder)
        self.assertEqual(len(takes), 1, takes)
        self.assertEqual(soxi("-c", os.path.join(folder, takes[0])), "2")
        self.assertGreater(rms(os.path.join(folder, takes[0])), 0.0)

    def test_failures_show_in_the_window_and_leave_no_folder(self):
        """On a full disk ctrl+s fails in place and as a new project, and without a dialog program ctrl+o opens
        nothing: each failure has its line in the window's message row (printed as it is shown), and the save
        as a new project leaves no folder behind."""
        def attempt():
            disk = tempfile.mkdtemp()
            self.addCleanup(os.rmdir, disk)
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk], capture_output=True,
                                     text=True)
            if mounted.returncode != 0:
                self.skipTest("no small disk can be mounted here: " + mounted.stderr.strip())
            self.addCleanup(subprocess.run, ["umount", "-l", disk])
            self.resources = os.path.join(disk, "resources")
            self.project = os.path.join(disk, "fixture.kelvane")
            self.state = os.path.join(self.project, "project.json")
            os.makedirs(os.path.join(self.project, "samples"))
            with open(self.state, "w") as f:
                json.dump(PROJECT, f)
            subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", os.path.join(self.project, "samples", "own.wav"),
                            "synth", "1", "sine", "440"], check=True)
            window = self.start(["--project", self.project], env={"SDL_FILE_DIALOG_DRIVER": "none"})
            run = self.run_
            self.assertEqual(xdotool("getwindowname", window), "kelvane \u2014 fixture")

            filler = os.path.join(disk, "filler")
            fd = os.open(filler, os.O_WRONLY | os.O_CREAT)
            for size in (65536, 4096, 1):
                try:
                    while True:
                        os.write(fd, b"\0" * size)
                except OSError:
                    pass
            os.close(fd)
            with open(self.state) as f:
                state_before = f.read()
            self.command("s", "SAVE FAILED. NOTHING SAVED", 1)
            self.assertIn("SAVE FAILED. SAVING AS NEW", run.output)
            self.assertEqual(run.count(" : SAVED\n"), 0, run.output[-3000:])
            projects = os.path.join(self.resources, "projects")
            self.assertEqual([name for name in os.listdir(projects) if name.startswith("untitled-")], [],
                             run.output[-3000:])
            with open(self.state) as f:
                self.assertEqual(f.read(), state_before)
            self.assertEqual(xdotool("getwindowname", window), "kelvane \u2014 fixture")

            self.command("o", "FOLDER DIALOG FAILED. NOTHING CHANGES", 1)
            os.remove(filler)
            return run.close(), run.output

        self.whole_runs(attempt)


if __name__ == "__main__":
    unittest.main()
