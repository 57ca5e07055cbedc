#!/usr/bin/env python3
"""Checks the JSON writer and parser against Python's json module.

1. Trees built through the setters are written byte for byte as json.dumps writes them, and read back
   by json.loads as the same tree.
2. Documents written by json.dumps (with \\u escapes and surrogate pairs) are read and rewritten
   into the same text.
3. Mutated documents never crash the loader; those json.loads accepts load into the same tree (lone
   surrogates read as U+FFFD).

Usage: json_oracle.py <json_oracle_tool> [seed]
"""
import json
import os
import random
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 1214
rng = random.Random(SEED)

INT32 = (-2**31, 2**31 - 1)
INT64 = (-2**63, 2**63 - 1)
PIECES = ["", "a", "B", "key", "\t", "\n", "\x00", "\x01", "\x1f", "\x7f", '"', "\\", "/", "é", "ß", "€",
          "\u2028", "\ufeff", "😀", "𝄞", "\U0010ffff", " ", "ab", "Zürich", "日本"]


def text():
    return "".join(rng.choice(PIECES) for _ in range(rng.randrange(4)))


def tree(depth, api_only):
    """A random tree; api_only keeps to what the setters can build (32-bit ints, nulls only as gaps)."""
    if depth == 0 or rng.random() < 0.3:
        kind = rng.randrange(4)
        if kind == 0:
            return text()
        if kind == 1:
            lo, hi = INT32 if api_only or rng.random() < 0.7 else INT64
            return rng.choice([0, -1, 1, lo, hi, rng.randint(lo, hi)])
        if kind == 2:
            return rng.random() < 0.5
        return None if not api_only else text()
    if rng.random() < 0.5:
        return {text(): tree(depth - 1, api_only) for _ in range(rng.randrange(5))}
    items = [tree(depth - 1, api_only) for _ in range(rng.randrange(5))]
    if api_only:
        # Nulls come from setting past the end, so the last element is never null.
        items = [None if (rng.random() < 0.2 and i + 1 < len(items)) else v for i, v in enumerate(items)]
    return items


def pretty(value):
    return json.dumps(value, indent=2, sort_keys=True, ensure_ascii=False, separators=(",", ": ")).encode()


def ops(value, slot, out):
    """Setter operations that build `value` in the slot of its parent."""
    if isinstance(value, dict):
        out.append(f"o {slot}")
        for k, v in value.items():
            ops(v, "k" + k.encode().hex(), out)
        out.append("e")
    elif isinstance(value, list):
        out.append(f"a {slot}")
        for i, v in enumerate(value):
            if v is not None:
                ops(v, str(i), out)
        out.append("e")
    elif isinstance(value, bool):
        out.append(f"b {slot} {int(value)}")
    elif isinstance(value, int):
        out.append(f"i {slot} {value}")
    else:
        out.append(f"s {slot} {value.encode().hex()}")


def representable(value):
    """Whether the tree holds only what ours holds too: no floats, 64-bit ints."""
    if isinstance(value, dict):
        return all(representable(v) for v in value.values())
    if isinstance(value, list):
        return all(representable(v) for v in value)
    if isinstance(value, bool) or value is None or isinstance(value, str):
        return True
    if isinstance(value, int):
        return INT64[0] <= value <= INT64[1]
    return False


def fix_surrogates(value):
    def s(t):
        return "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in t)
    if isinstance(value, dict):
        return {s(k): fix_surrogates(v) for k, v in value.items()}
    if isinstance(value, list):
        return [fix_surrogates(v) for v in value]
    return s(value) if isinstance(value, str) else value


def mutate(data):
    tokens = [b"{", b"}", b"[", b"]", b",", b":", b'"', b"\\", b"\\u", b"\\ud83d", b"\\ude00", b"\\u12",
              b"true", b"nul", b"-", b"1e999", b"9" * 25, b"\x00", b"\xff", b"[" * 600]
    data = bytearray(data)
    for _ in range(rng.randrange(1, 6)):
        at = rng.randrange(len(data) + 1)
        op = rng.randrange(4)
        if op == 0:
            data[at:at] = rng.choice(tokens)
        elif op == 1 and at < len(data):
            data[at] = rng.randrange(256)
        elif op == 2:
            del data[at:at + rng.randrange(1, 8)]
        else:
            del data[at:]
    return bytes(data)


failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


with tempfile.TemporaryDirectory() as tmp:
    # 1. Trees built through the setters.
    models, pairs = [], []
    for n in range(200):
        model = tree(4, True)
        if not isinstance(model, dict):
            model = {"root": model}
        lines = []
        ops(model, "-", lines)
        ops_path, out_path = os.path.join(tmp, f"ops{n}.txt"), os.path.join(tmp, f"built{n}.json")
        with open(ops_path, "w") as f:
            f.write("\n".join(lines) + "\n")
        models.append(model)
        pairs += [ops_path, out_path]
    subprocess.run([TOOL, "build"] + pairs, check=True)
    for n, model in enumerate(models):
        with open(os.path.join(tmp, f"built{n}.json"), "rb") as f:
            written = f.read()
        if written != pretty(model):
            fail(f"build {n}: writer differs from json.dumps\n ours:   {written!r}\n python: {pretty(model)!r}")
        elif json.loads(written) != model:
            fail(f"build {n}: json.loads of our text differs from the model")

    # 2. and 3. Documents written by Python, then mutated ones.
    cases = []
    for n in range(300):
        model = {text(): tree(4, False) for _ in range(rng.randrange(1, 5))}
        indent = rng.choice([None, 0, 1, 2, 4, "\t"])
        separators = rng.choice([None, (",", ":"), (" , ", " : ")])
        data = json.dumps(model, ensure_ascii=rng.random() < 0.7, indent=indent, separators=separators).encode()
        cases.append(data)
        cases.extend(mutate(data) for _ in range(3))
    pairs = []
    for i, data in enumerate(cases):
        src, dst = os.path.join(tmp, f"in{i}.json"), os.path.join(tmp, f"out{i}.json")
        with open(src, "wb") as f:
            f.write(data)
        pairs += [src, dst]
    result = subprocess.run([TOOL, "reformat"] + pairs)
    if result.returncode != 0:
        fail(f"reformat ended with {result.returncode}")
    checked = 0
    for i, data in enumerate(cases):
        try:
            expected = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError, RecursionError):
            continue  # Python refuses it; ours may be more lenient, and must only not crash
        if not isinstance(expected, dict) or not representable(expected):
            continue
        expected = fix_surrogates(expected)
        out_path = os.path.join(tmp, f"out{i}.json")
        if not os.path.exists(out_path):
            fail(f"case {i}: Python reads it, ours does not: {data[:200]!r}")
            continue
        with open(out_path, "rb") as f:
            ours = f.read()
        checked += 1
        if ours != pretty(expected):
            fail(f"case {i}: rewritten text differs\n input:  {data[:300]!r}\n ours:   {ours[:300]!r}\n "
                 f"python: {pretty(expected)[:300]!r}")
    print(f"checked {checked} documents Python accepts out of {len(cases)}")

sys.exit(1 if failures else 0)
