"""Runs the audio_sine example on SDL's disk driver and checks what reached the device file with sox:
a 440 Hz tone of RMS 0.5/sqrt(2), two seconds long, without gaps, and the start-up lines of the unit."""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def sox_stat(path, rate, start, length):
    args = ["sox", "-t", "raw", "-r", str(rate), "-e", "signed", "-b", "16", "-c", "2", path, "-n",
            "trim", f"{start}s", f"{length}s", "remix", "1", "stat"]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stderr
    return {m.group(1).strip(): float(m.group(2)) for m in re.finditer(r"^(.+?):\s+(-?[\d.]+)\s*$", out, re.M)}


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "out.raw")
        env = dict(os.environ, SDL_AUDIO_DRIVER="disk", SDL_AUDIO_DISK_OUTPUT_FILE=raw)
        run = subprocess.run([program], env=env, capture_output=True, text=True, timeout=60)
        log = run.stdout
        if run.returncode != 0:
            fail(f"exit code {run.returncode}\n{log}\n{run.stderr}")
        for needed in ["AUDIO INFO", "AUDIO DEVICE DRIVERS", "AUDIO OUTPUT DEVICES", "( current audio driver: 'disk' )",
                       "audio_sine: unit 16 at 48000 Hz, 512 frames, 2 output channels",
                       "audio_sine: audioEvent calls before setup returned: 0"]:
            if needed not in log:
                fail(f"missing line {needed!r}\n{log}")
        # The disk device's own format, as the unit reported it.
        m = re.search(r"driver side channels \( physical or 'dst' \)\s+: (\d+), (\d+), SDL_AUDIO_S16LE", log)
        if not m:
            fail(f"device format not reported as 16-bit\n{log}")
        channels, rate = int(m.group(1)), int(m.group(2))
        if channels != 2:
            fail(f"device has {channels} channels")

        samples = np.fromfile(raw, dtype="<i2").reshape(-1, 2).astype(np.float64) / 32768.0
        left = samples[:, 0]
        loud = np.flatnonzero(np.abs(left) > 0.01)
        if loud.size == 0:
            fail("the device file holds only silence")
        start, end = int(loud[0]), int(loud[-1]) + 1
        length = end - start
        if abs(length - 2 * rate) > rate // 100:
            fail(f"tone lasts {length} frames, expected about {2 * rate}")
        # A missing block shows as a run of near-silence; a sine near its zero crossings has at most 2 such samples.
        quiet = np.abs(left[start:end]) < 0.003
        run_len = longest = 0
        for q in quiet:
            run_len = run_len + 1 if q else 0
            longest = max(longest, run_len)
        if longest > 3:
            fail(f"a gap of {longest} near-silent frames inside the tone")

        body = length - rate // 10  # leave the resampler's edges out
        stat = sox_stat(raw, rate, start + rate // 20, body)
        rms = stat["RMS     amplitude"]
        if abs(rms - 0.5 / np.sqrt(2)) > 0.005:
            fail(f"RMS {rms}, expected {0.5 / np.sqrt(2):.4f}")
        freq = stat["Rough   frequency"]
        if abs(freq - 440) > 3:
            fail(f"rough frequency {freq}, expected 440")
        spectrum = np.abs(np.fft.rfft(left[start:end] * np.hanning(length)))
        peak = np.argmax(spectrum) * rate / length
        if abs(peak - 440) > 2:
            fail(f"spectral peak at {peak} Hz")
        print(f"ok: {length} frames at {rate} Hz, RMS {rms}, rough frequency {freq}, peak {peak:.1f} Hz")


main()
