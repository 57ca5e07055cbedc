#!/usr/bin/env python3
"""Checks the text of app-state files with Python's json module: the 11 keys in byte order,
indented by 2, with their JSON types; clamping and dropping unknown keys on a read and rewrite."""
import json
import os
import subprocess
import sys
import tempfile

KEYS = ["fullscreen", "grid", "midi_clock_out", "midi_offset", "midi_port", "osc", "osc_host",
        "osc_port", "show_info", "show_ops", "snap"]
TYPES = {"fullscreen": bool, "grid": float, "midi_clock_out": bool, "midi_offset": float,
         "midi_port": str, "osc": bool, "osc_host": str, "osc_port": int, "show_info": bool,
         "show_ops": bool, "snap": bool}


def load_pairs(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    pairs = json.loads(text, object_pairs_hook=lambda p: p)
    return text, pairs


def check_form(path):
    text, pairs = load_pairs(path)
    keys = [k for k, _ in pairs]
    assert keys == KEYS, keys
    for key, value in pairs:
        # bool is an int in Python: compare the exact type.
        assert type(value) is TYPES[key], (key, value)
    key_lines = [line for line in text.splitlines() if line.lstrip().startswith('"')]
    assert len(key_lines) == 11, text
    for line in key_lines:
        assert line.startswith('  "') and not line.startswith('   '), repr(line)
    return dict(pairs)


def main():
    probe = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "app-state.json")

        subprocess.run([probe, "defaults", path], check=True)
        values = check_form(path)
        assert values == {"fullscreen": False, "grid": 32.0, "midi_clock_out": False, "midi_offset": 0.0,
                          "midi_port": "", "osc": False, "osc_host": "127.0.0.1", "osc_port": 7000,
                          "show_info": True, "show_ops": True, "snap": True}, values

        subprocess.run([probe, "custom", path], check=True)
        values = check_form(path)
        assert values == {"fullscreen": True, "grid": 12.5, "midi_clock_out": True, "midi_offset": -42.5,
                          "midi_port": "IAC \"Bus\" 1 \u2026 \u0001", "osc": True, "osc_host": "0.0.0.0",
                          "osc_port": 9000, "show_info": False, "show_ops": False, "snap": False}, values

        with open(path, "w", encoding="utf-8") as f:
            json.dump({"grid": 5000, "osc_port": 70000, "midi_offset": -300, "osc": True,
                       "window": {"x": 1}, "zzz": "dropped"}, f)
        subprocess.run([probe, "rewrite", path], check=True)
        values = check_form(path)
        assert values["grid"] == 1000.0 and values["osc_port"] == 65535 and values["midi_offset"] == -100.0
        assert values["osc"] is True and values["snap"] is True, values

        blocker = os.path.join(folder, "file")
        with open(blocker, "w") as f:
            f.write("x")
        below_file = os.path.join(blocker, "app-state.json")
        assert subprocess.run([probe, "defaults", below_file], stderr=subprocess.DEVNULL).returncode == 1


if __name__ == "__main__":
    main()
