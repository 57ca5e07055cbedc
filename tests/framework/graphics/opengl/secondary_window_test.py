"""A secondary window end to end under an Xvfb of its own: xwininfo finds it with its title and size, ImageMagick's
import of the root window shows its red canvas through a shared context and through the main context, with and
without multisampling; xdotool's input reaches the window's record and callbacks and none of the main window's
globals; a resize reaches `onResize` once, at the next frame start; a window closed in draw() is on screen for
that frame and gone from the next; with the main window closed its windows go without a GL call (apitrace); and
the debug output of every context records no GL error."""
import os
import re
import shutil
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
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
ENV = dict(os.environ, NO_COLOR="1", SDL_VIDEO_DRIVER="x11", SDL_AUDIO_DRIVER="dummy")


def window_of(run):
    """The id of the run's own window "t", or None: a window of an earlier run that is still going (a failed
    case ends its run only at its end) may have the same name."""
    found = subprocess.run(["xdotool", "search", "--all", "--pid", str(run.process.pid), "--name", "^t$"],
                           capture_output=True, text=True, env=ENV)
    ids = found.stdout.split()
    return ids[0] if ids else None


def geometry(run):
    """Position and size of the run's window "t", or None when it has none."""
    window = window_of(run)
    if window is None:
        return None
    result = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, env=ENV)
    if result.returncode != 0:
        return None
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", result.stdout).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


class Run:
    """A held run of the sketch: started, waited on until it prints `drawn`, then let go."""

    def __init__(self, *args, prefix=(), env=None):
        self.tmp = tempfile.TemporaryDirectory()
        self.stop = os.path.join(self.tmp.name, "stop")
        self.process = subprocess.Popen([*prefix, SKETCH, "--hold=" + self.stop, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=env or ENV)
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

    def kill(self):
        """Ends the run at once if it is still going: a failed case leaves no window on the shared display."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()
        self.tmp.cleanup()


def started(case, *args, until, prefix=(), env=None):
    """A run waited on until its first line matching `until`, ended when the case is over whatever happens in
    it. The shared X server can refuse a new client for a moment while the suite runs in parallel (the sketch
    then cannot start its video backend): such a start is made again."""
    for attempt in range(4):
        run = Run(*args, prefix=prefix, env=env)
        case.addCleanup(run.kill)
        try:
            run.wait_for(until)
            return run
        except AssertionError:
            code, err = run.finish()
            if "couldn't initialize platform backend" not in err or attempt == 3:
                raise AssertionError(err)
            time.sleep(0.5 * (attempt + 1))


def whole_run(case, *args, until, during=lambda run: None, prefix=(), env=None):
    """A run started as `started` starts it, during(run) done to it, then let go; made again while its leak check's
    tracer crashed at the exit (no finding). The run, its status and its standard error."""
    def attempt():
        run = started(case, *args, until=until, prefix=prefix, env=env)
        during(run)
        return (run, *run.finish())

    return leak_tracer.again_while_the_tracer_crashed(attempt, lambda result: result[-1])


class SecondaryWindow(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def shows_red(self, run, size, seconds=60):
        """Waits until the run's window has `size` and shows only red, and returns where it is. The frame that
        the sketch reported is presented after its report, and reaches the screen when the X server has it: on a
        loaded machine that can take a while."""
        deadline = time.monotonic() + seconds
        while True:
            where = geometry(run)
            wrong = "no window" if where is None else self.red_pixels(*where) if where[2:] == size else where
            if wrong == "0" or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(wrong, "0", f"{size} window not all red")
        return where

    def red_pixels(self, x, y, w, h):
        """How many pixels of the screen rectangle are not pure red (compare's absolute error count)."""
        shot = os.path.join(self.tmp.name, "root.png")
        red = os.path.join(self.tmp.name, "red.png")
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", shot], check=True,
                       env=ENV)
        subprocess.run(["convert", "-size", f"{w}x{h}", "xc:#ff0000", red], check=True)
        result = subprocess.run(["compare", "-metric", "AE", shot, red, "null:"], capture_output=True, text=True)
        return result.stderr.split()[0]

    def events(self, run, *xdotool_args, until):
        """Runs one xdotool command and returns the window's callback lines up to the one matching `until`,
        each checked to leave the main window's input globals as they were at "drawn"."""
        start = len(run.lines)
        subprocess.run(["xdotool", *xdotool_args], check=True, env=ENV)
        run.wait_for(until)
        lines = [line for line in run.lines[start:] if " | main " in line]
        for line in lines:
            self.assertEqual(line.split(" | ")[1], run.main_state, line)
        return [line.split(" | ")[0] for line in lines]

    def input_reaches_the_window(self, run, where):
        """Clicks, keys, drags, wheel and a resize go to the window's record and callbacks in order."""
        run.main_state = next(line for line in run.lines if line.startswith("drawn | ")).split(" | ")[1]
        x, y = where[0] + 100, where[1] + 50
        click = self.events(run, "mousemove", str(x), str(y), "click", "1", until=r"^released ")
        self.assertEqual(click[-2:], ["pressed 100,50 button 1", "released 100,50 prev 100,50 button -1"])
        self.assertTrue(all(line.startswith("moved ") for line in click[:-2]), click)
        keys = self.events(run, "key", "a", until=r"^key up ")
        self.assertEqual(keys, ["key down 97", "key up 97"])
        drag = self.events(run, "mousedown", "1", "mousemove", str(x + 40), str(y + 20), "mouseup", "1",
                           until=r"^released ")
        self.assertEqual(drag, ["pressed 100,50 button 1", "dragged 140,70 prev 100,50",
                                "released 140,70 prev 140,70 button -1"])
        moved = self.events(run, "mousemove", str(x + 60), str(y + 30), until=r"^moved ")
        self.assertEqual(moved, ["moved 160,80"])
        wheel = self.events(run, "click", "4", "click", "5", until=r"^wheel 0 -1")
        self.assertEqual(wheel, ["wheel 0 1", "wheel 0 -1"])
        resize = self.events(run, "windowsize", window_of(run), "800", "450", until=r"^resize ")
        run.wait_for(r"^draw \d+ sees ")
        done = int(re.search(r"after draw (\d+)", resize[-1]).group(1))
        # Called at the start of the next frame, before its draw(), with the canvas already at the pixel size.
        self.assertEqual(resize, [f"resize 800 450 pixels 800 450 canvas 800 450 after draw {done}"])
        self.assertEqual(run.lines[-1], f"draw {done + 1} sees 800 450")
        self.shows_red(run, (800, 450))

    def test_the_canvas_cleared_red_shows_red(self):
        for args in ([], ["--antialiasing=1"], ["--unshared"], ["--unshared", "--antialiasing=1"]):
            with self.subTest(args=args):
                def shown(run):
                    where = self.shows_red(run, (640, 360))
                    if not args:
                        self.input_reaches_the_window(run, where)

                run, code, err = whole_run(self, *args, until=r"^drawn ", during=shown)
                self.assertEqual(code, 0, err)
                self.assertNotIn("ERROR", err)
                self.assertEqual([line for line in run.lines if line.startswith("gl errors")], ["gl errors 0"])
                if not args:
                    self.assertEqual(len([line for line in run.lines if line.startswith("resize ")]), 1)
                self.assertNotIn("presenting through the main context", err)
                intervals = [line for line in run.lines if line.startswith("swap interval")]
                self.assertEqual(len(intervals), 1, run.lines)

    def test_a_window_closed_in_draw_shows_that_frame_and_is_gone_from_the_next(self):
        def closed(run):
            # The sketch holds the closing frame after its present, while the window is being released.
            run.wait_for(r"^closing$")
            self.shows_red(run, (640, 360))
            open(run.stop + ".shot", "w").close()
            run.wait_for(r"^windows 0$")
            # Gone from the X server once it has handled the sketch's request, which may come a moment later.
            deadline = time.monotonic() + 60
            while geometry(run) is not None and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertIsNone(geometry(run))

        run, code, err = whole_run(self, "--destroy", until=r"^drawn ", during=closed)
        self.assertEqual(code, 0, err)
        self.assertEqual([line for line in run.lines if line.startswith("windows")], ["windows 1", "windows 0"])

    @unittest.skipUnless(shutil.which("apitrace"), "apitrace is not installed")
    def test_closing_the_main_window_frees_the_windows_without_gl_calls(self):
        trace = os.path.join(self.tmp.name, "run.trace")
        # The tracer is preloaded; a sanitizer runtime would otherwise refuse not to come first.
        env = dict(ENV, ASAN_OPTIONS=":".join(filter(None, [ENV.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])))
        run, code, err = whole_run(self, "--close-main", "--probe", until=r"^windows 0$",
                                   prefix=["apitrace", "trace", "-o", trace], env=env)
        self.assertEqual(code, 0, err)
        # The one invalid call made in the window's own context is seen, so that context reports its errors; a
        # build that records no GL errors (release) sees none.
        reported = "reports gl errors 1" in run.lines
        self.assertEqual([line for line in run.lines if line.startswith("gl errors")],
                         ["gl errors 0", "gl errors 1"] if reported else ["gl errors 0"])
        self.assertEqual(err.count("ERROR"), 1 if reported else 0, err)
        dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True, text=True,
                              check=True).stdout
        calls = re.findall(r"^\d+ (\w+)\((.*)\)(?: = (\S+))?$", dump, re.MULTILINE)
        created = [(args, result) for name, args, result in calls if name == "glXCreateContextAttribsARB"]
        main = created[0][1]
        windows = [result for args, result in created if f"share_context = {main}" in args]
        self.assertEqual(len(windows), 1, created)
        names = [name for name, _, _ in calls]
        # A context destroyed before the main one was made can have had its address (the ThreadSanitizer
        # build's allocator hands it out again): the main context goes after it was made.
        main_made = next(i for i, (name, _, result) in enumerate(calls)
                         if name == "glXCreateContextAttribsARB" and result == main)
        main_gone = next(i for i, (name, args, _) in enumerate(calls)
                         if i > main_made and name == "glXDestroyContext" and args.endswith(f"ctx = {main}"))
        after = calls[main_gone + 1:]
        self.assertEqual([name for name, _, _ in after if not name.startswith("glX")], [], names[-20:])
        destroyed = [args for name, args, _ in after if name == "glXDestroyContext"]
        self.assertEqual([args.split("ctx = ")[1] for args in destroyed], windows)


if __name__ == "__main__":
    unittest.main()
