"""The OpenGL 3.3 graphics end to end under an Xvfb of its own, checked from outside: what the X server shows (ImageMagick's
import of the root window, compared with compare -metric), the files saveFrame writes, the GL names a run leaves
behind (apitrace), resizing by xdotool, and strokes, points and text against pycairo's and hb-view's pictures."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import cairo
import numpy

# Screenshots must see this sketch's window alone, while the suite opens other windows on the shared server:
# the checks run on an X server of their own.
if os.environ.get("KELVANE_PRIVATE_X") != "1":
    os.environ["KELVANE_PRIVATE_X"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
SKETCH = sys.argv.pop(1)
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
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


def rgb_array(path):
    """The picture as a height x width x 3 array of bytes, read by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    w, h = (int(v) for v in size.split())
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return numpy.frombuffer(data, numpy.uint8).reshape(h, w, 3).astype(int)


def iou(a, b):
    return (a & b).sum() / max(1, (a | b).sum())


def ink_box(mask, margin=4):
    """The mask cut to the box around its set pixels, with a blank margin."""
    ys, xs = numpy.nonzero(mask)
    cut = mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    return numpy.pad(cut, margin)


ARGUMENT = re.compile(r"(\w+) = (\{[^}]*\}|&?[\w.-]+)")


def repeated_state_calls(dump):
    """The binds and switches of a trace's frames (from the first swap in the program's own context on) that set
    what the state already held through an earlier call of the same frame. Each frame starts from state taken as
    unknown (the graphics forgets its record there: the swap, other windows or the sketch's own GL may have
    changed it). Deletions unbind what they delete, as GL does."""
    lines = [line for line in dump.splitlines() if re.match(r"^\w+\(", line)]
    names = [line.split("(")[0] for line in lines]
    start = len(names) - names[::-1].index("glXCreateContextAttribsARB")
    lines = lines[names.index("glXSwapBuffers", start):]
    state, repeats, unit = {}, [], "GL_TEXTURE0"

    def set_state(key, value, line):
        if state.get(key) == value:
            repeats.append(line)
        state[key] = value

    def unbind(kind, deleted):
        for key, value in list(state.items()):
            if key[0] == kind and value in deleted:
                state[key] = "0"

    for line in lines:
        name = line.split("(")[0]
        args = dict(ARGUMENT.findall(line[len(name):]))
        if name == "glXSwapBuffers":
            state.clear()
        elif name in ("glEnable", "glDisable"):
            set_state(("capability", args["cap"]), name, line)
        elif name == "glUseProgram":
            set_state(("program",), args["program"], line)
        elif name == "glActiveTexture":
            set_state(("active",), args["texture"], line)
            unit = args["texture"]
        elif name == "glBindTexture":
            set_state(("texture", unit, args["target"]), args["texture"], line)
        elif name == "glBindVertexArray":
            set_state(("vertex array",), args["array"], line)
        elif name == "glBindBuffer":
            set_state(("buffer", args["target"]), args["buffer"], line)
        elif name == "glBindBufferRange":
            set_state(("range", args["target"], args["index"]), (args["buffer"], args["offset"], args["size"]), line)
            state[("buffer", args["target"])] = args["buffer"]
        elif name == "glBindFramebuffer":
            both = ["GL_DRAW_FRAMEBUFFER", "GL_READ_FRAMEBUFFER"]
            targets = both if args["target"] == "GL_FRAMEBUFFER" else [args["target"]]
            if all(state.get(("framebuffer", t)) == args["framebuffer"] for t in targets):
                repeats.append(line)
            for target in targets:
                state[("framebuffer", target)] = args["framebuffer"]
        elif name == "glBindRenderbuffer":
            set_state(("renderbuffer",), args["renderbuffer"], line)
        elif name.startswith("glDelete"):
            deleted = set(re.findall(r"\d+", line.split("=", 2)[-1]))
            kind = {"glDeleteTextures": "texture", "glDeleteBuffers": "buffer", "glDeleteVertexArrays": "vertex array",
                    "glDeleteFramebuffers": "framebuffer", "glDeleteRenderbuffers": "renderbuffer"}.get(name)
            if kind is not None:
                unbind(kind, deleted)
                for key, value in list(state.items()):
                    if kind == "buffer" and key[0] == "range" and value[0] in deleted:
                        del state[key]
    return repeats


def pattern_rgba(width, height):
    """The sketch's updatePixels pattern as RGBA bytes, top row first."""
    return b"".join(bytes((x * 255 // (width - 1), y * 255 // (height - 1), (x * y) & 0xFF, 255))
                    for y in range(height) for x in range(width))


def run_until_started(args, prefix=(), timeout=60):
    """A run of the sketch to its end, started again while the shared X server refuses clients for a moment, and
    made again while its leak check's tracer crashed at the exit (no finding)."""
    def whole_run():
        for attempt in range(4):
            result = subprocess.run([*prefix, SKETCH, *args], capture_output=True, text=True, env=ENV,
                                    timeout=timeout)
            if "couldn't initialize platform backend" not in result.stderr:
                break
            time.sleep(0.5 * (attempt + 1))
        return result

    return leak_tracer.again_while_the_tracer_crashed(whole_run, lambda result: result.stderr)


def window_geometry(pid):
    """Where the window of the sketch running as `pid` is: by its process, not its name, which the window of an
    earlier run still going (a failed subtest's) has too."""
    window = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", "^Kelvane$"],
                            capture_output=True, text=True, env=ENV, check=True).stdout.split()[0]
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, env=ENV).stdout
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
        x, y, w, h = window_geometry(self.process.pid)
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

    def kill(self):
        """Ends the run at once if it is still going: a failed case leaves no window on the shared display."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()
        self.tmp.cleanup()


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
            self.addCleanup(sketch.kill)
            try:
                sketch.wait_for(r"^drawn$")
                return sketch
            except AssertionError:
                code, err = sketch.finish()
                if "couldn't initialize platform backend" not in err or attempt == 3:
                    raise AssertionError(err)
                time.sleep(0.5 * (attempt + 1))

    def held_run(self, *args, during=lambda sketch: None):
        """A whole held run: the sketch started, during(sketch) once it has drawn, then let go; made again while
        its leak check's tracer crashed at the exit (no finding). The sketch, what during gave, the run's status
        and its standard error."""
        def attempt():
            sketch = self.held(*args)
            done = during(sketch)
            return (sketch, done, *sketch.finish())

        return leak_tracer.again_while_the_tracer_crashed(attempt, lambda result: result[-1])

    def test_red_background_fills_the_window(self):
        red = self.path("red.png")
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:#ff0000", red], check=True)
        for args in ([], ["--antialiasing=1"], ["--offscreen=0"]):
            with self.subTest(args=args):
                shot = self.path("shot.png")
                sketch, size, code, err = self.held_run("--picture=red", *args, during=lambda s: s.screenshot(shot))
                self.assertEqual(size, (WIDTH, HEIGHT))
                self.assertEqual(code, 0, err)
                self.assertEqual(magick("compare", "-metric", "AE", shot, red, "null:").split()[0], "0")
                frames = int(re.search(r"frames: (\d+)", "\n".join(sketch.lines)).group(1))
                self.assertGreaterEqual(frames, 100)
                self.assertNotIn("ERROR", err)

    def test_saved_frames_and_the_blocking_read_match_the_screen(self):
        out = self.path("saved")
        os.mkdir(out)
        shot = self.path("shot.png")
        _, _, code, err = self.held_run("--picture=quadrants", "--save=" + out, during=lambda s: s.screenshot(shot))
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
        shot = self.path("shot.png")
        _, _, code, err = self.held_run("--picture=pattern", "--save=" + out, during=lambda s: s.screenshot(shot))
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
        def resize(sketch):
            self.assertIn("size 640 x 360 framebuffer 640 x 360", sketch.lines)
            # Other window tests may share the X server: find this sketch's own window.
            subprocess.run(["xdotool", "search", "--pid", str(sketch.process.pid), "--name", "^Kelvane$",
                            "windowsize", "800", "600"], check=True, env=ENV)
            sketch.wait_for(r"^size 800 x 600 framebuffer 800 x 600$")

        _, _, code, err = self.held_run("--picture=red", during=resize)
        self.assertEqual(code, 0, err)

    def test_density_two_doubles_the_framebuffer_only(self):
        result = run_until_started(["--density=2", "--frames=3"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("size 640 x 360 framebuffer 1280 x 720", result.stdout)

    def test_strokes_points_and_text_match_outside_renderings(self):
        shot = self.path("shot.png")
        _, _, code, err = self.held_run("--picture=strokes", during=lambda s: s.screenshot(shot))
        self.assertEqual(code, 0, err)
        self.assertNotIn("ERROR", err)
        pixels = rgb_array(shot)
        background = numpy.array([40, 90, 160])
        # White ink over the blue background: more than half covered where red passes the midpoint.
        white = pixels[:, :, 0] >= (40 + 255) / 2

        # pycairo strokes the same polyline (bevel joins, flat caps, as the sketch's defaults) once per cell.
        surface = cairo.ImageSurface(cairo.FORMAT_A8, WIDTH, HEIGHT)
        context = cairo.Context(surface)
        context.set_line_width(9)
        context.set_line_join(cairo.LINE_JOIN_BEVEL)
        context.set_line_cap(cairo.LINE_CAP_BUTT)
        for i in range(4):
            x = 10 + 155 * i
            context.move_to(x + 10, 30.5)
            for point in ((x + 80.5, 30.5), (x + 80.5, 100), (x + 140, 50)):
                context.line_to(*point)
            context.stroke()
        surface.flush()
        stride = surface.get_stride()
        alpha = numpy.frombuffer(surface.get_data(), numpy.uint8).reshape(HEIGHT, stride)[:, :WIDTH]
        reference = alpha >= 128
        for i, mode in enumerate((80, 83, 84, 85)):
            with self.subTest(stroke_mode=mode):
                x = 10 + 155 * i
                cell = numpy.s_[0:125, x:x + 155]
                self.assertGreaterEqual(iou(white[cell], reference[cell]), 0.9)
                across_horizontal = white[0:60, x + 45].sum()
                across_vertical = white[70, x + 60:x + 100].sum()
                self.assertLessEqual(abs(across_horizontal - 9), 1)
                self.assertLessEqual(abs(across_vertical - 9), 1)

        for i, mode in enumerate((97, 98, 99)):
            with self.subTest(point_mode=mode):
                cx = 40 + 40 * i
                ys, xs = numpy.nonzero(white[130:170, cx - 20:cx + 20])
                self.assertEqual((ys.max() - ys.min() + 1, xs.max() - xs.min() + 1, len(ys)), (8, 8, 64))

        # Debug glyphs: yellow texels on the blue background, never the black of an opaque cell.
        cells = pixels[200:212, 20:20 + 15 * 8]
        yellow = (cells[:, :, 0] > 200) & (cells[:, :, 1] > 200) & (cells[:, :, 2] < 100)
        blue = (numpy.abs(cells - background) <= 2).all(axis=2)
        self.assertGreater(yellow.sum(), 40)
        self.assertGreater(blue.sum(), cells.shape[0] * cells.shape[1] // 2)
        self.assertEqual((cells.sum(axis=2) < 60).sum(), 0)

        # The font atlas against HarfBuzz's own rendering of the same run at the same size.
        hb = self.path("hb.png")
        subprocess.run(["hb-view", "--font-size=48", "--margin=0", "--background=000000", "--foreground=ffffff",
                        "-O", "png", "-o", hb, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Kelvane"],
                       check=True)
        # The two runs are placed by their ink boxes; a box a pixel larger is padded at its far sides.
        ours = ink_box(white[220:340, 280:WIDTH])
        theirs = ink_box(rgb_array(hb)[:, :, 0] >= 128)
        self.assertLessEqual(abs(ours.shape[0] - theirs.shape[0]), 1, (ours.shape, theirs.shape))
        self.assertLessEqual(abs(ours.shape[1] - theirs.shape[1]), 1, (ours.shape, theirs.shape))
        h, w = max(ours.shape[0], theirs.shape[0]), max(ours.shape[1], theirs.shape[1])
        ours = numpy.pad(ours, ((0, h - ours.shape[0]), (0, w - ours.shape[1])))
        theirs = numpy.pad(theirs, ((0, h - theirs.shape[0]), (0, w - theirs.shape[1])))
        self.assertGreaterEqual(iou(ours, theirs), 0.95)

    def test_retained_shapes_fade_as_rsvg_convert_draws_them_on_either_road(self):
        # A square whose gradient fades white to transparent: every vertex carries its own alpha.
        svg = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fading_gradient.svg")
        out = self.path("fade")
        os.mkdir(out)
        _, _, code, err = self.held_run("--shape=" + svg, "--save=" + out)
        self.assertEqual(code, 0, err)
        self.assertNotIn("ERROR", err)
        theirs = self.path("rsvg.png")
        subprocess.run(["rsvg-convert", "--background-color=#285aa0", "-o", theirs, svg], check=True)
        expected = rgb_array(theirs)
        self.assertEqual(expected.shape, (160, 160, 3))
        # Half way across the fade rsvg-convert mixes white and blue half and half.
        halfway = (numpy.array([40, 90, 160]) + 255) / 2
        self.assertLessEqual(numpy.abs(expected[80, 80] - halfway).max(), 2, expected[80, 80])
        frame = rgb_array(os.path.join(out, "frame.png"))
        for i, road in enumerate(("immediate", "buffered", "immediate, z order", "buffered, z order")):
            with self.subTest(road=road):
                ours = frame[0:160, 160 * i:160 * (i + 1)]
                worst = numpy.abs(ours - expected).max(axis=2)
                self.assertLessEqual(worst.max(), 3, "middle of the fade %s, rsvg-convert %s" % (
                    ours[80, 80].tolist(), expected[80, 80].tolist()))

    def test_created_and_deleted_graphics_leave_no_gl_name_and_frames_repeat_no_state(self):
        trace = self.path("run.trace")
        # apitrace preloads a wrapper AddressSanitizer refuses to run behind: sanitized runs only look for leaks.
        # A few rounds show a leak to the sanitizer as well as a hundred, at a tenth of its slow pace.
        prefix = [] if SANITIZED else ["apitrace", "trace", "--api", "gl", "-o", trace]
        churn = "--churn=10" if SANITIZED else "--churn=100"
        # Ten frames after the first of strokes, points and text in every mode, flushed several times a frame.
        result = run_until_started([churn, "--picture=strokes", "--frames=11"], prefix=prefix, timeout=600)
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
        self.assertEqual(repeated_state_calls(dump), [])


if __name__ == "__main__":
    unittest.main()
