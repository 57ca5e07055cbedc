"""Real MIDI clock through ALSA's sequencer: the probe sends 2 s of clock to aseqdump's own port and
aseqdump shows start, timing clocks and the final stop. Skipped (status 77) without a sequencer."""
import os
import subprocess
import sys
import time

PROBE = sys.argv[1]

if not os.path.exists("/dev/snd/seq"):
    print("skipped: no ALSA sequencer on this machine ( /dev/snd/seq ); real clock output cannot be observed")
    sys.exit(77)

dump = subprocess.Popen(["aseqdump"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
try:
    time.sleep(0.5)
    subprocess.run([PROBE, "aseqdump", "2"], check=True, timeout=30)
    time.sleep(0.5)
finally:
    dump.terminate()
    out = dump.communicate(timeout=10)[0]
events = [line.split()[-1] for line in out.splitlines() if line.strip()]
clocks = events.count("Clock")
assert "Start" in events, out
assert events[-1] == "Stop", out
assert 90 <= clocks <= 98, clocks  # 48 a second for 2 s
print("ok:", clocks, "clocks")
