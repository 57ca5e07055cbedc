"""OBJ files of the exporter read by assimp and by Python: assimp finds as many triangles and lines as the header
says, in meshes of its own kinds; the fill's corners read back as the float32 values drawn; no file holds nan."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import numpy

CASES_PROGRAM = sys.argv.pop(1)


def assimp_meshes(path):
    """(kind, faces) of every mesh `assimp info -v` lists."""
    out = subprocess.run(["assimp", "info", path, "-v"], capture_output=True, text=True, check=True).stdout
    return [(kind, int(faces)) for faces, kind in re.findall(r"^\s+\d+ \(.*\): \[\d+ / \d+ / (\d+) \| (\w+)\]$", out,
                                                              re.M)]


class ObjFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        subprocess.run([CASES_PROGRAM, cls.folder.name], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def text(self, name):
        with open(os.path.join(self.folder.name, name)) as f:
            return f.read()

    def test_assimp_counts_what_the_header_says(self):
        expected = {"triangle.obj": (1, 0), "rect_tube.obj": (2 + 32, 0), "rect_native.obj": (2, 4)}
        for name, (triangles, lines) in expected.items():
            with self.subTest(file=name):
                header = re.search(r"^# faces: (\d+) lines: (\d+)$", self.text(name), re.M)
                self.assertEqual((int(header.group(1)), int(header.group(2))), (triangles, lines))
                meshes = assimp_meshes(os.path.join(self.folder.name, name))
                self.assertEqual(sum(f for kind, f in meshes if kind == "triangle"), triangles)
                self.assertEqual(sum(f for kind, f in meshes if kind == "line"), lines)
                self.assertEqual({kind for kind, _ in meshes} - {"triangle", "line"}, set())

    def test_corners_read_back_as_drawn(self):
        vertices = [line.split()[1:] for line in self.text("triangle.obj").splitlines() if line.startswith("v ")]
        positions = numpy.array([[float(v) for v in vertex[:3]] for vertex in vertices], dtype=numpy.float32)
        drawn = numpy.array([[0.1, 0.2, 0], [100.3, 7.7, 0], [1234567, 3.3, 0]], dtype=numpy.float32)
        self.assertTrue(numpy.array_equal(positions, drawn), positions)
        self.assertIn("v 1234567 3.3 0 1 0 0", self.text("triangle.obj"))

    def test_a_zero_scale_writes_no_nan(self):
        text = self.text("zero_scale.obj")
        self.assertNotRegex(text.lower(), "nan|inf")
        normals = [line for line in text.splitlines() if line.startswith("vn ")]
        self.assertEqual(set(normals), {"vn 0 0 0"})


if __name__ == "__main__":
    unittest.main()
