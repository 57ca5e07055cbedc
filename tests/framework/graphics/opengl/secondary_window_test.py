"""A secondary window end to end under an Xvfb of its own: xwininfo finds it with its title and size, ImageMagick's
import of the root window shows its red canvas through a shared context and through the main context, with and
without multisampling, and a window closed in draw() is gone from the next frame on."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

# The screenshots must see this sketch's windows alone: the checks run on an X server of their own.
if os.environ.get("KELVANE_PRIVATE_X") != "1":
    os.environ["KELVANE_PRIVATE_X"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
SKETCH = sys.argv.pop(1)
ENV = dict(os.environ, NO_COLOR="1", SDL_VIDEO_DRIVER="x11", SDL_AUDIO_DRIVER="dummy")


def geometry(name):
    """Position and size of the window titled `name`, or None when the X server has none."""
    result = subprocess.run(["xwininfo", "-name", name], capture_output=True, text=True, env=ENV)
    if result.returncode != 0:
        return None
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", result.stdout).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


class Run:
    """A held run of the sketch: started, waited on until it prints `drawn`, then let go."""

    def __init__(self, *args):
        self.tmp = tempfile.TemporaryDirectory()
        self.stop = os.path.join(self.tmp.name, "stop")
        self.process = subprocess.Popen([SKETCH, "--hold=" + self.stop, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=ENV)
        self.lines = []

    def wait_for(self, pattern, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            self.lines.append(line.strip())
            if re.search(pattern, line):
                return
        raise AssertionError(f"no line matching {pattern!r} in {self.lines}")

    def finish(self):
        open(self.stop, "w").close()
        out, err = self.process.communicate(timeout=60)
        self.lines += out.splitlines()
        self.tmp.cleanup()
        return self.process.returncode, err


class SecondaryWindow(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def red_pixels(self, x, y, w, h):
        """How many pixels of the screen rectangle are not pure red (compare's absolute error count)."""
        shot = os.path.join(self.tmp.name, "root.png")
        red = os.path.join(self.tmp.name, "red.png")
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", shot], check=True,
                       env=ENV)
        subprocess.run(["convert", "-size", f"{w}x{h}", "xc:#ff0000", red], check=True)
        result = subprocess.run(["compare", "-metric", "AE", shot, red, "null:"], capture_output=True, text=True)
        return result.stderr.split()[0]

    def click_and_type(self, run, where):
        """A click and a key in the window reach its record and callbacks, not the main window's globals."""
        main = run.lines[-1].split()[-1]
        x, y = where[0] + 100, where[1] + 50
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, env=ENV)
        run.wait_for(r"^pressed ")
        self.assertEqual(run.lines[-1], "pressed 100,50 button 1 main " + main)
        subprocess.run(["xdotool", "key", "a"], check=True, env=ENV)
        run.wait_for(r"^key ")
        self.assertEqual(run.lines[-1], "key 97 main 0")

    def test_the_canvas_cleared_red_shows_red(self):
        for args in ([], ["--antialiasing=1"], ["--unshared"], ["--unshared", "--antialiasing=1"]):
            with self.subTest(args=args):
                run = Run(*args)
                run.wait_for(r"^drawn ")
                time.sleep(0.3)
                where = geometry("t")
                self.assertIsNotNone(where)
                self.assertEqual(where[2:], (640, 360))
                self.assertEqual(self.red_pixels(*where), "0")
                if not args:
                    self.click_and_type(run, where)
                code, err = run.finish()
                self.assertEqual(code, 0, err)
                self.assertNotIn("ERROR", err)
                self.assertNotIn("presenting through the main context", err)
                intervals = [line for line in run.lines if line.startswith("swap interval")]
                self.assertEqual(len(intervals), 1, run.lines)

    def test_a_window_closed_in_draw_is_gone_from_the_next_frame(self):
        run = Run("--destroy")
        run.wait_for(r"^drawn ")
        run.wait_for(r"^windows 0$")
        time.sleep(0.3)
        self.assertIsNone(geometry("t"))
        code, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertEqual([line for line in run.lines if line.startswith("windows")], ["windows 1", "windows 0"])


if __name__ == "__main__":
    unittest.main()
