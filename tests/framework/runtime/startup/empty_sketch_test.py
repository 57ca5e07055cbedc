"""Runs the empty example headless and checks its start-up report byte for byte, its exit code and that it
drew the frames it was asked for at roughly its frame rate (a loose bound: pacing itself is benchmarked)."""
import re
import subprocess
import sys
import time

# The report shows the project's version where the expected text says {version}.
program, expected_file, version = sys.argv[1], sys.argv[2], sys.argv[3]
frames = 30
started = time.monotonic()
run = subprocess.run([program, f"--frames={frames}"], capture_output=True, text=True, timeout=60,
                     env={"SDL_VIDEO_DRIVER": "dummy", "SDL_AUDIO_DRIVER": "dummy", "TERM": "dumb"})
elapsed = time.monotonic() - started

header = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} OSTREL\.CONSOLE : ")
lines = run.stdout.splitlines()
bad = [line for line in lines if not header.match(line)]
body = [header.sub("", line, count=1) for line in lines]
expected = open(expected_file, encoding="utf-8").read().replace("{version}", version).splitlines()

failures = []
if run.returncode != 0:
    failures.append(f"exit code {run.returncode}")
if run.stderr:
    failures.append(f"unexpected stderr: {run.stderr!r}")
if bad:
    failures.append(f"lines without a console header: {bad!r}")
if body != expected:
    failures.append("report differs:\n" + "\n".join(
        f"  {'ok ' if a == b else 'BAD'} got {a!r}\n      want {b!r}"
        for a, b in zip(body + [""] * len(expected), expected + [""] * len(body)) if a or b))
# 30 frames at 60 per second take half a second; allow a slow machine, but not a loop that never sleeps
# or one stuck at a much lower rate.
if not 0.3 <= elapsed <= 10.0:
    failures.append(f"{frames} frames took {elapsed:.3f} s")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"ok: report matches, exit 0, {frames} frames in {elapsed:.3f} s")
