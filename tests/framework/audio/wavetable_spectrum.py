#!/usr/bin/python3
"""Checks the wavetable's additive tables and its sine output against numpy's FFT.

    wavetable_spectrum.py PATH_TO_wavetable_dump
"""
import subprocess
import sys

import numpy as np

DUMP = sys.argv[1]
failures = []


def dump(*args):
    out = subprocess.run([DUMP, *map(str, args)], check=True, capture_output=True, text=True).stdout
    return np.array([float(x) for x in out.split()])


def check(ok, message):
    if not ok:
        failures.append(message)


# Additive tables: harmonic k has amplitude a_k relative to the fundamental, all others are absent.
AMPLITUDES = {
    4: lambda k: 1.0 / (k * k) if k % 2 else 0.0,  # triangle
    5: lambda k: 1.0 / k if k % 2 else 0.0,        # square
    6: lambda k: 1.0 / k,                           # sawtooth
}
for code, amplitude in AMPLITUDES.items():
    for harmonics in (1, 5, 16):
        table = dump("table", code, harmonics)
        spectrum = np.abs(np.fft.rfft(table)) * 2 / len(table)
        fundamental = spectrum[1]
        for k in range(1, 40):
            expected = amplitude(k) / amplitude(1) if k <= harmonics else 0.0
            got = spectrum[k] / fundamental
            check(abs(got - expected) <= 1e-6 * max(expected, 1.0),
                  "code %d with %d harmonics: harmonic %d is %.9g, expected %.9g" % (code, harmonics, k, got, expected))
        check(abs(np.max(np.abs(table)) - 1.0) == 0.0, "code %d is not normalised to 1" % code)

# A sine oscillator stepping 16.25 entries per sample (761.71875 Hz, exact in single precision): 65
# whole periods in 4096 samples put the tone into bin 65 without leakage, and every read falls
# between entries. Better interpolation leaves less distortion.
worst = {}
for mode, limit_db in ((0, -50.0), (1, -110.0), (2, -140.0)):
    signal = dump("tick", mode, 761.71875, 4096)
    spectrum = np.abs(np.fft.rfft(signal)) * 2 / len(signal)
    tone = spectrum[65]
    check(abs(tone - 1.0) < 1e-3, "mode %d: tone amplitude %.6f" % (mode, tone))
    rest = np.delete(spectrum, 65)
    worst[mode] = 20 * np.log10(np.max(rest) / tone)
    check(worst[mode] < limit_db, "mode %d: spurious level %.1f dB above %.1f dB" % (mode, worst[mode], limit_db))
check(worst[2] < worst[1] < worst[0], "interpolation does not improve the sine: %s" % worst)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("wavetable spectrum: %s" % ", ".join("mode %d %.1f dB" % kv for kv in worst.items()))
