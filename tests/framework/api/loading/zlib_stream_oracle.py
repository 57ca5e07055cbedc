"""Compresses a table of inputs with the framework at every level and inflates the streams with Python's zlib,
which checks the codes, the block framing and the checksum."""
import random
import subprocess
import sys
import zlib

tool = sys.argv[1]
rng = random.Random(11)


def noise(n):
    return bytes(rng.randrange(256) for _ in range(n))


def rows(width, height):
    """A filtered picture: a filter byte, then RGBA pixels of a few colours in runs, as PNG rows hold."""
    out = bytearray()
    palette = [bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256), 255)) for _ in range(5)]
    for _ in range(height):
        out.append(rng.randrange(5))
        x = 0
        while x < width:
            run = min(width - x, rng.randrange(1, 60))
            out += rng.choice(palette) * run
            x += run
    return bytes(out)


seed = noise(300)
cases = {
    "empty": b"",
    "one byte": b"\x07",
    "three bytes": b"abc",
    "zeros": bytes(300_000),
    # Incompressible data longer than one stored block must be split.
    "noise": noise(200_000),
    "one symbol and matches": b"a" * 70_000,
    "text": b"".join(b"line %d of a text that repeats with small changes\n" % (i % 97) for i in range(5000)),
    # A match exactly at the edge of the window and one just past it.
    "window edge": seed + bytes(32767 - len(seed)) + seed + noise(5) + seed[:100] + bytes(32768) + seed,
    "picture rows": rows(700, 300),
    # Short matches: more tokens than one block holds.
    "short matches over blocks": bytes(rng.choice(b"ab") for _ in range(300_000)),
}

failed = False
for name, data in cases.items():
    for level in range(10):
        stream = subprocess.run([tool, str(level)], input=data, capture_output=True, check=True).stdout
        try:
            ok = zlib.decompress(stream) == data
            reason = "different bytes"
        except zlib.error as e:
            ok, reason = False, str(e)
        if not ok:
            failed = True
            print(f"FAIL {name} at level {level}: {reason}")
    # Worth the effort: repeated content shrinks well below what stored blocks take.
    if name in ("zeros", "text", "picture rows"):
        size = len(subprocess.run([tool, "8"], input=data, capture_output=True, check=True).stdout)
        if size * 4 > len(data):
            failed = True
            print(f"FAIL {name}: {size} bytes from {len(data)}")
sys.exit(1 if failed else 0)
