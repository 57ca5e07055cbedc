"""OBJ files of the exporter read by assimp and by Python: assimp finds as many triangles and lines as the header
says, in meshes of its own kinds; every face has area and is wound counter-clockwise seen from where its normals
point; the fill's corners read back as the float32 values drawn; no file holds nan."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import numpy

CASES_PROGRAM = sys.argv.pop(1)


def read_faces(path):
    """(corner positions, corner normals) of every face, as float64 arrays of 3 x 3."""
    positions, normals, faces = [], [], []
    with open(path) as f:
        for line in f:
            kind, *values = line.split() or [""]
            if kind == "v":
                positions.append([float(x) for x in values[:3]])
            elif kind == "vn":
                normals.append([float(x) for x in values])
            elif kind == "f":
                corners = [[int(i) - 1 for i in corner.split("//")] for corner in values]
                faces.append(([positions[v] for v, _ in corners], [normals[n] for _, n in corners]))
    return [(numpy.array(p), numpy.array(n)) for p, n in faces]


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
        # solids.obj: the sphere's 15 x 15 cells but the 30 at its poles, 12 for the box, 8 for each tube piece.
        expected = {"triangle.obj": (1, 0), "rect_tube.obj": (2 + 32, 0), "rect_native.obj": (2, 4),
                    "solids.obj": (15 * 15 * 2 - 30 + 12 + 6 * 8, 0)}
        for name, (triangles, lines) in expected.items():
            with self.subTest(file=name):
                header = re.search(r"^# faces: (\d+) lines: (\d+)$", self.text(name), re.M)
                self.assertEqual((int(header.group(1)), int(header.group(2))), (triangles, lines))
                meshes = assimp_meshes(os.path.join(self.folder.name, name))
                self.assertEqual(sum(f for kind, f in meshes if kind == "triangle"), triangles)
                self.assertEqual(sum(f for kind, f in meshes if kind == "line"), lines)
                self.assertEqual({kind for kind, _ in meshes} - {"triangle", "line"}, set())

    def test_faces_have_area_and_are_wound_with_their_normals(self):
        for name in ("solids.obj", "rect_tube.obj"):
            with self.subTest(file=name):
                faces = read_faces(os.path.join(self.folder.name, name))
                self.assertTrue(faces)
                for positions, normals in faces:
                    face = numpy.cross(positions[1] - positions[0], positions[2] - positions[0])
                    self.assertGreater(numpy.linalg.norm(face), 0.0, positions)
                    if normals.any():
                        self.assertGreater(numpy.dot(face, normals.sum(axis=0)), 0.0, (positions, normals))

    def test_corners_read_back_as_drawn(self):
        vertices = [line.split()[1:] for line in self.text("triangle.obj").splitlines() if line.startswith("v ")]
        positions = numpy.array([[float(v) for v in vertex[:3]] for vertex in vertices], dtype=numpy.float32)
        drawn = numpy.array([[0.1, 0.2, 0], [100.3, 7.7, 0], [1234567, 3.3, 0]], dtype=numpy.float32)
        self.assertTrue(numpy.array_equal(positions, drawn), positions)
        self.assertIn("v 1234567 3.3 0 1 0 0", self.text("triangle.obj"))

    def test_a_flattening_scale_writes_no_nan(self):
        text = self.text("zero_scale.obj")
        self.assertNotRegex(text.lower(), "nan|inf")
        normals = [line for line in text.splitlines() if line.startswith("vn ")]
        self.assertEqual(set(normals[:6]), {"vn 0 0 0"})  # the fill's; the tube around it has its own


if __name__ == "__main__":
    unittest.main()
