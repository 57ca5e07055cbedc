"""The OpenGL window sketch under Xvfb, checked from outside: the window as the X server lists it (xwininfo),
the report against glxinfo, the frames and the exit code; a window that cannot have 8 samples; and a start
whose GL loading fails, traced with apitrace, which must show no GL call while the program runs on headless."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

SKETCH = sys.argv.pop(1)
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
HEADER = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} OSTREL\.(CONSOLE|WARNING|ERROR  ) : ")
ENV = dict(os.environ, NO_COLOR="1", SDL_VIDEO_DRIVER="x11", SDL_AUDIO_DRIVER="dummy")
# apitrace preloads its wrapper, which AddressSanitizer refuses to run behind.
SANITIZED = "libasan" in subprocess.run(["ldd", SKETCH], capture_output=True, text=True).stdout


def messages(text):
    return [HEADER.sub("", line, count=1) for line in text.splitlines()]


def report_value(lines, label):
    prefix = label.ljust(39) + " : "
    found = [line[len(prefix):] for line in lines if line.startswith(prefix)]
    return found[0] if found else None


def glxinfo(*args):
    # glxinfo is a new client of the shared X server as well, which may refuse it for a moment under load.
    for attempt in range(4):
        result = subprocess.run(["glxinfo", *args], capture_output=True, text=True, env=ENV)
        if "unable to open display" not in result.stderr:
            break
        time.sleep(0.5 * (attempt + 1))
    result.check_returncode()
    return result.stdout


def glx_value(text, key):
    match = re.search(r"^\s*" + re.escape(key) + r"\s*[:=]\s*(.*)$", text, re.M)
    return match.group(1).strip() if match else None


class GLWindow(unittest.TestCase):
    def run_sketch(self, *args, watch_windows=False, prefix=()):
        # With the suite running in parallel the X server can refuse a new client for a moment; the
        # sketch then cannot start its video backend at all. Such a start is tried again, and so is a
        # run whose leak check itself crashed at exit (LeakSanitizer's tracer, under load: no finding).
        for attempt in range(4):
            result = self.run_sketch_once(*args, watch_windows=watch_windows, prefix=prefix)
            refused = result[0] != 0 and (any("couldn't initialize platform backend" in line for line in result[2])
                                          or leak_tracer.tracer_crashed("\n".join(result[2])))
            if not refused:
                break
            time.sleep(0.5 * (attempt + 1))
        return result

    def run_sketch_once(self, *args, watch_windows=False, prefix=()):
        process = subprocess.Popen([*prefix, SKETCH, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, env=ENV)
        titles = set()
        try:
            while watch_windows and process.poll() is None:
                # The sketch's own windows: other tests' windows on a shared display may have the same title.
                found = subprocess.run(["xdotool", "search", "--all", "--pid", str(process.pid), "--name", "."],
                                       capture_output=True, text=True, env=ENV).stdout.split()
                for window in found:
                    titles.add(subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                                              env=ENV).stdout.strip())
                if "Kelvane" in titles:
                    break
                time.sleep(0.05)
            out, err = process.communicate(timeout=120)
        finally:
            # Whatever went wrong, no window is left on the shared display.
            if process.poll() is None:
                process.kill()
                process.communicate()
        return process.returncode, messages(out), messages(err), titles

    def test_window_report_and_frames(self):
        started = time.monotonic()
        code, out, err, titles = self.run_sketch("--frames=100", watch_windows=True)
        elapsed = time.monotonic() - started
        self.assertEqual(code, 0, "\n".join(err))
        self.assertIn("Kelvane", titles)
        self.assertEqual([line for line in err if "GL" in line or "error" in line.lower()], [])
        self.assertIn("frames: 100", out)
        self.assertLess(elapsed, 60)

        basic = glxinfo("-B")
        self.assertEqual(report_value(out, "OpenGL Version").split(" (")[0:2],
                         glx_value(basic, "OpenGL core profile version string").split(" (")[0:2])
        self.assertTrue(report_value(out, "OpenGL Version").startswith(
            glx_value(basic, "OpenGL core profile version string")))
        self.assertEqual(report_value(out, "Renderer"), glx_value(basic, "OpenGL renderer string"))
        self.assertEqual(report_value(out, "Vendor"), glx_value(basic, "OpenGL vendor string"))
        self.assertEqual(report_value(out, "GLSL Version"),
                         glx_value(basic, "OpenGL core profile shading language version string"))
        self.assertEqual(report_value(out, "Profile"), "core")

        limits = glxinfo("-l")
        core_limits = limits[limits.index("OpenGL core profile limits:"):]
        lines = [float(v) for v in glx_value(core_limits, "GL_SMOOTH_LINE_WIDTH_RANGE").split(",")]
        points = [float(v) for v in glx_value(core_limits, "GL_SMOOTH_POINT_SIZE_RANGE").split(",")]
        self.assertEqual([float(report_value(out, "line size min")), float(report_value(out, "line size max"))],
                         lines)
        self.assertEqual([float(report_value(out, "point size min")), float(report_value(out, "point size max"))],
                         points)
        self.assertEqual(report_value(out, "antialiasing"), "4x")
        self.assertEqual(report_value(out, "window size"), "640x360")
        self.assertRegex(report_value(out, "frame pacing"), r"^(frame timer|buffer swap) \( display ")

    def test_eight_samples_fall_back_to_a_window_without(self):
        code, out, err, _ = self.run_sketch("--frames=3", "--antialiasing=8")
        self.assertEqual(code, 0, "\n".join(err))
        warnings = [line for line in err if "antialiasing 8x is not available" in line]
        if not warnings:
            self.skipTest("this X server has 8-sample visuals")
        self.assertEqual(len(warnings), 1)
        self.assertIn("window samples: 0", out)
        self.assertIn("frames: 3", out)

    def traced_gl_calls(self, *args):
        """Exit code, console and error lines, and the GL calls the program made in its own context (SDL probes
        extensions in a context of its own first; apitrace adds marked calls of its own)."""
        with tempfile.TemporaryDirectory() as tmp:
            trace = os.path.join(tmp, "run.trace")
            code, out, err, _ = self.run_sketch(*args, prefix=("apitrace", "trace", "--api", "gl", "-o", trace))
            dump = subprocess.run(["apitrace", "dump", "--call-nos=no", trace], capture_output=True, text=True,
                                  check=True).stdout
        calls = [line for line in dump.splitlines() if re.match(r"^\w+\(", line) and not line.endswith("// fake")]
        names = [line.split("(")[0] for line in calls]
        self.assertIn("glXCreateContextAttribsARB", names)
        own = names[len(names) - names[::-1].index("glXCreateContextAttribsARB"):]
        return code, out, err, [n for n in own if n.startswith("gl") and not n.startswith("glX")]

    def test_failed_loading_makes_no_gl_call_and_runs_headless(self):
        args = ("--frames=5", "--missing-gl-entry=glUniform4fv")
        if SANITIZED:
            code, out, err, _ = self.run_sketch(*args)
        else:
            code, out, err, gl_calls = self.traced_gl_calls(*args)
            self.assertEqual(gl_calls, [])
        self.assertEqual(code, 0, "\n".join(err))
        self.assertIn("Failed to load OpenGL with GLAD", err)
        self.assertIn("couldn't initialize subsystem.", err)
        self.assertIn("frames: 5", out)
        self.assertNotIn("window samples", "\n".join(out))
        if SANITIZED:
            return
        # The same trace of a working start does see the renderer's calls.
        code, _, err, gl_calls = self.traced_gl_calls("--frames=2")
        self.assertEqual(code, 0, "\n".join(err))
        self.assertIn("glGetFloatv", gl_calls)
        self.assertIn("glClear", gl_calls)


if __name__ == "__main__":
    unittest.main()
