"""The kelvane program run as a user runs it: offline renders of the demo project, checked with
sox/soxi and Python's json; failures must exit non-zero and write nothing."""
import array
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import wave

KELVANE = sys.argv.pop(1)
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
DEMO = os.path.join(SOURCE, "examples", "demo.kelvane")


def run(*args, cwd=None):
    env = dict(os.environ, NO_COLOR="1")
    return subprocess.run([KELVANE, *args], capture_output=True, text=True, cwd=cwd, env=env, timeout=600)


def soxi(flag, path):
    return subprocess.run(["soxi", flag, path], capture_output=True, text=True, check=True).stdout.strip()


def sox_stat(path):
    err = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True, check=True).stderr
    values = {}
    for line in err.splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            try:
                values[key.strip()] = float(value)
            except ValueError:
                pass
    return values


class OfflineRender(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.resources = os.path.join(self.tmp.name, "resources")  # an empty library

    def tearDown(self):
        self.tmp.cleanup()

    def render(self, *extra):
        out = os.path.join(self.tmp.name, "x.wav")
        report = os.path.join(self.tmp.name, "r.json")
        result = run("--resource-path", self.resources, "--render-offline", DEMO, "--seconds", "10",
                     "--out", out, "--report", report, *extra)
        return result, out, report

    def check(self, rate, blocks):
        result, out, report = self.render(*([] if rate == 44100 else ["--sample-rate", str(rate)]))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(soxi("-c", out), "2")
        self.assertEqual(soxi("-r", out), str(rate))
        self.assertEqual(soxi("-b", out), "32")
        self.assertEqual(soxi("-e", out), "Floating Point PCM")
        self.assertEqual(int(soxi("-s", out)), blocks * 1024)
        stat = sox_stat(out)
        self.assertLessEqual(stat["Maximum amplitude"], 1.0)
        self.assertGreaterEqual(stat["Minimum amplitude"], -1.0)
        self.assertGreater(stat["RMS     amplitude"], 0.0)
        with open(report) as f:
            doc = json.load(f)
        self.assertEqual(doc["mode"], "offline")
        self.assertEqual(doc["audio"]["compute"]["count"], blocks)
        self.assertEqual(doc["allocations"]["audio_thread"], 0)
        self.assertEqual(doc["audio_config"]["sample_rate"], rate)
        # The printed report is the same document.
        self.assertIn('"mode": "offline"', result.stdout)
        self.assertIn("x realtime", result.stdout)
        self.assertIn("wrote '" + out + "'", result.stdout)

    def test_demo_at_44100(self):
        self.check(44100, 431)

    def test_demo_at_48000(self):
        self.check(48000, 469)

    def test_missing_project_exits_1_and_writes_nothing(self):
        out = os.path.join(self.tmp.name, "never.wav")
        missing = os.path.join(self.tmp.name, "nothing.kelvane")
        result = run("--resource-path", self.resources, "--render-offline", missing, "--out", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot open '" + missing + "' for the offline render", result.stderr)
        self.assertFalse(os.path.exists(out))

    def test_a_full_disk_is_not_a_success(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        result = run("--resource-path", self.resources, "--render-offline", DEMO, "--seconds", "2",
                     "--out", "/dev/full")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertNotIn("wrote '/dev/full'", result.stdout)

    def test_a_leftover_copy_that_is_rendered_is_kept(self):
        """A folder named as an interrupted copy whose maker is gone is a project once it is opened."""
        gone = subprocess.Popen(["true"])
        gone.wait()
        leftover = os.path.join(self.tmp.name, f".demo.kelvane.tmp-{gone.pid}-0")
        shutil.copytree(DEMO, leftover)
        before = sorted(os.listdir(leftover))
        out = os.path.join(self.tmp.name, "left.wav")
        result = run("--resource-path", self.resources, "--render-offline", leftover, "--seconds", "1",
                     "--out", out)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(sorted(os.listdir(leftover)), before)
        self.assertGreater(int(soxi("-s", out)), 0)

    def test_samples_at_rates_audio_files_do_not_use_are_refused(self):
        """A 1 Hz file of a few bytes, resampled to the render's rate, would ask for gigabytes: it is
        refused with a warning naming it, and the rest of the project renders."""
        project = os.path.join(self.tmp.name, "hum.kelvane")
        files = [os.path.join(project, "samples", "tiny.wav"), os.path.join(self.resources, "samples", "hum.wav")]
        for path in files:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with wave.open(path, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(1)
                w.writeframes(bytes(4410))
        with open(os.path.join(project, "project.json"), "w") as f:
            json.dump({"version": 4, "listeners": [{"type": "listener", "id": 1}],
                       "generators": [{"type": "generator_sampler", "id": 2, "sample_name": "tiny"},
                                      {"type": "generator_sampler", "id": 3, "sample_name": "hum"},
                                      {"type": "generator_oscillator", "id": 4}]}, f)
        out = os.path.join(self.tmp.name, "hum.wav")
        result = run("--resource-path", self.resources, "--render-offline", project, "--seconds", "1", "--out", out)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for path in files:
            self.assertIn("loadSample(): refused '" + path + "': a sample rate of 1 Hz is outside the 4000 to 384000 Hz"
                          " audio files use", result.stderr)
            self.assertIn("failed to load sample: " + path, result.stderr)
        self.assertEqual(int(soxi("-s", out)), 44 * 1024)
        self.assertGreater(sox_stat(out)["RMS     amplitude"], 0.0)

    def start_render(self, *args):
        """A render started with the default actions of the signals that end it; its console goes to files (a
        pipe nobody reads would stop the render once it is full)."""
        restore = lambda: [signal.signal(s, signal.SIG_DFL) for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
        console = [open(os.path.join(self.tmp.name, name), "w+") for name in ("stdout", "stderr")]
        render = subprocess.Popen([KELVANE, "--resource-path", self.resources, "--render-offline", DEMO, *args],
                                  stdout=console[0], stderr=console[1], env=dict(os.environ, NO_COLOR="1"),
                                  preexec_fn=restore)
        self.addCleanup(render.kill)
        for file in console:
            self.addCleanup(file.close)
        render.console = console
        return render

    def long_render(self, out, *extra):
        """A render of an hour, and the file it writes beside `out`, once that holds the first blocks."""
        render = self.start_render("--seconds", "3600", "--out", out, *extra)
        written = os.path.join(os.path.dirname(out), f".{os.path.basename(out)}.render-{render.pid}")
        deadline = time.monotonic() + 120
        while not (os.path.exists(written) and os.path.getsize(written) > 65536):
            self.assertIsNone(render.poll(), self.console_of(render))
            self.assertLess(time.monotonic(), deadline, self.console_of(render))
            time.sleep(0.02)
        return render, written

    @staticmethod
    def console_of(render):
        """What the render printed: its standard output and its standard error."""
        texts = []
        for file in render.console:
            file.seek(0)
            texts.append(file.read())
        return texts

    def output_folder(self):
        folder = os.path.join(self.tmp.name, "out")
        os.makedirs(folder)
        return folder

    def test_an_interrupted_render_leaves_the_old_output_and_nothing_beside_it(self):
        """The output an earlier render wrote stays; the report an earlier run wrote goes, so that no other run's
        figures read as this one's."""
        folder = self.output_folder()
        out = os.path.join(folder, "x.wav")
        report = os.path.join(self.tmp.name, "r.json")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                with open(out, "w") as f:
                    f.write("the old render")
                with open(report, "w") as f:
                    f.write('{"mode": "offline", "seconds": 1}')
                render, _ = self.long_render(out, "--report", report)
                render.send_signal(number)
                render.wait(timeout=120)
                stdout, stderr = self.console_of(render)
                # It still dies of the signal, as the shell that started it expects.
                self.assertEqual(render.returncode, -number, stdout + stderr)
                self.assertIn("the render was interrupted. '" + out + "' is left as it was.", stderr)
                self.assertIn("removed the earlier report '" + report + "'", stderr)
                self.assertEqual(os.listdir(folder), ["x.wav"])
                with open(out) as f:
                    self.assertEqual(f.read(), "the old render")
                self.assertFalse(os.path.exists(report))

    def test_a_signal_ends_a_render_stuck_on_a_pipe(self):
        """A render blocked in a write to a pipe whose reader stopped reading, or in the open of a report pipe that
        nobody opens for reading, ends on SIGINT, SIGTERM or a hangup as killed by it, with nothing beside its
        files."""
        folder = self.output_folder()
        fifo = os.path.join(folder, "stuck")
        out = os.path.join(folder, "x.wav")
        os.mkfifo(fifo)

        def out_to_a_pipe_never_read(reader):
            # One page: the header fills the pipe, and the first block of samples can only wait.
            fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)
            render = self.start_render("--seconds", "3600", "--out", fifo)
            held = array.array("i", [0])
            return render, lambda: fcntl.ioctl(reader, termios.FIONREAD, held) == 0 and held[0] > 0

        def report_to_a_pipe_never_opened(reader):
            render = self.start_render("--seconds", "1", "--out", out, "--report", fifo)
            # The report is printed before it is written.
            return render, lambda: '"allocations": {"audio_thread"' in self.console_of(render)[0]

        for case in (out_to_a_pipe_never_read, report_to_a_pipe_never_opened):
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(case=case.__name__, signal=number.name):
                    # Each render gets a pipe of its own: what an earlier one left in it goes with its reader.
                    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK) if case is out_to_a_pipe_never_read else -1
                    try:
                        self.end_stuck_render(*case(reader), number)
                    finally:
                        if reader >= 0:
                            os.close(reader)
                    self.assertEqual(sorted(os.listdir(folder)),
                                     ["stuck"] if case is out_to_a_pipe_never_read else ["stuck", "x.wav"])
                    if case is report_to_a_pipe_never_opened:
                        self.assertEqual(int(soxi("-s", out)), 44 * 1024)

    def end_stuck_render(self, render, stuck, number):
        """Sends the signal once the render is stuck and checks that it ended as killed by it."""
        deadline = time.monotonic() + 120
        while not stuck():
            self.assertIsNone(render.poll(), self.console_of(render))
            self.assertLess(time.monotonic(), deadline, self.console_of(render))
            time.sleep(0.02)
        render.send_signal(number)
        try:
            render.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail(f"{number.name} did not end the render")
        self.assertEqual(render.returncode, -number, self.console_of(render))
        self.assertIn("the render was interrupted", self.console_of(render)[1])

    def test_what_a_killed_render_left_goes_with_the_next_render(self):
        folder = self.output_folder()
        out = os.path.join(folder, "x.wav")
        render, written = self.long_render(out)
        render.kill()
        render.wait()
        # Not a render's leftover: one of a maker that still runs, one with a name a render never makes, a link.
        kept = [f".x.wav.render-{os.getpid()}", f".x.wav.render-0{render.pid}", ".x.wav.render-", ".y.wav.render-1"]
        for name in kept:
            with open(os.path.join(folder, name), "w") as f:
                f.write("not a render")
        gone = subprocess.Popen(["true"])
        gone.wait()
        os.symlink(kept[0], os.path.join(folder, f".x.wav.render-{gone.pid}"))
        kept.append(f".x.wav.render-{gone.pid}")
        result = run("--resource-path", self.resources, "--render-offline", DEMO, "--seconds", "1", "--out", out)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("removed '" + written + "', left by an interrupted render", result.stdout)
        self.assertEqual(sorted(os.listdir(folder)), sorted(kept + ["x.wav"]))
        self.assertEqual(int(soxi("-s", out)), 44 * 1024)

    def test_what_is_at_the_name_of_the_unfinished_output_is_replaced_not_used(self):
        """The file a render writes beside `--out` carries its process id; a pipe or a link found at that name (left
        there by someone else) neither stalls the render nor takes its output elsewhere."""
        folder = self.output_folder()
        out = os.path.join(folder, "x.wav")
        elsewhere = os.path.join(self.tmp.name, "someone-else.wav")
        for kind in ("pipe", "link"):
            with self.subTest(kind=kind):
                with open(elsewhere, "w") as f:
                    f.write("not ours")

                def plant():
                    at = os.path.join(folder, f".x.wav.render-{os.getpid()}")  # the pid the render will have
                    os.mkfifo(at) if kind == "pipe" else os.symlink(elsewhere, at)

                env = dict(os.environ, NO_COLOR="1")
                try:
                    result = subprocess.run([KELVANE, "--resource-path", self.resources, "--render-offline", DEMO,
                                             "--seconds", "1", "--out", out], capture_output=True, text=True,
                                            env=env, preexec_fn=plant, timeout=120)
                except subprocess.TimeoutExpired:
                    self.fail("the render stalled")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(os.listdir(folder), ["x.wav"])
                self.assertFalse(os.path.islink(out))
                self.assertEqual(int(soxi("-s", out)), 44 * 1024)
                with open(elsewhere) as f:
                    self.assertEqual(f.read(), "not ours")

    def test_without_out_no_file_is_written(self):
        result = run("--resource-path", self.resources, "--render-offline", DEMO, "--seconds", "1",
                     cwd=self.tmp.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('"mode": "offline"', result.stdout)
        self.assertEqual([f for f in os.listdir(self.tmp.name) if f.endswith(".wav")], [])


class CommandLine(unittest.TestCase):
    def test_help_exits_0(self):
        result = run("--project", "-h")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("Kelvane 0.5.1\n\nusage: kelvane [options]\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
