"""The quit-event sketch ends through SDL's event callback with exit code 0, after exactly the frames it drew,
and its shutdown() runs once, after the subsystems are gone. Ended by exit(3) (and then a plain exit()) it
shuts down the same way and the process returns 3."""
import subprocess
import sys

expected = ["setup", "draw 0", "draw 1", "draw 2", "shutdown initialized=1 g=null"]
failed = False
for args, status in (([], 0), (["fail"], 3)):
    run = subprocess.run([sys.argv[1]] + args, capture_output=True, text=True, timeout=30,
                         env={"SDL_VIDEO_DRIVER": "dummy", "SDL_AUDIO_DRIVER": "dummy"})
    sketch_lines = [line for line in run.stdout.splitlines() if "OSTREL." not in line]
    if run.returncode != status or sketch_lines != expected:
        print(f"{args}: exit {run.returncode} (want {status}), lines {sketch_lines!r}, want {expected!r}\n"
              f"stderr: {run.stderr}")
        failed = True
if failed:
    sys.exit(1)
print("ok")
