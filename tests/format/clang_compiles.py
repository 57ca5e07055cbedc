#!/usr/bin/env python3
"""Fails when an application source written with the compiler's vector extensions does not compile with clang
(the fuzz preset builds the application with it). Each such source is checked with its own command from the
build's compile_commands.json, the compiler swapped for clang and only the syntax and semantics checked.

usage: clang_compiles.py <clang++> <compile_commands.json> <source root>"""
import concurrent.futures
import json
import pathlib
import re
import shlex
import subprocess
import sys

clang, commands_file, root = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]).resolve()
VECTOR_CODE = re.compile(r"vector_size|__builtin_shuffle|frame_lanes\.h")
# Outputs and dependency files are not wanted; -Werror is left out because the two compilers warn differently.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD", "-Werror"}


def clang_command(entry):
    words = shlex.split(entry["command"])
    while words and (words[0].endswith("ccache") or words[0] == "ccache"):
        words.pop(0)
    words.pop(0)  # the compiler
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in DROPPED_WITH_VALUE:
            skip = True
        elif word not in DROPPED and word != entry["file"]:
            kept.append(word)
    return [clang, *kept, "-fsyntax-only", entry["file"]]


def check(entry):
    result = subprocess.run(clang_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


with open(commands_file) as f:
    entries = [e for e in json.load(f) if pathlib.Path(e["file"]).resolve().is_relative_to(root / "app")]
chosen = [e for e in entries if VECTOR_CODE.search(pathlib.Path(e["file"]).read_text())]
if not chosen:
    sys.exit("no application source with vector code in " + commands_file)
with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
    results = list(pool.map(check, chosen))
failed = [(name, err) for name, code, err in results if code != 0]
for name, err in failed:
    print(f"{name} does not compile with {clang}:\n{err[:5000]}")
print(f"{len(chosen) - len(failed)} of {len(chosen)} sources with vector code compile with clang")
sys.exit(1 if failed else 0)
