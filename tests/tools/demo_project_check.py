"""Checks of the shipped demo project and of its generator.

  demo_project_check.py reproduce TOOL   the generator writes the committed folder byte for byte
  demo_project_check.py contents         the committed project.json is whole: ids, passengers, samples
  demo_project_check.py preview TOOL     a rendering of the project is music-shaped: no clipping,
                                         never silent, moving in the stereo field, tuned to A
"""

import filecmp
import json
import os
import subprocess
import sys
import tempfile

SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(SOURCE, "examples", "demo.kelvane")


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def files_below(folder):
    found = []
    for root, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, n), folder) for n in names]
    return sorted(found)


def reproduce(tool):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "demo.kelvane")
        subprocess.run([tool, "--out", out], check=True)
        committed, fresh = files_below(DEMO), files_below(out)
        if committed != fresh:
            fail(f"files differ: committed {committed}, generated {fresh}")
        _, mismatch, errors = filecmp.cmpfiles(DEMO, out, committed, shallow=False)
        if mismatch or errors:
            fail(f"regenerate examples/demo.kelvane with make_demo_project: {mismatch + errors} differ")


def entities(room):
    """Every entity of a room document and of the rooms nested in it, with their handles' ids."""
    for key in ("generators", "listeners", "transporters", "comments", "manipulators"):
        for e in room.get(key, []):
            yield e
            if "room" in e:
                yield from entities(e["room"])


def contents():
    path = os.path.join(DEMO, "project.json")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    doc = json.loads(text)
    if doc.get("version") != 4:
        fail("version is not 4")
    keys = list(doc)
    if keys != sorted(keys) or keys[0] != "comments" or keys[-1] != "view":
        fail(f"top-level keys out of order: {keys}")
    if not text.startswith('{\n  "comments"'):
        fail("not indented by 2")

    ids = set()
    for e in entities(doc):
        ids.add(e["id"])
        ids.update(e[k] for k in ("handle_a_id", "handle_b_id") if k in e)
        ids.update(p["id"] for p in e.get("points", []) if isinstance(p, dict) and "id" in p)
    if doc["id_counter"] <= max(ids):
        fail(f"id_counter {doc['id_counter']} not above the largest id {max(ids)}")

    kinds = set()
    for e in entities(doc):
        kinds.add(e["type"])
        for p in e.get("passengers", []):
            if p not in ids:
                fail(f"entity {e['id']} carries the unknown id {p}")
        if e["type"] == "generator_sampler":
            sample = os.path.join(DEMO, "samples", e["sample_name"] + ".wav")
            if not os.path.isfile(sample):
                fail(f"sample {e['sample_name']!r} is not shipped")
    wanted = {
        "generator_oscillator", "generator_sampler", "generator_sam", "generator_room", "listener",
        "listener_stereo", "transporter_circle", "transporter_ab", "transporter_path", "manipulator_pitch",
        "manipulator_radius", "manipulator_cutoff", "manipulator_volume", "manipulator_q", "manipulator_trigger",
        "comment_box",
    }
    if not wanted <= kinds:
        fail(f"the demo no longer shows {sorted(wanted - kinds)}")
    size = sum(os.path.getsize(os.path.join(DEMO, f)) for f in files_below(DEMO))
    if size > 400_000:
        fail(f"the demo folder has grown to {size} bytes")


def preview(tool):
    import numpy as np
    import scipy.io.wavfile as wavfile
    import scipy.signal as signal

    seconds = 32  # half a tour of the bells and the voice, eight sweeps of the bells
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "preview.wav")
        subprocess.run([tool, "--out", os.path.join(tmp, "demo.kelvane"), "--preview", wav, str(seconds)],
                       check=True)
        rate, x = wavfile.read(wav)
    if rate != 44100 or x.ndim != 2 or x.shape[1] != 2 or x.dtype != np.float32:
        fail(f"preview is not 44100 Hz stereo float: {rate} {x.shape} {x.dtype}")
    x = x.astype(np.float64)
    peak = np.abs(x).max()
    if not 0.2 < peak < 0.95:
        fail(f"peak {peak:.3f} outside 0.2 .. 0.95")

    window = rate * 2
    levels = []
    for start in range(0, len(x) - window + 1, window):
        part = x[start:start + window]
        levels.append(np.sqrt((part ** 2).mean(axis=0)))
    levels = np.array(levels)
    if levels.min() < 0.02:
        fail(f"a two-second window is nearly silent: {levels.min():.4f}")
    balance = 20 * np.log10(levels[:, 1] / levels[:, 0])
    if balance.max() - balance.min() < 3:
        fail(f"the stereo balance hardly moves: {balance.min():.1f} .. {balance.max():.1f} dB")

    # The strongest tones lie on the A minor pentatonic scale (or on the harmonics of its notes).
    f, p = signal.welch(x.mean(axis=1), rate, nperseg=1 << 15)
    band = (f > 80) & (f < 1000)
    f, p = f[band], p[band]
    peaks, _ = signal.find_peaks(10 * np.log10(p), prominence=10)
    strongest = peaks[np.argsort(-p[peaks])[:6]]
    scale = {0, 3, 5, 7, 10}  # semitones above A
    for i in strongest:
        semitones = 12 * np.log2(f[i] / 440.0)
        if round(semitones) % 12 not in scale or abs(semitones - round(semitones)) > 0.3:
            fail(f"strong tone at {f[i]:.1f} Hz is off the scale")


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "reproduce":
        reproduce(sys.argv[2])
    elif mode == "contents":
        contents()
    elif mode == "preview":
        preview(sys.argv[2])
    else:
        fail("unknown mode " + mode)
    print("ok")
