#!/usr/bin/env python3
"""Typed values against Python: random expressions over digits, + - * / and unary signs must give
float32 of Python's double arithmetic (a division by zero, an infinity or a NaN is refused), texts
broken on purpose are refused, and start texts follow Python's "%.6g" / "%.6f"."""
import math
import random
import struct
import subprocess
import sys

INVALID = 2


def float32(x):
    """x rounded to float32 as a C cast does; None when that is not finite."""
    try:
        y = struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return None
    return y if math.isfinite(y) else None


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def digits(rng, n):
    return "".join(rng.choice("0123456789") for _ in range(n))


def number(rng):
    kind = rng.randrange(7)
    if kind == 0:
        return digits(rng, rng.randint(1, 6))
    if kind == 1:
        return digits(rng, rng.randint(1, 4)) + "."
    if kind == 2:
        return "." + digits(rng, rng.randint(1, 6))
    if kind == 3:
        return digits(rng, rng.randint(1, 4)) + "." + digits(rng, rng.randint(1, 6))
    if kind == 4:  # far beyond the float range once multiplied
        return digits(rng, rng.randint(15, 40))
    return rng.choice(["0", "0.0", ".0", "1", "10", "0.5"])


def blanks(rng):
    return " " * rng.choice([0, 0, 0, 1, 2])


def expression(rng):
    """An expression as typed, its tokens, and the same in Python with every number a float."""
    tokens, python = [], []
    for i in range(rng.randint(1, 6)):
        if i:
            op = rng.choice("+-*/")
            tokens.append(op)
            python.append(op)
        for _ in range(rng.choice([0, 0, 0, 1, 2, 3])):
            sign = rng.choice("+-")
            tokens.append(sign)
            python.append(sign + " ")
        n = number(rng)
        tokens.append(n)
        python.append("float('%s')" % n)
    return tokens, "".join(python)


def typed(rng, tokens):
    return "".join(blanks(rng) + t for t in tokens) + blanks(rng)


def broken(rng, tokens):
    """The tokens with one change the grammar refuses."""
    numbers = [i for i, t in enumerate(tokens) if t[0] in "0123456789."]
    i = rng.choice(numbers)
    kind = rng.randrange(7)
    if kind == 0:
        return tokens + [rng.choice("+-*/")]  # 4-
    if kind == 1:
        return tokens[:i] + ["."] + tokens[i + 1:]  # a lone point
    if kind == 2:
        return tokens[:i] + [tokens[i].replace(".", "") + ".2.3"] + tokens[i + 1:]  # 1.2.3
    if kind == 3:
        return tokens[:i + 1] + [" " + digits(rng, 2)] + tokens[i + 1:]  # 1 2
    if kind == 4:
        return tokens[:i] + [rng.choice(["*", "/"])] + tokens[i:]  # 2**3, 2*/3
    if kind == 5:
        return tokens[:i + 1] + [rng.choice(["e5", "e-1", ",5", "x"])] + tokens[i + 1:]
    return tokens[:i] + [rng.choice(["(", "\t"])] + tokens[i:]


def expected_value(python):
    try:
        value = eval(python)  # only the generated float('...') calls and operators
    except ZeroDivisionError:
        return "%d 0" % INVALID
    y = float32(value)
    return "%d 0" % INVALID if y is None else "0 %d" % bits(y)


def run(probe, mode, lines):
    out = subprocess.run([probe, mode], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def check_expressions(probe, rng):
    cases = [("", "1 0"), ("   ", "1 0")]
    for _ in range(4000):
        tokens, python = expression(rng)
        if rng.random() < 0.2:
            cases.append((typed(rng, broken(rng, tokens)), "%d 0" % INVALID))
        else:
            cases.append((typed(rng, tokens), expected_value(python)))
    answers = run(probe, "parse", [text for text, _ in cases])
    failures = [(t, e, a) for (t, e), a in zip(cases, answers) if e != a]
    refused = sum(1 for _, e in cases if e.startswith("2 "))
    print("%d expressions, %d refused, %d disagree" % (len(cases), refused, len(failures)))
    for text, want, got in failures[:10]:
        print("  %r: expected %s, got %s" % (text, want, got))
    return len(answers) == len(cases) and not failures


def start_text(value, scale):
    shown = value * scale  # doubles, as the entry computes it
    text = "%.6g" % shown
    if "e" in text:
        text = "%.6f" % shown
    if "." in text:
        text = text.rstrip("0")
        text = text[:-1] if text.endswith(".") else text
    return "0" if text == "-0" else text


def check_start_texts(probe, rng):
    values = [0.0, -0.0, 1e-7, -1e-7, 5e-7, 2.5, 1234567.0, 999999.5, 9999995.0, 3.4e38, -3.4e38]
    values += [rng.choice([-1, 1]) * 10 ** rng.uniform(-9, 38) for _ in range(3000)]
    cases = []
    for v in values:
        value = float32(v)
        scale = float32(rng.choice([1, 1, 12, 0.001, 100, 1 / 12]))
        cases.append(("%d %d" % (bits(value), bits(scale)), start_text(value, scale)))
    answers = run(probe, "format", [line for line, _ in cases])
    failures = [(line, e, a) for (line, e), a in zip(cases, answers) if e != a]
    print("%d start texts, %d disagree" % (len(cases), len(failures)))
    for line, want, got in failures[:10]:
        print("  %s: expected %r, got %r" % (line, want, got))
    return len(answers) == len(cases) and not failures


def main():
    probe = sys.argv[1]
    rng = random.Random(4405)
    ok = check_expressions(probe, rng)
    ok = check_start_texts(probe, rng) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
