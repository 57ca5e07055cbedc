"""The OpenGL 3.3 graphics end to end under an Xvfb of its own, checked from outside: what the X server shows (ImageMagick's
import of the root window, compared with compare -metric), the files saveFrame writes, the GL names a run leaves
behind (apitrace), and resizing by xdotool."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

# Screenshots must see this sketch's window alone, while the suite opens other windows on the shared server:
# the checks run on an X server of their own.
if os.environ.get("KELVANE_PRIVATE_X") != "1":
    os.environ["KELVANE_PRIVATE_X"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
SKETCH = sys.argv.pop(1)
ENV = dict(os.environ, NO_COLOR="1", SDL_VIDEO_DRIVER="x11", SDL_AUDIO_DRIVER="dummy")
SANITIZED = "libasan" in subprocess.run(["ldd", SKETCH], capture_output=True, text=True).stdout
WIDTH, HEIGHT = 640, 360


def magick(*args):
    """compare prints its metric on stderr and exits 1 when the pictures differ."""
    result = subprocess.run(list(args), capture_output=True, text=True, env=ENV)
    return result.stdout + result.stderr


def tga_rows_top_down(path):
    """RGBA bytes of a true-colour TGA (raw or run-length), top row first, decoded by the format's own rules:
    ImageMagick 6.9 reads stb's run-length files upside down."""
    data = open(path, "rb").read()
    width, height, descriptor = data[12] | data[13] << 8, data[14] | data[15] << 8, data[17]
    pos, pixels = 18 + data[0], []
    while len(pixels) < width * height:
        if data[2] == 10:
            count = (data[pos] & 0x7F) + 1
            if data[pos] & 0x80:
                pixels += [data[pos + 1:pos + 5]] * count
                pos += 5
            else:
                pixels += [data[pos + 1 + 4 * i:pos + 5 + 4 * i] for i in range(count)]
                pos += 1 + 4 * count
        else:
            pixels.append(data[pos:pos + 4])
            pos += 4
    rows = [b"".join(bytes((p[2], p[1], p[0], p[3])) for p in pixels[r * width:(r + 1) * width]) for r in range(height)]
    return b"".join(rows if descriptor & 0x20 else rows[::-1])


def pattern_rgba(width, height):
    """The sketch's updatePixels pattern as RGBA bytes, top row first."""
    return b"".join(bytes((x * 255 // (width - 1), y * 255 // (height - 1), (x * y) & 0xFF, 255))
                    for y in range(height) for x in range(width))


def run_until_started(args, prefix=(), timeout=60):
    """A run of the sketch to its end, started again while the shared X server refuses clients for a moment."""
    for attempt in range(4):
        result = subprocess.run([*prefix, SKETCH, *args], capture_output=True, text=True, env=ENV, timeout=timeout)
        if "couldn't initialize platform backend" not in result.stderr:
            break
        time.sleep(0.5 * (attempt + 1))
    return result


def window_geometry():
    info = subprocess.run(["xwininfo", "-name", "Kelvane"], capture_output=True, text=True, env=ENV).stdout
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


class Sketch:
    """A held run: started, waited on until its 100th frame is drawn, then let go."""

    def __init__(self, *args, prefix=()):
        self.tmp = tempfile.TemporaryDirectory()
        self.stop = os.path.join(self.tmp.name, "stop")
        self.process = subprocess.Popen([*prefix, SKETCH, "--hold=" + self.stop, *args], stdout=subprocess.PIPE,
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
                return line.strip()
        raise AssertionError(f"no line matching {pattern!r} in {self.lines}")

    def screenshot(self, path):
        x, y, w, h = window_geometry()
        shot = path + ".root.png"
        subprocess.run(["import", "-window", "root", shot], check=True, env=ENV)
        subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path], check=True)
        return w, h

    def finish(self):
        open(self.stop, "w").close()
        out, err = self.process.communicate(timeout=60)
        self.lines += out.splitlines()
        self.tmp.cleanup()
        return self.process.returncode, err


class GLGraphics(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def held(self, *args, prefix=()):
        # The X server may refuse a client for a moment while the suite runs in parallel: start again.
        for attempt in range(4):
            sketch = Sketch(*args, prefix=prefix)
            try:
                sketch.wait_for(r"^drawn$")
                return sketch
            except AssertionError:
                code, err = sketch.finish()
                if "couldn't initialize platform backend" not in err or attempt == 3:
                    raise AssertionError(err)
                time.sleep(0.5 * (attempt + 1))

    def test_red_background_fills_the_window(self):
        red = self.path("red.png")
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:#ff0000", red], check=True)
        for args in ([], ["--antialiasing=1"], ["--offscreen=0"]):
            with self.subTest(args=args):
                sketch = self.held("--picture=red", *args)
                shot = self.path("shot.png")
                self.assertEqual(sketch.screenshot(shot), (WIDTH, HEIGHT))
                code, err = sketch.finish()
                self.assertEqual(code, 0, err)
                self.assertEqual(magick("compare", "-metric", "AE", shot, red, "null:").split()[0], "0")
                frames = int(re.search(r"frames: (\d+)", "\n".join(sketch.lines)).group(1))
                self.assertGreaterEqual(frames, 100)
                self.assertNotIn("ERROR", err)

    def test_saved_frames_and_the_blocking_read_match_the_screen(self):
        out = self.path("saved")
        os.mkdir(out)
        sketch = self.held("--picture=quadrants", "--save=" + out)
        shot = self.path("shot.png")
        sketch.screenshot(shot)
        code, err = sketch.finish()
        self.assertEqual(code, 0, err)
        for ending in ("png", "bmp"):
            with self.subTest(ending=ending):
                saved = os.path.join(out, "frame." + ending)
                self.assertEqual(magick("compare", "-metric", "AE", saved, shot, "null:").split()[0], "0")
        screen_rgba = subprocess.run(["convert", shot, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
        self.assertEqual(tga_rows_top_down(os.path.join(out, "frame.tga")), screen_rgba)
        psnr = magick("compare", "-metric", "PSNR", os.path.join(out, "frame.jpg"), shot, "null:").split()[0]
        self.assertTrue(psnr == "inf" or float(psnr) > 40, psnr)
        first = magick("convert", os.path.join(out, "frame.png") + "[1x1+0+0]", "-depth", "8", "txt:")
        self.assertIn("#FF0000", first)
        # The blocking read holds the screen's rows bottom row first.
        flipped = self.path("read.png")
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "rgba:" + os.path.join(out, "read.rgba"),
                        "-flip", "-alpha", "off", flipped], check=True)
        self.assertEqual(magick("compare", "-metric", "AE", flipped, shot, "null:").split()[0], "0")
        self.assertTrue(os.path.exists(os.path.join(out, "screenshot-0042.png")))

    def test_updated_pixels_reach_the_screen_and_load_back_unchanged(self):
        out = self.path("pattern")
        os.mkdir(out)
        sketch = self.held("--picture=pattern", "--save=" + out)
        shot = self.path("shot.png")
        sketch.screenshot(shot)
        code, err = sketch.finish()
        self.assertEqual(code, 0, err)
        expected = self.path("expected.rgba")
        with open(expected, "wb") as f:
            f.write(pattern_rgba(WIDTH, HEIGHT))
        expected_png = self.png(expected, WIDTH, HEIGHT)
        self.assertEqual(magick("compare", "-metric", "AE", shot, expected_png, "null:").split()[0], "0")
        with open(os.path.join(out, "loaded.rgba"), "rb") as f:
            self.assertEqual(f.read(), pattern_rgba(WIDTH, HEIGHT), "the blocking loadPixels holds the uploaded pixels")

    def test_a_read_without_drawing_since_the_last_is_skipped_until_a_pixel_is_set(self):
        if SANITIZED:
            self.skipTest("apitrace's wrapper cannot run behind AddressSanitizer")
        trace = self.path("reads.trace")
        result = run_until_started(["--reads", "--frames=4"], prefix=["apitrace", "trace", "--api", "gl", "-o", trace])
        self.assertEqual(result.returncode, 0, result.stderr)
        dump = subprocess.run(["apitrace", "dump", "--call-nos=no", trace], capture_output=True, text=True,
                              check=True).stdout
        reads, section = {}, None
        for line in dump.splitlines():
            marker = re.match(r'^glDebugMessageInsert\(.*buf = "([^"]*)"', line)
            if marker:
                section = marker.group(1)
                reads.setdefault(section, 0)
            elif line.startswith("glReadPixels(") and section is not None:
                reads[section] += 1
        self.assertEqual(reads, {"reads without drawing": 1, "reads around set": 2, "reads done": 0})

    def png(self, raw, width, height, *operations):
        """Raw RGBA bytes as an opaque PNG, after ImageMagick's operations."""
        out = self.path(os.path.basename(raw) + ".png")
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgba:" + raw, *operations, "-alpha",
                        "off", out], check=True)
        return out

    def test_density_two_loads_the_average_and_updates_whole_blocks(self):
        out = self.path("density")
        os.mkdir(out)
        result = run_until_started(["--density=2", "--frames=3", "--save=" + out])
        self.assertEqual(result.returncode, 0, result.stderr)
        saved = lambda name: os.path.join(out, name)
        # ImageMagick's -scale averages each 2 x 2 block, as the linear blit at exactly half size does; GL rounds
        # its weights its own way, so a level of difference is allowed.
        averaged = self.png(saved("device.rgba"), 2 * WIDTH, 2 * HEIGHT, "-scale", "50%")
        downscaled = self.png(saved("downscaled.rgba"), WIDTH, HEIGHT)
        self.assertEqual(magick("compare", "-metric", "AE", "-fuzz", "0.6%", averaged, downscaled, "null:").split()[0],
                         "0")
        # Replication is exact: every logical pixel fills its 2 x 2 block.
        blocks = self.png(saved("logical.rgba"), WIDTH, HEIGHT, "-scale", "200%")
        replicated = self.png(saved("replicated.rgba"), 2 * WIDTH, 2 * HEIGHT)
        self.assertEqual(magick("compare", "-metric", "AE", blocks, replicated, "null:").split()[0], "0")

    def test_resizing_the_window_resizes_the_graphics(self):
        sketch = self.held("--picture=red")
        self.assertIn("size 640 x 360 framebuffer 640 x 360", sketch.lines)
        subprocess.run(["xdotool", "search", "--name", "^Kelvane$", "windowsize", "800", "600"], check=True, env=ENV)
        sketch.wait_for(r"^size 800 x 600 framebuffer 800 x 600$")
        code, err = sketch.finish()
        self.assertEqual(code, 0, err)

    def test_density_two_doubles_the_framebuffer_only(self):
        result = run_until_started(["--density=2", "--frames=3"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("size 640 x 360 framebuffer 1280 x 720", result.stdout)

    def test_created_and_deleted_graphics_leave_no_gl_name(self):
        trace = self.path("run.trace")
        # apitrace preloads a wrapper AddressSanitizer refuses to run behind: sanitized runs only look for leaks.
        # A few rounds show a leak to the sanitizer as well as a hundred, at a tenth of its slow pace.
        prefix = [] if SANITIZED else ["apitrace", "trace", "--api", "gl", "-o", trace]
        churn = "--churn=10" if SANITIZED else "--churn=100"
        result = run_until_started([churn, "--frames=3"], prefix=prefix, timeout=600)
        self.assertEqual(result.returncode, 0, result.stderr)
        if SANITIZED:
            return
        dump = subprocess.run(["apitrace", "dump", "--call-nos=no", trace], capture_output=True, text=True,
                              check=True).stdout
        live = {kind: set() for kind in ("Textures", "Framebuffers", "Renderbuffers", "Buffers", "VertexArrays")}
        created = 0
        for line in dump.splitlines():
            match = re.match(r"^gl(Gen|Delete)(Textures|Framebuffers|Renderbuffers|Buffers|VertexArrays)\((.*)\)",
                             line)
            if not match:
                continue
            names = [int(n) for n in re.findall(r"\d+", match.group(3).split("=", 2)[-1])]
            if match.group(1) == "Gen":
                live[match.group(2)].update(names)
                created += len(names)
            else:
                live[match.group(2)].difference_update(names)
        self.assertGreater(created, 600)
        self.assertEqual({kind: names for kind, names in live.items() if names}, {})


if __name__ == "__main__":
    unittest.main()
