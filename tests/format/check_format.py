#!/usr/bin/env python3
"""Fails when a C++ source under the repository differs from what clang-format makes of it."""
import pathlib
import subprocess
import sys

clang_format, root = sys.argv[1], pathlib.Path(sys.argv[2])
folders = ["framework", "app", "tests", "bench", "examples"]
files = sorted(str(p) for f in folders for p in (root / f).rglob("*") if p.suffix in (".cpp", ".h"))
result = subprocess.run([clang_format, "--dry-run", "--Werror", *files], capture_output=True, text=True, cwd=root)
if result.returncode != 0:
    print(result.stderr[:20000])
    print("run: clang-format -i <file> on the files above")
    sys.exit(1)
print(f"{len(files)} files formatted")
