#!/usr/bin/env python3
"""Measures a mono WAV file for the speech tests: speech_oracle.py WHAT FILE.

formants: the two strongest spectral peaks below 1000 Hz and 1000-3200 Hz (Hz), taken from the
          Welch-averaged spectrum of the middle half, smoothed over 100 Hz bands.
f0:       median fundamental (Hz) of the middle half, by autocorrelation over 40 ms windows.
noisepeak: centre (Hz) of the strongest 500 Hz band of the middle half, each window's mean removed.
f0ends:   median fundamental of the first third of the voiced windows and of the last quarter.
"""
import sys

import numpy as np


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    rate = int.from_bytes(data[24:28], "little")
    pos = data.index(b"data") + 8
    return np.frombuffer(data[pos:], dtype="<f4").astype(float), rate


def band_peaks(x, rate):
    seg = x[len(x) // 4: 3 * len(x) // 4]
    size = 2048
    power = 0
    for s in range(0, len(seg) - size, size // 4):
        power = power + np.abs(np.fft.rfft(seg[s:s + size] * np.hanning(size))) ** 2
    freqs = np.fft.rfftfreq(size, 1 / rate)
    edges = np.arange(100, 4000, 50)
    bands = np.array([power[(freqs >= b) & (freqs < b + 100)].sum() for b in edges])
    centre = edges + 50
    low = (centre < 1000)
    high = (centre >= 1000) & (centre < 3200)
    return centre[low][np.argmax(bands[low])], centre[high][np.argmax(bands[high])]


def noise_peak(x, rate):
    seg = x[len(x) // 4: 3 * len(x) // 4]
    size = 1024
    power = 0
    for s in range(0, len(seg) - size, size // 4):
        w = seg[s:s + size] - seg[s:s + size].mean()
        power = power + np.abs(np.fft.rfft(w * np.hanning(size))) ** 2
    freqs = np.fft.rfftfreq(size, 1 / rate)
    edges = np.arange(500, rate / 2 - 500, 500)
    bands = [power[(freqs >= b) & (freqs < b + 500)].sum() for b in edges]
    return edges[int(np.argmax(bands))] + 250


def f0_track(x, rate):
    window = int(0.04 * rate)
    values = []
    for s in range(0, len(x) - window, window // 2):
        w = x[s:s + window] - x[s:s + window].mean()
        if np.sqrt((w ** 2).mean()) < 0.02:
            continue
        ac = np.correlate(w, w, "full")[window - 1:]
        lo, hi = int(rate / 320), int(rate / 60)  # the range of speaking voices
        values.append(rate / (lo + int(np.argmax(ac[lo:hi]))))
    return values


def f0(x, rate):
    values = f0_track(x, rate)
    return float(np.median(values)) if values else 0.0


def main():
    what, path = sys.argv[1], sys.argv[2]
    x, rate = read(path)
    if what == "formants":
        print(*band_peaks(x, rate))
    elif what == "f0":
        print(f0(x[len(x) // 4: 3 * len(x) // 4], rate))
    elif what == "noisepeak":
        print(noise_peak(x, rate))
    elif what == "f0ends":
        track = f0_track(x, rate)
        quarter = max(1, len(track) // 4)
        print(np.median(track[:quarter]), np.median(track[-quarter:]))


if __name__ == "__main__":
    main()
