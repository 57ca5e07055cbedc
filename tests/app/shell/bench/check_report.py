"""Checks a benchmark report: valid JSON, members in the documented order, the machine fields as
this system describes itself, and the expected values given as a JSON file of dotted paths.

usage: check_report.py report.json expected.json [raw-project-file]
"""
import json
import platform
import sys

SERIES = ["p50", "p95", "p99", "max", "mean", "count"]
ORDER = {
    "": ["mode", "version", "project", "build", "seconds", "machine", "window", "audio_config", "frames", "audio",
         "underruns", "allocations"],
    "machine": ["model", "cpu", "gpu", "os"],
    "window": ["width", "height", "density", "fullscreen", "second_width", "second_height"],
    "audio_config": ["buffer_size", "sample_rate", "block_ms"],
    "frames": ["interval", "draw", "lock_wait", "lock_held", "update", "scene", "blit", "osd", "second_window"],
    "audio": ["lock_wait", "compute", "split"],
    "audio.split": ["transporters", "manipulators", "generators", "listeners", "reverb"],
    "underruns": ["total", "after_startup", "events"],
    "allocations": ["audio_thread"],
}
errors = []


def ordered(pairs):
    return {"__keys__": [k for k, _ in pairs], **dict(pairs)}


def walk(node, path):
    if isinstance(node, dict):
        keys = node["__keys__"]
        expected = ORDER.get(path)
        if expected is None and path.startswith(("frames.", "audio.")):
            expected = SERIES
        if path.startswith("underruns.events"):
            expected = ["time", "phase"]
        if expected is not None and keys != expected:
            errors.append(f"{path or 'top'}: keys {keys}, expected {expected}")
        for k in keys:
            walk(node[k], f"{path}.{k}" if path else k)
    elif isinstance(node, list):
        for item in node:
            walk(item, path)


def lookup(node, path):
    for part in path.split("."):
        node = node[int(part)] if isinstance(node, list) else node[part]
    return node


def first_line(name):
    try:
        with open(name, encoding="utf-8") as f:
            return f.readline().strip()
    except OSError:
        return ""


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name":
                    return value.strip()
    except OSError:
        pass
    return ""


def os_name():
    try:
        return platform.freedesktop_os_release().get("PRETTY_NAME", "")
    except OSError:
        return ""


with open(sys.argv[1], "rb") as f:
    text = f.read()
report = json.loads(text, object_pairs_hook=ordered)
walk(report, "")
with open(sys.argv[2], encoding="utf-8") as f:
    expected = json.load(f)
if len(sys.argv) > 3:
    with open(sys.argv[3], "rb") as f:
        # As Python reads a path: a byte that is not UTF-8 as a lone surrogate.
        expected["project"] = f.read().decode("utf-8", "surrogateescape")
expected.setdefault("machine.model", first_line("/sys/devices/virtual/dmi/id/product_name"))
expected.setdefault("machine.cpu", cpu_model())
expected.setdefault("machine.os", os_name())
for path, value in expected.items():
    try:
        got = lookup(report, path)
    except (KeyError, IndexError, TypeError):
        errors.append(f"{path}: missing")
        continue
    if got != value or type(got) is not type(value):
        errors.append(f"{path}: {got!r}, expected {value!r}")
for line in errors:
    print(line)
sys.exit(1 if errors else 0)
