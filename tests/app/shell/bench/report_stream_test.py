"""`--report` and `--out` naming a stream of the program (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, a
link to one) where a cron job or a CI step keeps its log: the render and the benchmark write into the stream as it
stands, after the lines the log held, and never replace or remove the file behind it, whether the run finishes or a
signal cuts it short. A stream that carries an output carries it alone: the console's lines go to the other standard
stream, or nowhere. A benchmark whose report is a pipe nobody reads ends on each signal.

usage: report_stream_test.py <kelvane executable> [OfflineRender | Benchmark]   (Benchmark needs an X server)
"""
import json
import os
import shutil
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

    def assert_log_kept(self, log, printed):
        """The log still holds what it held."""
        self.assertIsNotNone(log, "the log was removed:\n" + printed[-3000:])
        self.assertTrue(log.startswith(EARLIER.encode()), "the log lost its earlier lines:\n" + printed[-3000:])

    def assert_log_holds_one_report(self, mode):
        """The log holds what it held, then one report and nothing else: no console line, no echo."""
        with open(self.log, "rb") as f:
            log = f.read()
        self.assertTrue(log.startswith(EARLIER.encode()), log[:3000])
        report = json.loads(log[len(EARLIER):].decode("utf-8"))
        self.assertEqual(report["mode"], mode)
        return report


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

    def test_each_output_of_a_command_line_holds_itself_alone(self):
        """Command lines as a shell runs them, each output read by its own reader: sox reads every WAV (byte for byte
        the render into a file) and FLAC, Python's json every report, whole; a console line or an echo in any of them
        fails it. Where both standard streams carry outputs the console is silent, and the status tells."""
        expected = self.render_into_a_file()
        missing = os.path.join(self.tmp.name, "missing.kelvane")
        with open(os.path.join(self.tmp.name, "x.wav.old"), "w") as f:
            f.write("the old take")
        # the arguments after the project and the shell's redirections, the project, the status, what each file holds
        cases = [
            ("--out /dev/stdout --report /dev/stderr 2> r.json | sox -t wav - x.flac", DEMO, 0,
             {"r.json": "report", "x.flac": "flac"}),
            ("--out /dev/stderr --report /dev/stdout > r.json 2> x.wav", DEMO, 0, {"r.json": "report", "x.wav": "wav"}),
            ("--report /dev/stdout >> run.log 2>&1", DEMO, 0, {"run.log": "log, report"}),
            ("--out /dev/stdout > x.wav 2>&1", DEMO, 0, {"x.wav": "wav"}),
            ("--out /dev/stdout --report r.json 2>&1 | sox -t wav - x.flac", DEMO, 0,
             {"r.json": "report", "x.flac": "flac"}),
            ("--out x.wav --report ./x.wav 2> console.log", DEMO, 1,
             {"x.wav": "absent", "console.log": "name one file"}),
            ("--out x.wav --report x-link.wav 2> console.log", DEMO, 1,
             {"x.wav": "absent", "console.log": "name one file"}),
            ("--out x.wav.old --report ./x.wav.old 2> console.log", DEMO, 1,
             {"x.wav.old": "old", "console.log": "name one file"}),
            ("--out /dev/stdout --report /dev/stderr > x.wav 2> r.json", missing, 1,
             {"x.wav": "empty", "r.json": "empty"}),
            ("--bogus --out /dev/stderr 2> x.wav > console.log", DEMO, 0,
             {"x.wav": "wav", "console.log": "ignoring unknown argument '--bogus', echo"}),
            # Passed before: the console beside the output.
            ("--out /dev/stdout > x.wav 2> console.log", DEMO, 0, {"x.wav": "wav", "console.log": "OPENED, echo"}),
            ("--out /dev/stdout 2> console.log | sox -t wav - x.flac", DEMO, 0,
             {"x.flac": "flac", "console.log": "OPENED, echo"}),
            ("--report /dev/stdout > r.json 2> console.log", DEMO, 0, {"r.json": "report", "console.log": "OPENED"}),
            ("--report /dev/stderr 2> r.json > console.log", DEMO, 0, {"r.json": "report", "console.log": "OPENED"}),
            ("--out /dev/fd/3 3> x.wav > console.log 2>&1", DEMO, 0, {"x.wav": "wav", "console.log": "OPENED, echo"}),
            ("--out x.wav --report r.json > console.log 2>&1", DEMO, 0,
             {"x.wav": "wav", "r.json": "report", "console.log": "OPENED, echo"}),
            # A closed standard error stays taken: the WAV opened later never gets its number, nor the lines.
            ("--out x.wav --report /dev/stdout > r.json 2>&-", DEMO, 0, {"x.wav": "wav", "r.json": "report"}),
        ]
        for line, project, status, files in cases:
            with self.subTest(line=line):
                folder = tempfile.mkdtemp(dir=self.tmp.name)
                with open(os.path.join(folder, "run.log"), "w") as f:
                    f.write(EARLIER)
                os.symlink("x.wav", os.path.join(folder, "x-link.wav"))
                shutil.copy(os.path.join(self.tmp.name, "x.wav.old"), folder)
                command = '"$@" %s; exit ${PIPESTATUS[0]}' % line
                run = subprocess.run(["bash", "-c", command, "bash", KELVANE, "--resource-path", self.resources,
                                      "--render-offline", project, "--seconds", "1"], cwd=folder,
                                     env=dict(os.environ, NO_COLOR="1"), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(run.returncode, status, run.stderr.decode("utf-8", "replace")[-3000:])
                for name, holds in files.items():
                    self.assert_holds(os.path.join(folder, name), holds, expected)

    def assert_holds(self, path, holds, expected):
        """The file holds what the case says, read by its own reader."""
        if holds == "absent":
            self.assertFalse(os.path.exists(path))
            return
        with open(path, "rb") as f:
            data = f.read()
        if holds == "wav":
            self.assert_one_wav(data, expected, "")
        elif holds == "flac":
            frames = subprocess.run(["soxi", "-s", path], capture_output=True, text=True)
            self.assertEqual(frames.stdout.strip(), str(44 * 1024), frames.stderr)
        elif holds in ("report", "log, report"):
            if holds == "log, report":
                self.assertTrue(data.startswith(EARLIER.encode()), data[:3000])
                data = data[len(EARLIER):]
            report = json.loads(data.decode("utf-8"))
            self.assertEqual((report["mode"], report["audio"]["compute"]["count"]), ("offline", 44))
        elif holds == "empty":
            self.assertEqual(data, b"")
        elif holds == "old":
            self.assertEqual(data, b"the old take")
        else:
            # The console: the line it names, and the report's echo where the report went into no standard stream.
            text = data.decode("utf-8", "replace")
            self.assertIn(holds.split(", ")[0], text)
            if holds.endswith(", echo"):
                self.assertIsNotNone(last_report(text, "offline"), text[-3000:])
            else:
                self.assertIsNone(last_report(text, "offline"), text[-3000:])

    def on_a_terminal(self, args):
        """The program typed at an interactive shell: both standard streams are one pseudo-terminal. Its status, and
        what the terminal showed."""
        controller, terminal = os.openpty()
        run = subprocess.Popen([KELVANE, "--resource-path", self.resources, *args], stdin=subprocess.DEVNULL,
                               stdout=terminal, stderr=terminal, env=dict(os.environ, NO_COLOR="1"))
        os.close(terminal)
        shown = b""
        while True:
            try:
                piece = os.read(controller, 1 << 16)
            except OSError:  # EIO: the program and every copy of its terminal are gone
                break
            if not piece:
                break
            shown += piece
        os.close(controller)
        # The terminal ends its lines as a terminal does.
        return run.wait(timeout=120), shown.decode("utf-8", "replace").replace("\r\n", "\n")

    def test_a_terminal_shows_the_console_beside_an_output(self):
        """A terminal is read by a person: where it shows the report, it shows the errors and warnings too, whichever
        of its two names `--report` gives it."""
        silent = os.path.join(self.tmp.name, "silent.kelvane")
        os.makedirs(silent)
        with open(os.path.join(silent, "project.json"), "w") as f:
            f.write('{"version": 4, "generators": [{"type": "generator_sampler", "sample_name": "gone"}],'
                    ' "listeners": [{"type": "listener_stereo"}]}\n')
        gone = os.path.join(self.tmp.name, "gone.kelvane")
        unwritable = os.path.join(self.tmp.name, "no-such-folder", "x.wav")
        # the arguments, the status, a line the terminal shows, whether it shows a report
        cases = [
            (["--render-offline", gone, "--report", "/dev/stdout"], 1,
             "cannot open '%s' for the offline render" % gone, False),
            (["--render-offline", gone, "--report", "/dev/stderr"], 1,
             "cannot open '%s' for the offline render" % gone, False),
            (["--render-offline", DEMO, "--seconds", "1", "--out", unwritable, "--report", "/dev/stdout"], 1,
             "cannot write '%s'" % unwritable, False),
            (["--render-offline", silent, "--seconds", "1", "--out", os.path.join(self.tmp.name, "s.wav"),
              "--report", "/dev/stdout"], 0, "sample 'gone' is missing: looked for in ", True),
        ]
        for args, status, line, report in cases:
            with self.subTest(args=args):
                returned, shown = self.on_a_terminal(args)
                self.assertEqual(returned, status, shown[-3000:])
                self.assertIn(line, shown)
                self.assertEqual(last_report(shown, "offline") is not None, report, shown[-3000:])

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
        """`--report /dev/stdout > r.json`: one JSON document, and no echo of it on standard error."""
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
                self.assertIsNone(last_report(console, "offline"), console[-3000:])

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
                self.assert_log_kept(log, printed)
                if redirections == STDOUT:
                    # Standard error is the log too: the console is silent.
                    self.assertEqual(self.assert_log_holds_one_report("offline")["audio"]["compute"]["count"], 44)
                elif option == "--report":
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
                if redirections == STDOUT:
                    # Both standard streams are the report's: nothing but the report may go there.
                    self.assertEqual(log, EARLIER.encode())
                else:
                    self.assertIn("the render was interrupted", printed)
                self.assertNotIn("removed the earlier report", printed)
                self.assert_log_kept(log, printed)
                self.assertFalse(os.path.exists(beside))


class Benchmark(StreamRun, unittest.TestCase):
    """Runs in the window, with the dummy audio driver."""

    def benchmark(self, report, redirections, **env):
        """A short benchmark, started again while the X server refuses it."""
        args = ["--window-size=320x200", "--benchmark", DEMO, "--seconds", "1", "--report", report]
        # What these runs write is the matter here, not what they leak (the window's own tests check that): the
        # leak check's tracer, which crashes at exit now and then on a loaded machine, is left out.
        leaks = {"ASAN_OPTIONS": os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"} if "ASAN_OPTIONS" in os.environ else {}
        for attempt in range(4):
            run = self.start(args, redirections, SDL_AUDIO_DRIVER="dummy", **leaks, **env)
            deadline = time.monotonic() + 120
            while run.poll() is None and "scene canvas: " not in self.texts()[1] and time.monotonic() < deadline:
                time.sleep(0.02)
            # A run whose console is silent says nothing: one that ends failed and without a report did not start.
            text = self.texts()[1]
            if run.poll() is None or (REFUSED not in text and (run.returncode == 0 or '"mode": "benchmark"' in text)):
                return run
            time.sleep(0.5 * (attempt + 1))
        return run

    def test_its_report_on_standard_output_goes_after_the_log(self):
        """`>> run.log 2>&1`: both standard streams are the log, which gets the report alone after what it held. A
        machine too busy to draw a frame in time fails the run (status 1), and the report is written all the same."""
        status = self.benchmark("/dev/stdout", STDOUT).wait(timeout=120)
        self.assertIn(status, (0, 1))
        self.assert_log_holds_one_report("benchmark")

    def test_a_standard_stream_holds_its_report_alone(self):
        """`--report /dev/stdout > r.json` or `--report /dev/stderr 2> r.json`: the start-up report, the console's
        lines and what Mesa prints to standard error go to the other stream, and the report is not echoed there."""
        for path, redirections in (("/dev/stdout", ALONE), ("/dev/stderr", '2>"$LOG" >>"$CONSOLE"')):
            with self.subTest(path=path):
                status = self.benchmark(path, redirections, LIBGL_DEBUG="verbose").wait(timeout=120)
                with open(self.console, "rb") as f:
                    console = f.read().decode("utf-8", "replace")
                if status != 0:
                    self.assertIn("'benchmark' :: no frame was drawn", console, console[-3000:])
                with open(self.log, "rb") as f:
                    text = f.read().decode("utf-8")
                report = json.loads(text)
                self.assertEqual(report["mode"], "benchmark")
                self.assertIn("Ostrel version", console)
                self.assertIn("libGL: ", console)
                self.assertIn("benchmark report written to '%s'" % path, console)
                self.assertIsNone(last_report(console, "benchmark"), console[-3000:])

    def test_a_closed_standard_error_stays_closed_to_the_x_connection(self):
        """`--report /dev/stdout > r.json 2>&-`: the console has nowhere to go, and the run ends with its report; the X
        connection, opened later, never takes standard error's number (the console's lines would go into it)."""
        run = self.benchmark("/dev/stdout", '>"$LOG" 2>&-')
        try:
            status = run.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.fail("the benchmark did not end")
        self.assertIn(status, (0, 1))
        with open(self.log, "rb") as f:
            self.assertEqual(json.loads(f.read().decode("utf-8"))["mode"], "benchmark")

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
