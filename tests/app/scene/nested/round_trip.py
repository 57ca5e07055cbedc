"""Loads a project-style room document with nested_probe, renders it for 3 s and checks that the
room written back equals the document (keys sorted by jq -S, numbers compared as numbers), that
the render made no allocation in the callback, and that the sampler's WAV (made by sox) is heard.

  round_trip.py PROBE ROOM.json
"""
import json
import math
import os
import subprocess
import sys
import tempfile


def sorted_json(path):
    return json.loads(subprocess.run(["jq", "-S", ".", path], capture_output=True, check=True, text=True).stdout)


def differences(a, b, where="$"):
    """Paths at which a and b differ; numbers match within float precision."""
    if isinstance(a, bool) or isinstance(b, bool):
        return [] if a is b else [where]
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return [] if math.isclose(a, b, rel_tol=1e-6, abs_tol=1e-6) else [f"{where}: {a} != {b}"]
    if isinstance(a, dict) and isinstance(b, dict):
        if a.keys() != b.keys():
            return [f"{where}: keys {sorted(a.keys() ^ b.keys())}"]
        return [d for k in a for d in differences(a[k], b[k], f"{where}.{k}")]
    if isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            return [f"{where}: {len(a)} != {len(b)} elements"]
        return [d for i, (x, y) in enumerate(zip(a, b)) for d in differences(x, y, f"{where}[{i}]")]
    return [] if a == b else [f"{where}: {a!r} != {b!r}"]


def render(probe, room, wav, out):
    done = subprocess.run([probe, room, wav, "3", out], capture_output=True, check=True, text=True)
    # Console lines share standard output; the report is the lines of two words.
    report = dict(words for words in map(str.split, done.stdout.splitlines()) if len(words) == 2)
    assert int(report["frames"]) == 3 * 48000, report
    assert report["finite"] == "1", report
    assert int(report["allocations"]) == 0, report
    return float(report["peak"])


def main(probe, room):
    with tempfile.TemporaryDirectory() as folder:
        loud = os.path.join(folder, "loop.wav")
        quiet = os.path.join(folder, "quiet.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", loud, "synth", "0.5", "sine", "330", "vol", "0.9"],
                       check=True)
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", quiet, "synth", "0.5", "sine", "330", "vol", "0"],
                       check=True)
        for wav in (loud, quiet):
            subprocess.run(["sox", wav, "-t", "f32", wav + ".f32"], check=True)
        loud += ".f32"
        quiet += ".f32"
        out = os.path.join(folder, "out.json")
        peak = render(probe, room, loud, out)
        found = differences(sorted_json(room), sorted_json(out))
        assert not found, "\n".join(found)
        # The same room with a silent sample: what is left is the nested room's oscillator alone.
        peak_without_sample = render(probe, room, quiet, os.path.join(folder, "quiet.json"))
        assert peak_without_sample > 0.01, peak_without_sample
        assert peak > peak_without_sample * 1.5, (peak, peak_without_sample)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
