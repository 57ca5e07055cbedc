#!/usr/bin/env python3
"""Rendered speech measured by Praat: speech_praat_check.py PROBE [PRAAT]

The probe renders phoneme text into WAV files; Praat (speech_measure.praat) measures them:
- F1 and F2 of sustained IY, AA and UW must sit near the published averages of adult male speakers
  (Peterson & Barney 1952 and Hillenbrand et al. 1995) and keep their order: AA has the highest
  F1, and F2 falls from IY to AA to UW.
- F0 follows the pitch setting, the glottal period in synthesis steps (each 162/50 samples at
  22050 Hz), which the engine shortens by half the vowel's F1 table value outside sing mode.
- The voiced duration grows in proportion to the speed setting, the length of one frame.
Exits 1 on a failed check, 77 when Praat is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Male averages (F1, F2 in Hz): Peterson & Barney, Hillenbrand et al.
NORMS = {
    "IY": ((270, 2290), (342, 2322)),
    "AA": ((730, 1090), (768, 1333)),
    "UW": ((300, 870), (378, 997)),
}
# Room around the two studies' values: speakers vary by about that much, and the engine's
# formant tables step in units of 26.6 Hz.
SLACK = 0.2
IY_F1_UNITS = 10  # IY's F1 table value at the default mouth setting


def render(probe, folder, name, text, speed=72, pitch=64):
    path = os.path.join(folder, name + ".wav")
    subprocess.run([probe, "wav", path, str(speed), str(pitch), text], check=True)
    return path


def measure(praat, path):
    """(voiced duration s, F1 Hz, F2 Hz, F0 Hz) of a WAV file."""
    script = os.path.join(HERE, "speech_measure.praat")
    out = subprocess.run([praat, "--run", script, path], check=True, capture_output=True, text=True).stdout
    return tuple(float(v) for v in out.split())


class Checks:
    def __init__(self):
        self.failed = 0

    def expect(self, ok, message):
        print(("ok    " if ok else "FAIL  ") + message)
        self.failed += not ok


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    probe = sys.argv[1]
    praat = sys.argv[2] if len(sys.argv) > 2 else shutil.which("praat")
    if not praat or not os.path.exists(praat):
        print("praat is not installed (Debian package praat)")
        return 77
    checks = Checks()
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as folder:
        formants = {}
        for vowel, norms in NORMS.items():
            _, f1, f2, _ = measure(praat, render(probe, folder, vowel, vowel * 8))
            formants[vowel] = (f1, f2)
            for k, label in ((0, "F1"), (1, "F2")):
                low = min(n[k] for n in norms) * (1 - SLACK)
                high = max(n[k] for n in norms) * (1 + SLACK)
                value = (f1, f2)[k]
                checks.expect(low <= value <= high, "%s %s %.0f Hz in [%.0f, %.0f]" % (vowel, label, value, low, high))
        iy, aa, uw = formants["IY"], formants["AA"], formants["UW"]
        checks.expect(aa[0] > iy[0] and aa[0] > uw[0], "AA has the highest F1")
        checks.expect(iy[1] > aa[1] > uw[1], "F2 falls from IY to AA to UW")

        # Pitch settings inside the range of speaking voices (about 60 to 200 Hz).
        previous = None
        for pitch in (50, 64, 90):
            f0 = measure(praat, render(probe, folder, "pitch%d" % pitch, "IY" * 8, pitch=pitch))[3]
            expected = 22050 * 50 / 162 / (pitch - IY_F1_UNITS / 2)
            checks.expect(abs(f0 - expected) <= 0.03 * expected,
                          "pitch %d: F0 %.1f Hz, expected %.1f Hz" % (pitch, f0, expected))
            if previous is not None:
                checks.expect(f0 < previous, "pitch %d lowers F0" % pitch)
            previous = f0

        durations = {}
        for speed in (40, 72, 120):
            durations[speed] = measure(praat, render(probe, folder, "speed%d" % speed, "AA4 AA4 AA4", speed=speed))[0]
        per_frame = [durations[s] / s for s in durations]
        checks.expect(durations[40] < durations[72] < durations[120],
                      "voiced duration grows with speed: %s" %
                      ", ".join("%d: %.3f s" % (s, d) for s, d in durations.items()))
        checks.expect(max(per_frame) <= 1.15 * min(per_frame), "duration is proportional to speed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
