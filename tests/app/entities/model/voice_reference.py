"""Checks voice signals from voice_probe against numpy/scipy references.

  voice_reference.py spectrum PROBE   harmonics of the default oscillator and its peak level
  voice_reference.py lowpass PROBE    the generator low-pass against a pre-warped bilinear two-pole
"""
import subprocess
import sys

import numpy as np
from scipy import signal

RATE = 48000.0


def run(probe, *args):
    done = subprocess.run([probe, *args], capture_output=True, check=True)
    return np.frombuffer(done.stdout, dtype=np.float32).astype(np.float64), done.stderr.decode()


def spectrum(probe):
    samples, info = run(probe, "spectrum")
    assert samples.size == int(RATE), samples.size
    failures = []
    # Amplitude 0.7 (the oscillator) x 1 (table peak) x volume 1 x gain 1 at the generator's centre.
    peak = np.max(np.abs(samples))
    if abs(peak - 0.7) > 0.7 * 0.02:
        failures.append(f"peak {peak:.4f}, expected 0.7")
    generator_peak = float(info.split()[1])
    if abs(generator_peak - 0.7) > 0.7 * 0.02:
        failures.append(f"generator peak {generator_peak:.4f}, expected 0.7")

    # The listener's gain settles within the first 0.1 s; analyse the last half second.
    tail = samples[int(RATE) // 2:]
    window = np.hanning(tail.size)
    magnitude = np.abs(np.fft.rfft(tail * window)) * 2 / window.sum()
    freqs = np.fft.rfftfreq(tail.size, 1 / RATE)

    def level(f):
        near = np.abs(freqs - f) <= 3
        return magnitude[near].max()

    h1 = level(110)
    for k in range(2, 17):
        ratio = level(110 * k) / h1
        if abs(ratio * k - 1) > 0.03:
            failures.append(f"harmonic {k}: {ratio:.4f} of the first, expected {1 / k:.4f}")
    for k in range(17, 21):
        ratio = level(110 * k) / h1
        if ratio > 0.01:
            failures.append(f"harmonic {k} present at {ratio:.4f} of the first")
    return failures


def lowpass(probe):
    failures = []
    for q in (0.707, 4.0):
        fc = 1000.0
        ir, _ = run(probe, "lowpass", str(fc), str(q))
        response = np.fft.rfft(ir)
        freqs = np.fft.rfftfreq(ir.size, 1 / RATE)
        w0 = 2 * RATE * np.tan(np.pi * fc / RATE)  # pre-warped at the cutoff
        bz, az = signal.bilinear([w0 * w0], [1, w0 / q, w0 * w0], fs=RATE)
        _, reference = signal.freqz(bz, az, worN=freqs, fs=RATE)
        below = (freqs > 0) & (freqs < 0.45 * RATE)
        error = np.abs(20 * np.log10(np.abs(response[below]) / np.abs(reference[below])))
        worst = error.max()
        print(f"q {q}: largest difference {worst:.5f} dB at {freqs[below][error.argmax()]:.1f} Hz")
        if worst > 0.1:
            failures.append(f"q {q}: {worst:.4f} dB off the bilinear response")
    return failures


def main():
    mode, probe = sys.argv[1], sys.argv[2]
    failures = {"spectrum": spectrum, "lowpass": lowpass}[mode](probe)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
