"""A project from someone else, opened as a user opens it under Xvfb with SDL's dummy audio driver: its folder
name and the texts of its file (but the entity type, an unknown one of which keeps a project from opening)
carry terminal escapes (a title change, OSC 52 writing the clipboard, a screen
clear, the 8-bit CSI), a forged console line, a backslash before the text of an escape and a right-to-left
override. The console's bytes hold none of them raw, and the window's title, read from the X server for the
program's own window, shows the folder's name escaped.

usage: hostile_project_test.py <kelvane executable>   (DISPLAY must name an X server)
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

KELVANE = os.path.abspath(sys.argv.pop(1))
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
REFUSED = b"couldn't initialize platform backend"

FORGED = "\n2025-01-01 00:00:00.000 OSTREL.CONSOLE : ... SAVED"
HOSTILE = "\x1b]0;owned\x07\x1b]52;c;aGk=\x07\x1b[2J\u009b31m" + FORGED + "\\x1B\u202e"
# Python's own reading of the escape form: controls, C1 and direction controls per byte, a backslash doubled.
SHOWN = ("\\x1B]0;owned\\x07\\x1B]52;c;aGk=\\x07\\x1B[2J\\xC2\\x9B31m\\x0A2025-01-01 00:00:00.000 OSTREL.CONSOLE : "
         "... SAVED\\\\x1B\\xE2\\x80\\xAE")
# The program's own reports lay out with tabs; nothing else of a line is a control.
RAW = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\x8e\x8f\xaa-\xae]|\xe2\x81[\xa6-\xa9]|\xd8\x9c")


def project(folder):
    """The project's file: every text of it hostile, and a sample of the hostile name that no decoder reads."""
    os.makedirs(os.path.join(folder, "samples"))
    with open(os.path.join(folder, "samples", HOSTILE + ".wav"), "w") as f:
        f.write("not a wave file")
    doc = {
        "version": 4,
        "id_counter": 10,
        "global": {"scale": HOSTILE, "root": HOSTILE},
        "generators": [
            {"type": "generator_room", "id": 1, "name": HOSTILE, "position": {"x": 0, "y": 0}, "room": {}},
            {"type": "generator_sam", "id": 2, "text": HOSTILE, "position": {"x": 600, "y": 0}},
            {"type": "generator_oscillator", "id": 3, "waveform": HOSTILE, "playback": HOSTILE,
             "position": {"x": 0, "y": 600}},
            {"type": "generator_sampler", "id": 4, "sample_name": HOSTILE, "position": {"x": 0, "y": -600}},
        ],
        "comments": [{"type": "comment_box", "id": 6, "text": HOSTILE, "position": {"x": -600, "y": 0}}],
    }
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(doc, f)


class Run:
    """The program with its console gathered as bytes, until the scene canvas is up."""

    def __init__(self, args):
        env = dict(os.environ, NO_COLOR="1", SDL_AUDIO_DRIVER="dummy")
        for attempt in range(4):
            self.out = b""
            self.process = subprocess.Popen([KELVANE, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                            env=env)
            self.reader = threading.Thread(target=self.read, daemon=True)
            self.reader.start()
            if self.wait_for(b"scene canvas:") or REFUSED not in self.out:
                return
            self.process.wait()
            self.reader.join()
            time.sleep(0.5 * (attempt + 1))

    def read(self):
        for chunk in iter(lambda: self.process.stdout.read1(65536), b""):
            self.out += chunk

    def wait_for(self, text, timeout=90):
        """True once the console has shown the text."""
        deadline = time.monotonic() + timeout
        while text not in self.out:
            if self.process.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def title(self, timeout=30):
        """The title of the process's own window, from the X server."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--classname", "kelvane"], capture_output=True, text=True).stdout.split()
            if found:
                # _NET_WM_NAME as the window manager reads it: UTF-8, printed by xprop as a quoted C string.
                prop = subprocess.run(["xprop", "-id", found[0], "-notype", "_NET_WM_NAME"], capture_output=True,
                                      env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
                m = re.fullmatch(rb'_NET_WM_NAME = "(.*)"\n', prop, re.S)
                if m and m.group(1).startswith("kelvane \u2014 ".encode()):
                    return m.group(1)
            time.sleep(0.05)
        return None

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=60)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.reader.join(timeout=10)
            self.process.stdout.close()
        return self.process.returncode


class HostileProject(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_texts_reach_the_console_and_the_title_escaped(self):
        folder = os.path.join(self.tmp.name, HOSTILE + ".kelvane")
        project(folder)

        def attempt():
            run = Run(["--resource-path", os.path.join(self.tmp.name, "resources"), "--project", folder,
                       "--window-size=960x540"])
            self.addCleanup(run.close)
            self.assertTrue(run.wait_for(b"opened project '"), run.out[-3000:])
            title = run.title()
            return title, run.close(), run.out

        title, status, out = leak_tracer.again_while_the_tracer_crashed(attempt, lambda result: result[2])
        self.assertEqual(status, 0, out[-3000:])
        for line in out.split(b"\n"):
            self.assertIsNone(RAW.search(line), line)
        # The forged line is part of the line that names the text, never a line of its own.
        self.assertNotIn(b"\n2025-01-01 00:00:00.000", out)
        shown = SHOWN.encode()
        for expected in ("unknown scale '" + SHOWN + "'", "unknown root '" + SHOWN + "'",
                         "unknown waveform '" + SHOWN + "'", "unknown playback '" + SHOWN + "'",
                         "sample '" + SHOWN + "' not found",
                         "decode failed: '", "failed to load sample: ", "opened project '"):
            with self.subTest(expected=expected):
                lines = [line for line in out.split(b"\n") if expected.encode() in line and shown in line]
                self.assertTrue(lines, out.decode(errors="replace")[-3000:])
        self.assertIn(b"opened project '" + os.path.join(self.tmp.name, SHOWN + ".kelvane").encode() + b"'", out)
        self.assertIn(b"/samples/" + shown + b".wav'", out)
        # xprop writes a backslash of the title as two, and nothing else of this one differently.
        self.assertEqual(title, ("kelvane \u2014 " + SHOWN).encode().replace(b"\\", b"\\\\"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
