"""Renders scene documents with scene_probe and checks the sound against numpy references.

  scene_reference.py PROBE SCENES_DIR
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

RATE = 48000
AMPLITUDE = 0.7  # the oscillator's table amplitude


def render(probe, scenes, name, seconds, playing=False):
    args = [probe, f"{scenes}/{name}.json", str(seconds)] + (["playing"] if playing else [])
    done = subprocess.run(args, capture_output=True, check=True)
    allocations = int(done.stderr.decode().split("allocations")[-1].split()[0])
    stereo = np.frombuffer(done.stdout, dtype=np.float32).astype(np.float64).reshape(-1, 2)
    assert stereo.shape[0] == int(seconds * RATE), stereo.shape
    return stereo, allocations


def rms(x):
    return float(np.sqrt(np.mean(x * x)))


def sox_rms(stereo):
    """RMS amplitude of each channel as sox's stats effect measures it from a WAV file."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "render.wav")
        wavfile.write(path, RATE, stereo.astype(np.float32))
        report = subprocess.run(["sox", path, "-n", "stats"], capture_output=True, check=True, text=True).stderr
    for line in report.splitlines():
        if line.startswith("RMS lev dB"):
            return [10 ** (float(v) / 20) for v in line.split()[-2:]]
    raise RuntimeError(report)


def equal_power(dx, dy):
    """Left and right gains of a source at (dx, dy) for a listener facing up the screen."""
    pan = dx / math.hypot(dx, dy)
    angle = (pan + 1) * math.pi / 4
    return math.cos(angle), math.sin(angle)


def peak_frequency(x):
    window = np.hanning(x.size)
    magnitude = np.abs(np.fft.rfft(x * window))
    k = int(np.argmax(magnitude))
    # Parabolic interpolation between bins.
    a, b, c = np.log(magnitude[k - 1:k + 2] + 1e-30)
    k += 0.5 * (a - c) / (a - 2 * b + c)
    return k * RATE / x.size


def main(probe, scenes):
    failures = []
    total_allocations = 0

    # Each source alone: distance gain (1 - d / r, curve 0) times the equal-power pan.
    sources = {"source_110": (-100, 0), "source_220": (60, -80)}
    alone = {}
    for name, (x, y) in sources.items():
        out, allocations = render(probe, scenes, name, 2)
        total_allocations += allocations
        alone[name] = out
        tail = out[RATE // 2:]  # gains and pans settle within the first 0.1 s
        gain = 1 - math.hypot(x, y) / 300
        left, right = equal_power(x, y)
        sine_rms = AMPLITUDE / math.sqrt(2)
        for channel, expected in (("left", left), ("right", right)):
            got = rms(tail[:, 0 if channel == "left" else 1])
            want = sine_rms * gain * expected
            if abs(got - want) > 0.01 * sine_rms:
                failures.append(f"{name} {channel} rms {got:.5f}, expected {want:.5f}")
        for channel, got in zip(("left", "right"), sox_rms(tail)):
            want = sine_rms * gain * (left if channel == "left" else right)
            if want > 0.01 and abs(got / want - 1) > 0.02:
                failures.append(f"{name} {channel}: sox stats rms {got:.5f}, expected {want:.5f}")
    both, allocations = render(probe, scenes, "two_sources", 2)
    total_allocations += allocations
    mixed = alone["source_110"] + alone["source_220"]
    if np.max(np.abs(both - mixed)) > 1e-4:
        failures.append(f"two sources differ from the sum of each alone by {np.max(np.abs(both - mixed)):.2e}")

    # A circle around the listener at 0.5 cycles/s: left and right take turns every 2 s.
    circle, allocations = render(probe, scenes, "circle", 4, playing=True)
    total_allocations += allocations
    block = RATE // 20
    envelope = np.array([[rms(circle[i:i + block, c]) for c in (0, 1)] for i in range(0, circle.shape[0], block)])
    balance = envelope[:, 1] - envelope[:, 0]
    spectrum = np.abs(np.fft.rfft(balance - balance.mean()))
    period = 1 / (np.argmax(spectrum) / (balance.size * block / RATE))
    if abs(period - 2) > 0.1:
        failures.append(f"circle balance period {period:.3f} s, expected 2 s")
    if balance.max() < 0.1 or balance.min() > -0.1:
        failures.append(f"circle balance does not swing: {balance.min():.3f} .. {balance.max():.3f}")

    # A pitch manipulator of +20 % at the generator: 220 Hz becomes 264 Hz once the factor glides.
    pitch, allocations = render(probe, scenes, "pitch", 2)
    total_allocations += allocations
    f = peak_frequency(pitch[RATE:, 0] + pitch[RATE:, 1])
    if abs(f - 264) > 0.5:
        failures.append(f"pitch manipulator peak {f:.2f} Hz, expected 264 Hz")

    # A trigger riding a circle of radius 100 at 0.5 cycles/s over a TRIGGERED generator with a
    # 20-unit zone: covered while the carrying point is within 20 of the generator.
    trigger, allocations = render(probe, scenes, "trigger", 2, playing=True)
    total_allocations += allocations
    # Envelope: the largest level over the last 256 frames (more than one 440 Hz period).
    level = np.abs(trigger[:, 0]) + np.abs(trigger[:, 1])
    level = np.lib.stride_tricks.sliding_window_view(np.concatenate([np.zeros(255), level]), 256).max(axis=1)
    half_arc = 2 * math.asin(20 / 200) / (2 * math.pi)  # cycles covered on each side of the top
    leave = half_arc / 0.5 * RATE + 0.005 * RATE  # left the zone, plus the 5 ms release hold
    enter = (1 - half_arc) / 0.5 * RATE
    sounding = np.flatnonzero(level > 0.01)
    first_off = sounding[np.flatnonzero(np.diff(sounding) > 1)[0]] if sounding.size else -1
    second_on = sounding[sounding > first_off + 1][0] if sounding.size else -1
    if sounding.size == 0 or sounding[0] > 100:
        failures.append(f"trigger: first note starts at {sounding[0] if sounding.size else None}, expected 0")
    # The release lasts 10 ms after note-off; allow it plus one buffer.
    if not leave <= first_off <= leave + 0.01 * RATE + 256:
        failures.append(f"trigger: note ends at frame {first_off}, expected {leave:.0f} + release")
    if not enter <= second_on <= enter + 100:
        failures.append(f"trigger: second note at frame {second_on}, expected {enter:.0f}")

    print(f"circle period {period:.3f} s; pitch peak {f:.2f} Hz; trigger note ends at frame {first_off} "
          f"(zone left at {leave:.0f}), next note at {second_on} (zone entered at {enter:.0f})")
    if total_allocations != 0:
        failures.append(f"{total_allocations} allocations inside the audio callback")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
