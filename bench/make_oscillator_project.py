#!/usr/bin/env python3
"""Writes a project of many oscillators for benchmark runs ("kelvane --benchmark <folder>").

usage: make_oscillator_project.py <folder> [--count N] [--seed S]

The oscillators sit on a jittered grid whose cells are wider than the stacking distance, so no two
form a stack, and the view is zoomed out so that all of them are on a 1920x1080 window. The same
seed gives the same project.
"""
import argparse
import json
import math
import os
import random

SPACING = 72.0  # scene units between grid points; stacks form below about 48
JITTER = 8.0
WAVEFORMS = ["SINE", "TRIANGLE", "SAWTOOTH", "SQUARE"]


def oscillator(entity_id, x, y, rng):
    return {
        "attack": 0.01, "curve": 0.0, "cutoff": 2000.0, "cutoff_max": 1024.0, "cutoff_min": 0.0009765625,
        "decay": 0.2, "filter_q": 0.707, "filter_q_max": 64.0, "filter_q_min": 0.015625,
        "frequency": round(rng.uniform(110.0, 880.0), 2), "id": entity_id, "mute": False, "pickable": True,
        "pitch_max": 4.0, "pitch_min": 0.25, "playback": "CONTINUOUS", "position": {"x": x, "y": y},
        "radius": 60.0, "radius_max": 4.0, "radius_min": 0.25, "release": 0.5, "sustain": 0.6,
        "type": "generator_oscillator", "volume": 0.001, "volume_max": 4.0, "volume_min": 0.0,
        "waveform": rng.choice(WAVEFORMS),
    }


def project(count, seed):
    rng = random.Random(seed)
    columns = math.ceil(math.sqrt(count * 16 / 9))
    rows = math.ceil(count / columns)
    generators = []
    for i in range(count):
        column, row = i % columns, i // columns
        x = (column - (columns - 1) / 2) * SPACING + rng.uniform(-JITTER, JITTER)
        y = (row - (rows - 1) / 2) * SPACING + rng.uniform(-JITTER, JITTER)
        generators.append(oscillator(i + 2, round(x, 1), round(y, 1), rng))
    scale = min(1920 / (columns * SPACING), 1080 / (rows * SPACING), 1.0)
    return {
        "comments": [],
        "generators": generators,
        "global": {"bpm": 120.0, "explode_on_hover": False, "grid": 32.0, "master": 1.0, "quantize": 1.0,
                   "retrigger": True, "reverb_damp": 0.4, "reverb_room": 0.5, "reverb_wet": 0.2, "root": "A",
                   "sample": "", "scale": "MINOR_PENTATONIC", "snap": True, "tune": 440.0},
        "id_counter": count + 2,
        "listeners": [{"id": 1, "mute": False, "orientation": 0.0, "pickable": True,
                       "position": {"x": 0.0, "y": 0.0}, "type": "listener_stereo", "volume": 1.0}],
        "manipulators": [],
        "transporters": [],
        "version": 4,
        "view": {"pan": {"x": 0.0, "y": 0.0}, "play": True, "scale": round(scale, 4)},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    with open(os.path.join(args.folder, "project.json"), "w") as f:
        json.dump(project(args.count, args.seed), f, indent=1)
    print(f"wrote {args.count} oscillators to {args.folder}")


if __name__ == "__main__":
    main()
