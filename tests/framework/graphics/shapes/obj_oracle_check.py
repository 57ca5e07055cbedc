#!/usr/bin/env python3
"""Generated OBJ/MTL fixtures read by loadOBJ (through obj_probe) and by pywavefront and `assimp info`.

Per face the corner positions, texture coordinates and colours and the covered area must equal pywavefront's
(the split of a face into triangles may differ); the triangle count must equal assimp's face count. A file whose
faces name vertices it does not declare (which assimp refuses) must read as the oracles read it without those faces.
Exit 77 when pywavefront or assimp is missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import pywavefront
except ImportError:
    sys.exit(77)
if not shutil.which("assimp"):
    sys.exit(77)

PROBE = sys.argv[1]
MTL = "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 0.5 0\n"
POSITIONS = "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 1 2 0\nv 3 1 0\nv 3 3 0\nv 1 3 1\n"
UVS = "vt 0.25 0.75\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nvt 0.1 0.2\nvt 0.3 0.9\nvt 0.6 0.4\n"
NORMALS = "vn 0 0 1\n"

# name -> (obj text, extra files {relative path: text}, modes)
FIXTURES = {
    "quads_ngons": ("mtllib m.mtl \t\r\n" + POSITIONS + UVS + NORMALS +
                    "f 1/1/1 2/2/1 3/3/1 4/4/1\r\nusemtl red\r\nf 2/2/1 6/6/1 7/7/1 8/8/1 5/5/1\r\n"
                    "usemtl green\nf 1/1/1 2/2/1 6/6/1 7/7/1 8/8/1 4/4/1\nf 3/3/1 6/6/1 5/5/1\n",
                    {"m.mtl": MTL}, [True, False]),
    "negative_indices": ("mtllib m.mtl\n" + POSITIONS + UVS + NORMALS +
                         "usemtl red\nf -8/-8/-1 -7/-7/-1 -6/-6/-1 -5/-5/-1\n"
                         "usemtl green\nf -7/-7/-1 -3/-3/-1 -2/-2/-1 -1/-1/-1 -4/-4/-1\n",
                         {"m.mtl": MTL}, [True, False]),
    "missing_normals": ("mtllib m.mtl   \n" + POSITIONS + UVS +
                        "f 1/1 2/2 3/3 4/4\nusemtl red\nf 2 6 7 8 5\nusemtl green\nf 3/3 6/6 5/5\n",
                        {"m.mtl": MTL}, [True, False]),
    "vertex_colours": ("v 0 0 0 1 0 0\nv 2 0 0 0 1 0\nv 2 1 0 0 0 1\nv 0 1 0 1 1 0\nv 1 2 0 0.5 0.25 1\n"
                       "f 1 2 3 4\nf 2 3 5\n", {}, [False]),
    "parent_library": ("mtllib ../x.mtl\n" + POSITIONS + "usemtl red\nf 1 2 3 4\nf 5 6 7\n",
                       {"../x.mtl": MTL}, [True]),
}
# name -> the fixture's text as the oracles read it: without the faces loadOBJ drops.
UNDECLARED = "v 0 0 0\nv 2 0 0\nv 2 1 0\nf 1 2 3\nf 1 2 7\nf -1 -2 -4\nv 0 1 0\nf 1 3 4 9\nf 4 3 2\n"
FIXTURES["undeclared_vertices"] = (UNDECLARED, {}, [True, False])
ORACLE_TEXT = {"undeclared_vertices": "v 0 0 0\nv 2 0 0\nv 2 1 0\nf 1 2 3\nv 0 1 0\nf 4 3 2\n"}


def area(a, b, c):
    ux, uy, uz = (b[i] - a[i] for i in range(3))
    vx, vy, vz = (c[i] - a[i] for i in range(3))
    cx, cy, cz = uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx
    return 0.5 * (cx * cx + cy * cy + cz * cz) ** 0.5


def faces_of(text):
    """(material or None, corner count) per face, in file order."""
    material, faces = None, []
    for line in text.replace("\r", "").split("\n"):
        parts = line.split()
        if parts[:1] == ["usemtl"]:
            material = parts[1]
        elif parts[:1] == ["f"]:
            faces.append((material, len(parts) - 1))
    return faces


def rounded(values):
    return tuple(round(v, 4) for v in values)


def ours(path, materials):
    out = subprocess.run([PROBE, path, "1" if materials else "0"], check=True, capture_output=True, text=True)
    return [[float(x) for x in line.split()] for line in out.stdout.splitlines()]


def pywavefront_corners(path, materials, mtl_names, faces):
    """Corners per face: (position, uv, colour) with colours as loadOBJ gives them in that mode."""
    scene = pywavefront.Wavefront(path, collect_faces=True, create_materials=True)
    streams = {}
    for name, m in scene.materials.items():
        if not m.vertices:
            continue
        fmt = m.vertex_format.split("_")
        sizes = [int(f[1]) for f in fmt]
        stride = sum(sizes)
        corners = []
        for i in range(0, len(m.vertices), stride):
            fields, at = {}, i
            for f, n in zip(fmt, sizes):
                fields[f[0]] = m.vertices[at:at + n]
                at += n
            corners.append(fields)
        key = name if name in mtl_names else None
        streams.setdefault(key, []).extend((c, m.diffuse) for c in corners)
    result, used = [], {}
    for material, n in faces:
        key = material if material in mtl_names else None
        start = used.get(key, 0)
        used[key] = start + 3 * (n - 2)
        result.append(streams[key][start:start + 3 * (n - 2)])
    return result


def check(name, directory, obj_text, materials, parent_refused):
    path = os.path.join(directory, name + ".obj")
    oracle_path = path
    if name in ORACLE_TEXT:
        obj_text = ORACLE_TEXT[name]
        oracle_path = os.path.join(directory, name + "_as_read.obj")
        with open(oracle_path, "w", newline="") as f:
            f.write(obj_text)
    faces = faces_of(obj_text)
    mtl_names = set(re.findall(r"newmtl (\S+)", MTL))
    mine = ours(path, materials)
    expected_triangles = sum(n - 2 for _, n in faces)
    assert len(mine) == 3 * expected_triangles, (name, len(mine), expected_triangles)
    info = subprocess.run(["assimp", "info", oracle_path], capture_output=True, text=True, timeout=60).stdout
    assimp_faces = int(re.search(r"^Faces:\s+(\d+)", info, re.M).group(1))
    assert assimp_faces == len(mine) // 3, (name, "assimp", assimp_faces, len(mine) // 3)
    theirs = pywavefront_corners(oracle_path, materials, mtl_names, faces)
    at = 0
    for f, ((material, n), reference) in enumerate(zip(faces, theirs)):
        corners = mine[at:at + 3 * (n - 2)]
        at += 3 * (n - 2)
        # Material mode flips v, but a corner without a texture coordinate gets (0, 0) unflipped.
        flipped = materials and "T" in reference[0][0]
        uv = (lambda c: (c[3], 1 - c[4])) if flipped else (lambda c: (c[3], c[4]))
        got = {rounded(c[0:3]) + rounded(uv(c)) for c in corners}
        want = {rounded(r["V"]) + rounded(r.get("T", (0, 0))) for r, _ in reference}
        assert got == want, (name, materials, f, sorted(got), sorted(want))
        got_area = sum(area(*(corners[i + k][0:3] for k in range(3))) for i in range(0, len(corners), 3))
        want_area = sum(area(*(reference[i + k][0]["V"] for k in range(3))) for i in range(0, len(reference), 3))
        assert abs(got_area - want_area) < 1e-4, (name, f, got_area, want_area)
        for c, (r, diffuse) in zip(corners, reference):
            assert c[8] == 1.0, (name, f, "alpha", c)
        if materials:
            colour = (1.0, 1.0, 1.0) if material not in mtl_names or parent_refused else tuple(reference[0][1][:3])
            for c in corners:
                assert rounded(c[5:8]) == rounded(colour), (name, f, c[5:8], colour)
        else:
            got_colours = {rounded(c[0:3]) + rounded(c[5:8]) for c in corners}
            want_colours = {rounded(r["V"]) + rounded(r.get("C", (1, 1, 1))) for r, _ in reference}
            assert got_colours == want_colours, (name, f, sorted(got_colours), sorted(want_colours))
    print("ok", name, "materials" if materials else "plain", len(mine) // 3, "triangles")


def main():
    with tempfile.TemporaryDirectory() as root:
        directory = os.path.join(root, "models")
        os.makedirs(directory)
        for name, (obj_text, files, modes) in FIXTURES.items():
            with open(os.path.join(directory, name + ".obj"), "w", newline="") as f:
                f.write(obj_text)
            for rel, text in files.items():
                with open(os.path.join(directory, rel), "w") as f:
                    f.write(text)
            for materials in modes:
                check(name, directory, obj_text, materials, name == "parent_library")


main()
