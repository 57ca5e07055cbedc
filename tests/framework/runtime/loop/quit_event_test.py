"""The quit-event sketch ends through SDL's event callback with exit code 0, after exactly the frames it drew,
and its shutdown() runs once, after the subsystems are gone."""
import subprocess
import sys

run = subprocess.run([sys.argv[1]], capture_output=True, text=True, timeout=30,
                     env={"SDL_VIDEO_DRIVER": "dummy", "SDL_AUDIO_DRIVER": "dummy"})
sketch_lines = [line for line in run.stdout.splitlines() if "OSTREL." not in line]
expected = ["setup", "draw 0", "draw 1", "draw 2", "shutdown initialized=1 g=null"]
if run.returncode != 0 or sketch_lines != expected:
    print(f"exit {run.returncode}, lines {sketch_lines!r}, want {expected!r}\nstderr: {run.stderr}")
    sys.exit(1)
print("ok")
