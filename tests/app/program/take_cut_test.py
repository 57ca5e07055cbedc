"""A take cut short, from the outside: the program records (ctrl+shift+r, SDL's dummy audio driver, under an X
server of the test's own) and is then killed with SIGKILL, or loses its terminal or its console and gets SIGHUP.
A killed take reads, in soxi, in scipy and in its own header, as the frames that reached the file, at most about a
second short of them, and its header never claims more than the file holds. A hangup ends the program in order: the
take finished, the remembered state written, the exit status 0.

usage: take_cut_test.py <kelvane executable>   (DISPLAY must name an X server of the test's own)
"""
import json
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import scipy.io.wavfile

KELVANE = os.path.abspath(sys.argv.pop(1))
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
WIDTH, HEIGHT = 960, 540
RATE = 48000
FRAME_BYTES = 2 * 4
HEADER_BYTES = 58
# SDL names its windows' class after the application identifier.
WINDOW_CLASS = "org.ostrel.sketch"


def environment(sanitizer_log):
    # A sanitizer's reports, the leak check's at the exit among them, go to a file of their own
    # (`sanitizer_log`.<pid>): the console may be gone by then.
    options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "log_path=" + sanitizer_log]))
    return dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy", ASAN_OPTIONS=options)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def soxi(flag, path):
    return subprocess.run(["soxi", flag, path], capture_output=True, text=True, check=True).stdout.strip()


def wav_header(path):
    """The header's fields as the file has them, with the file's size."""
    with open(path, "rb") as f:
        head = f.read(HEADER_BYTES)
    riff, riff_size, wave, fmt, fmt_size, tag, channels, rate = struct.unpack_from("<4sI4s4sIHHI", head, 0)
    fact, fact_size, fact_frames, data, data_size = struct.unpack_from("<4sII4sI", head, 38)
    return {"tags": (riff, wave, fmt, fact, data), "riff_size": riff_size, "fmt": (fmt_size, tag, channels, rate),
            "fact_size": fact_size, "frames": fact_frames, "data_size": data_size, "file_size": os.path.getsize(path)}


class Run:
    """The program with its console on a pipe, or on a terminal of its own whose controlling process it is. The
    console is read as it comes, without a thread, so the test can close the terminal or the pipe at any moment."""

    def __init__(self, resources, terminal, prefix=()):
        command = [*prefix, KELVANE, "--resource-path", resources, f"--window-size={WIDTH}x{HEIGHT}",
                   "--sample-rate", str(RATE)]
        self.text = ""
        self.process = None
        self.sanitizer_log = os.path.join(os.path.dirname(resources), "sanitizer")
        if terminal:
            self.pid, self.fd = pty.fork()
            if self.pid == 0:
                try:
                    os.execvpe(command[0], command, environment(self.sanitizer_log))
                finally:
                    os._exit(127)
        else:
            self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                            env=environment(self.sanitizer_log))
            self.pid = self.process.pid
            self.fd = self.process.stdout.fileno()
        self.status = None

    def read(self, seconds):
        """What the console shows within the next moment."""
        if self.fd is None:
            time.sleep(seconds)
            return
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return
        try:
            got = os.read(self.fd, 65536)
        except OSError:  # a terminal whose other side has gone
            got = b""
        if not got:
            self.drop_console()
        self.text += got.decode("utf-8", "replace")

    def drop_console(self):
        """Closes the test's side of the console: the terminal hangs up, or the pipe loses its reader."""
        if self.fd is None:
            return
        if self.process is not None:
            self.process.stdout.close()
        else:
            os.close(self.fd)
        self.fd = None

    def wait_for(self, pattern, timeout=90):
        """The first match of pattern on the console, or None once the program ended or the time is out."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not self.ended():
            found = re.search(pattern, self.text)
            if found:
                return found
            self.read(0.05)
        return re.search(pattern, self.text)

    def ended(self, block=False):
        if self.status is None:
            pid, status = os.waitpid(self.pid, 0 if block else os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                if self.process is not None:
                    self.process.returncode = self.status
        return self.status is not None

    def wait_end(self, timeout=120):
        """The exit status (a negative signal number for a killed program), or None while it still runs."""
        deadline = time.monotonic() + timeout
        while not self.ended() and time.monotonic() < deadline:
            self.read(0.05)
        # What it printed last, up to the end of its console.
        while self.status is not None and self.fd is not None and time.monotonic() < deadline:
            self.read(0.05)
        return self.status

    def said(self):
        """What the console showed, with what a sanitizer reported."""
        try:
            with open(f"{self.sanitizer_log}.{self.pid}", errors="replace") as f:
                return self.text + f.read()
        except FileNotFoundError:
            return self.text

    def kill(self):
        if not self.ended():
            os.kill(self.pid, signal.SIGKILL)
            self.ended(block=True)
        self.drop_console()


class TakeCutShort(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.resources = os.path.join(self.tmp.name, "resources")

    def record(self, terminal, seconds, prefix=(), before_recording=None):
        """A run recording until at least `seconds` of sound reached its take; the run and the take's path."""
        run = Run(self.resources, terminal, prefix)
        self.addCleanup(run.kill)
        self.assertTrue(run.wait_for("scene canvas:"), run.said()[-3000:])
        if before_recording:
            before_recording(run)
        window = xdotool("search", "--all", "--pid", str(run.pid), "--class", WINDOW_CLASS).split()
        self.assertTrue(window, run.said()[-3000:])
        # No window manager runs: the window takes the keyboard by itself.
        xdotool("windowfocus", "--sync", window[0])
        xdotool("key", "ctrl+shift+r")
        started = run.wait_for(r"RECORD on: '([^']*)'")
        self.assertTrue(started, run.said()[-3000:])
        take = started.group(1)
        deadline = time.monotonic() + 90
        while os.path.getsize(take) < HEADER_BYTES + seconds * RATE * FRAME_BYTES:
            self.assertLess(time.monotonic(), deadline, "the take did not grow\n" + run.said()[-3000:])
            self.assertFalse(run.ended(), run.said()[-3000:])
            run.read(0.05)
        return run, take

    def assert_header_is_true(self, take):
        """The header describes whole frames of 32-bit float stereo, its sizes agree, and it never claims more
        than the file holds; the frames it claims."""
        h = wav_header(take)
        self.assertEqual(h["tags"], (b"RIFF", b"WAVE", b"fmt ", b"fact", b"data"))
        self.assertEqual(h["fmt"], (18, 3, 2, RATE))
        self.assertEqual(h["fact_size"], 4)
        self.assertEqual(h["data_size"], h["frames"] * FRAME_BYTES)
        self.assertEqual(h["riff_size"], HEADER_BYTES - 8 + h["data_size"])
        self.assertLessEqual(HEADER_BYTES + h["data_size"], h["file_size"])
        self.assertEqual(soxi("-s", take), str(h["frames"]))
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            rate, samples = scipy.io.wavfile.read(take)
        self.assertEqual((rate, samples.shape, str(samples.dtype)), (RATE, (h["frames"], 2), "float32"))
        return h

    def test_a_killed_take_reads_as_what_reached_the_file(self):
        run, take = self.record(terminal=False, seconds=3)
        run.kill()
        h = self.assert_header_is_true(take)
        in_file = (h["file_size"] - HEADER_BYTES) // FRAME_BYTES
        self.assertGreaterEqual(h["frames"], in_file - RATE, f"{h['frames']} of {in_file} frames")
        self.assertGreater(float(soxi("-D", take)), 1.0)
        self.assertEqual(subprocess.run(["sox", "-V2", take, "-n"], capture_output=True, text=True).stderr, "")

    def test_a_hangup_ends_the_program_in_order(self):
        for how in ("the terminal closes", "the console's reader is gone"):
            with self.subTest(how=how):
                state = os.path.join(self.resources, "app-state.json")

                def attempt():
                    if os.path.exists(state):
                        os.remove(state)
                    run, take = self.record(terminal=how == "the terminal closes", seconds=1)
                    # Either way every console line the program prints on its way out fails.
                    run.drop_console()
                    if how == "the console's reader is gone":
                        os.kill(run.pid, signal.SIGHUP)
                    return run, take, run.wait_end()

                run, take, status = leak_tracer.again_while_the_tracer_crashed(attempt, lambda r: r[0].said())
                self.assertEqual(status, 0, run.said()[-3000:])
                h = self.assert_header_is_true(take)
                self.assertEqual(HEADER_BYTES + h["data_size"], h["file_size"])
                self.assertGreaterEqual(h["frames"], RATE)
                with open(state) as f:
                    self.assertIn("snap", json.load(f))

    def test_a_program_started_to_ignore_hangups_keeps_running(self):
        # The hangup comes before the recording starts: the key is taken, and the take grows, only if the program
        # is still running; it then ends on SIGTERM as ever.
        def attempt():
            run, take = self.record(terminal=False, seconds=1, prefix=["nohup"],
                                    before_recording=lambda run: os.kill(run.pid, signal.SIGHUP))
            os.kill(run.pid, signal.SIGTERM)
            return run, take, run.wait_end()

        run, take, status = leak_tracer.again_while_the_tracer_crashed(attempt, lambda r: r[0].said())
        self.assertEqual(status, 0, run.said()[-3000:])
        self.assertIn("RECORD off: '" + take + "'", run.text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
