"""`--report` and `--out` naming a stream of the program (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, a
link to one) where a cron job or a CI step keeps its log: the render and the benchmark write into the stream as it
stands, after the lines the log held and the run's own console lines, and never replace or remove the file behind
it, whether the run finishes or a signal cuts it short. A benchmark whose report is a pipe nobody reads ends on
each signal.

usage: report_stream_test.py <kelvane executable> [OfflineRender | Benchmark]   (Benchmark needs an X server)
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

KELVANE = os.path.abspath(sys.argv.pop(1))
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
DEMO = os.path.join(SOURCE, "examples", "demo.kelvane")
EARLIER = "2026-01-01 02:00:00 a line the job's earlier run left in its log\n"
REFUSED = "couldn't initialize platform backend"

# Where the shell sends the program's streams: the log ($LOG) takes the named stream, the rest goes to $CONSOLE.
STDOUT = '>>"$LOG" 2>&1'
STDERR = '2>>"$LOG" >>"$CONSOLE"'
FD3 = '3>>"$LOG" >>"$CONSOLE" 2>&1'
# `> x.wav`: standard output is the output file alone ($LOG, emptied), standard error the console; after it, a
# descriptor 3 that is standard output again.
ALONE = '>"$LOG" 2>>"$CONSOLE"'
ALONE_AS_FD3 = '>"$LOG" 3>&1 2>>"$CONSOLE"'


def default_signal_actions():
    """The signals that end a run act as in a terminal, whatever the test's own runner ignores."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def last_report(text, mode):
    """The last report of the mode in the text, parsed."""
    at = text.rfind('{\n  "mode": "%s"' % mode)
    if at < 0:
        return None
    return json.JSONDecoder().raw_decode(text, at)[0]


class StreamRun:
    """A folder with the job's log, holding a line of an earlier run."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.resources = os.path.join(self.tmp.name, "resources")
        self.log = os.path.join(self.tmp.name, "run.log")
        self.console = os.path.join(self.tmp.name, "console.log")

    def start(self, args, redirections, stdout=None, **env):
        """The program as the job's shell starts it, with the log opened to append; the shell gives way to it, so
        signals reach the program itself."""
        for path, text in ((self.log, EARLIER), (self.console, "")):
            with open(path, "w") as f:
                f.write(text)
        env = dict(os.environ, NO_COLOR="1", LOG=self.log, CONSOLE=self.console, **env)
        run = subprocess.Popen(["sh", "-c", 'exec "$@" ' + redirections, "sh", KELVANE, "--resource-path",
                                self.resources, *args], env=env, preexec_fn=default_signal_actions,
                               stdin=subprocess.DEVNULL, stdout=stdout)
        self.addCleanup(lambda: run.poll() is None and (run.kill(), run.wait()))
        return run

    def texts(self):
        """The log as bytes (None once it is gone), and everything the run printed as text."""
        def read(path):
            try:
                with open(path, "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return None
        log, console = read(self.log), read(self.console)
        return log, ((log or b"") + (console or b"")).decode("utf-8", "replace")

    def wait_until(self, run, done, what):
        deadline = time.monotonic() + 120
        while not done():
            self.assertIsNone(run.poll(), f"the run ended before {what}:\n" + self.texts()[1][-3000:])
            self.assertLess(time.monotonic(), deadline, f"no {what}:\n" + self.texts()[1][-3000:])
            time.sleep(0.02)

    def assert_log_kept(self, log, printed, console_in_log):
        """The log still holds what it held, and the run's console lines where they went into it."""
        self.assertIsNotNone(log, "the log was removed:\n" + printed[-3000:])
        self.assertTrue(log.startswith(EARLIER.encode()), "the log lost its earlier lines:\n" + printed[-3000:])
        if console_in_log:
            self.assertIn("OSTREL.CONSOLE : OPENED", log.decode("utf-8", "replace"))


class OfflineRender(StreamRun, unittest.TestCase):
    def render_into_a_file(self, *options):
        """The bytes of the same render into a file."""
        out = os.path.join(self.tmp.name, "into-a-file.wav")
        run = self.start(["--render-offline", DEMO, "--seconds", "1", "--out", out, *options], '>>"$CONSOLE" 2>&1')
        self.assertEqual(run.wait(timeout=120), 0, self.texts()[1][-3000:])
        with open(out, "rb") as f:
            return f.read()

    def assert_one_wav(self, wav, expected, printed):
        """sox reads the WAV of the render, and it is the render into a file, byte for byte."""
        path = os.path.join(self.tmp.name, "read-back.wav")
        with open(path, "wb") as f:
            f.write(wav)
        info = subprocess.run(["soxi", path], capture_output=True, text=True)
        self.assertEqual(info.returncode, 0, info.stderr + printed[-3000:])
        frames = subprocess.run(["soxi", "-s", path], capture_output=True, text=True)
        self.assertEqual(frames.stdout.strip(), str(44 * 1024), frames.stderr)
        self.assertTrue(wav == expected, "%d bytes against %d of the render into a file; it starts %r" %
                        (len(wav), len(expected), wav[:80]))

    def console_text(self):
        with open(self.console, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def test_standard_output_holds_the_wav_alone(self):
        """`--out /dev/stdout > x.wav`, by any name of standard output: the console's lines and the report's echo
        go to standard error, those of the options read before `--out` too."""
        options = ["--swap-stereo", "--fullscreen"]
        expected = self.render_into_a_file(*options)
        link = os.path.join(self.tmp.name, "stdout-link")
        os.symlink("/dev/stdout", link)
        report = os.path.join(self.tmp.name, "r.json")
        for path, redirections in (("/dev/stdout", ALONE), ("/dev/fd/1", ALONE), ("/proc/self/fd/1", ALONE),
                                   (link, ALONE), ("/dev/fd/3", ALONE_AS_FD3)):
            with self.subTest(path=path, redirections=redirections):
                run = self.start([*options, "--render-offline", DEMO, "--seconds", "1", "--out", path, "--report",
                                  report], redirections)
                self.assertEqual(run.wait(timeout=120), 0, self.texts()[1][-3000:])
                log, printed = self.texts()
                self.assert_one_wav(log, expected, printed)
                console = self.console_text()
                for line in ("OSTREL.CONSOLE : OPENED", "swapping left and right output channels",
                             "wrote '%s'" % path):
                    self.assertIn(line, console)
                self.assertIsNotNone(last_report(console, "offline"), console[-3000:])

    def test_a_pipe_from_standard_output_takes_the_wav_alone(self):
        """`--out /dev/stdout | sox -t wav - out.flac`, and the same pipe read whole."""
        expected = self.render_into_a_file()
        flac = os.path.join(self.tmp.name, "out.flac")
        run = self.start(["--render-offline", DEMO, "--seconds", "1", "--out", "/dev/stdout"], '2>>"$CONSOLE"',
                         stdout=subprocess.PIPE)
        sox = subprocess.run(["sox", "-t", "wav", "-", flac], stdin=run.stdout, capture_output=True, text=True)
        run.stdout.close()
        self.assertEqual(run.wait(timeout=120), 0, self.console_text()[-3000:])
        self.assertEqual(sox.returncode, 0, sox.stderr)
        frames = subprocess.run(["soxi", "-s", flac], capture_output=True, text=True)
        self.assertEqual(frames.stdout.strip(), str(44 * 1024), frames.stderr)

        run = self.start(["--render-offline", DEMO, "--seconds", "1", "--out", "/dev/stdout"], '2>>"$CONSOLE"',
                         stdout=subprocess.PIPE)
        wav = run.stdout.read()
        run.stdout.close()
        self.assertEqual(run.wait(timeout=120), 0, self.console_text()[-3000:])
        self.assert_one_wav(wav, expected, self.console_text())

    def test_standard_output_holds_the_report_alone(self):
        """`--report /dev/stdout > r.json`: one JSON document, the report's echo on standard error."""
        for path, redirections in (("/dev/stdout", ALONE), ("/proc/self/fd/1", ALONE), ("/dev/fd/3", ALONE_AS_FD3)):
            with self.subTest(path=path, redirections=redirections):
                run = self.start(["--render-offline", DEMO, "--seconds", "1", "--report", path], redirections)
                self.assertEqual(run.wait(timeout=120), 0, self.texts()[1][-3000:])
                with open(self.log, "rb") as f:
                    report = json.loads(f.read().decode("utf-8"))
                self.assertEqual(report["mode"], "offline")
                self.assertEqual(report["audio"]["compute"]["count"], 44)
                console = self.console_text()
                self.assertIn("benchmark report written to '%s'" % path, console)
                self.assertEqual(last_report(console, "offline"), report)

    def test_a_finished_render_writes_into_the_stream(self):
        link = os.path.join(self.tmp.name, "report-link")
        os.symlink("/dev/fd/3", link)
        out = os.path.join(self.tmp.name, "x.wav")
        cases = [
            # option, the path it names, where the shell sends the streams
            ("--report", "/dev/stdout", STDOUT),
            ("--report", "/dev/stderr", STDERR),
            ("--report", "/proc/self/fd/3", FD3),
            ("--report", link, FD3),
            ("--out", "/dev/fd/3", FD3),
        ]
        for option, path, redirections in cases:
            with self.subTest(option=option, path=path, redirections=redirections):
                extra = ["--out", out] if option == "--report" else []
                run = self.start(["--render-offline", DEMO, "--seconds", "1", option, path, *extra], redirections)
                self.assertEqual(run.wait(timeout=120), 0, self.texts()[1][-3000:])
                log, printed = self.texts()
                self.assert_log_kept(log, printed, redirections == STDOUT)
                if option == "--report":
                    self.assertIn("benchmark report written to '" + path + "'", printed)
                    self.assertEqual(last_report(log.decode(), "offline")["audio"]["compute"]["count"], 44)
                else:
                    # A WAV of the blocks rendered, after the earlier run's line.
                    wav = os.path.join(self.tmp.name, "from-the-log.wav")
                    with open(wav, "wb") as f:
                        f.write(log[len(EARLIER):])
                    frames = subprocess.run(["soxi", "-s", wav], capture_output=True, text=True)
                    self.assertEqual(frames.stdout.strip(), str(44 * 1024), frames.stderr)

    def test_a_pipe_takes_the_whole_wav(self):
        """A pipe takes the header once, before the frames: it tells the frames to come, and the render that got
        them all through is a success."""
        fifo = os.path.join(self.tmp.name, "pipe")
        os.mkfifo(fifo)
        for path, redirections in (("/dev/fd/3", '3>&1 >>"$CONSOLE" 2>&1'), (fifo, '>>"$CONSOLE" 2>&1')):
            with self.subTest(path=path):
                received = []
                if path == fifo:
                    reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()), daemon=True)
                    reader.start()
                run = self.start(["--render-offline", DEMO, "--seconds", "1", "--out", path], redirections,
                                 stdout=subprocess.PIPE)
                if path != fifo:
                    received.append(run.stdout.read())
                self.assertEqual(run.wait(timeout=120), 0, self.texts()[1][-3000:])
                if path == fifo:
                    reader.join(timeout=60)
                wav = os.path.join(self.tmp.name, "from-the-pipe.wav")
                with open(wav, "wb") as f:
                    f.write(received[0])
                frames = subprocess.run(["soxi", "-s", wav], capture_output=True, text=True)
                self.assertEqual(frames.stdout.strip(), str(44 * 1024), frames.stderr)
                self.assertEqual(os.path.getsize(wav), 58 + 44 * 1024 * 8)

    def test_a_signal_leaves_the_stream_and_the_file_behind_it(self):
        folder = os.path.join(self.tmp.name, "out")
        os.makedirs(folder)
        out = os.path.join(folder, "x.wav")
        cases = [
            (signal.SIGINT, "--report", "/dev/stdout", STDOUT),
            (signal.SIGTERM, "--report", "/dev/stderr", STDERR),
            (signal.SIGHUP, "--report", "/dev/fd/3", FD3),
            (signal.SIGTERM, "--out", "/proc/self/fd/3", FD3),
        ]
        for number, option, path, redirections in cases:
            with self.subTest(signal=number.name, option=option, path=path):
                extra = ["--out", out] if option == "--report" else []
                run = self.start(["--render-offline", DEMO, "--seconds", "3600", option, path, *extra],
                                 redirections)
                # Under way: its frames reach the file beside `--out`, or the stream.
                beside = os.path.join(folder, f".x.wav.render-{run.pid}")
                if option == "--report":
                    self.wait_until(run, lambda: os.path.exists(beside) and os.path.getsize(beside) > 65536,
                                    "frames beside the output")
                else:
                    self.wait_until(run, lambda: len(self.texts()[0] or b"") > len(EARLIER) + 65536,
                                    "frames in the stream")
                run.send_signal(number)
                try:
                    run.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    self.fail(f"{number.name} did not end the render")
                log, printed = self.texts()
                self.assertEqual(run.returncode, -number, printed[-3000:])
                self.assertIn("the render was interrupted", printed)
                self.assertNotIn("removed the earlier report", printed)
                self.assert_log_kept(log, printed, redirections == STDOUT)
                self.assertFalse(os.path.exists(beside))


class Benchmark(StreamRun, unittest.TestCase):
    """Runs in the window, with the dummy audio driver."""

    def benchmark(self, report, redirections):
        """A short benchmark, started again while the X server refuses it."""
        args = ["--window-size=320x200", "--benchmark", DEMO, "--seconds", "1", "--report", report]
        # What these runs write is the matter here, not what they leak (the window's own tests check that): the
        # leak check's tracer, which crashes at exit now and then on a loaded machine, is left out.
        leaks = {"ASAN_OPTIONS": os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"} if "ASAN_OPTIONS" in os.environ else {}
        for attempt in range(4):
            run = self.start(args, redirections, SDL_AUDIO_DRIVER="dummy", **leaks)
            deadline = time.monotonic() + 120
            while run.poll() is None and "scene canvas: " not in self.texts()[1] and time.monotonic() < deadline:
                time.sleep(0.02)
            if run.poll() is None or REFUSED not in self.texts()[1]:
                return run
            time.sleep(0.5 * (attempt + 1))
        return run

    def test_its_report_on_standard_output_goes_after_the_log(self):
        status = self.benchmark("/dev/stdout", STDOUT).wait(timeout=120)
        log, printed = self.texts()
        # A machine too busy to draw a frame in time fails the run, and the report is written all the same.
        if status != 0:
            self.assertIn("'benchmark' :: no frame was drawn", printed, printed[-3000:])
        self.assert_log_kept(log, printed, True)
        self.assertIn("benchmark report written to '/dev/stdout'", printed)
        self.assertIsNotNone(last_report(log.decode("utf-8", "replace"), "benchmark"), printed[-3000:])

    def test_standard_output_holds_its_report_alone(self):
        """`--benchmark … --report /dev/stdout > r.json`: the start-up report, the console's lines and the report's
        echo go to standard error."""
        status = self.benchmark("/dev/stdout", ALONE).wait(timeout=120)
        with open(self.console, "rb") as f:
            console = f.read().decode("utf-8", "replace")
        if status != 0:
            self.assertIn("'benchmark' :: no frame was drawn", console, console[-3000:])
        with open(self.log, "rb") as f:
            text = f.read().decode("utf-8")
        report = json.loads(text)
        self.assertEqual(report["mode"], "benchmark")
        self.assertIn("Ostrel version", console)
        self.assertIn("benchmark report written to '/dev/stdout'", console)
        self.assertEqual(last_report(console, "benchmark"), report)

    def test_a_signal_ends_it_while_its_report_waits_on_a_pipe_nobody_reads(self):
        fifo = os.path.join(self.tmp.name, "report")
        os.mkfifo(fifo)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                run = self.benchmark(fifo, STDOUT)
                # The report is printed before it is written.
                self.wait_until(run, lambda: '"allocations": {"audio_thread"' in self.texts()[1], "report")
                run.send_signal(number)
                try:
                    run.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    self.fail(f"{number.name} did not end the benchmark")
                printed = self.texts()[1]
                self.assertEqual(run.returncode, -number, printed[-3000:])
                self.assertIn(f"'benchmark' :: the run was interrupted by {number.name}. no report is written.",
                              printed)
                self.assertNotIn("the report was not written", printed)
                self.assertTrue(os.path.exists(fifo))


if __name__ == "__main__":
    unittest.main(verbosity=2)
