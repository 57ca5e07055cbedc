"""Decodes a table of `data:` URIs with the framework and with Python's base64 and urllib, and compares."""
import base64
import random
import subprocess
import sys
import urllib.parse

tool = sys.argv[1]
rng = random.Random(7)


def wrapped(text, width, sep):
    return sep.join(text[i:i + width] for i in range(0, len(text), width))


cases = []  # (uri, expected bytes)
payloads = [b"", b"a", b"ab", b"abc", b"abcd", bytes(range(256)), b"\x00\xff\x00", "é–—".encode()]
payloads += [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))) for _ in range(20)]
for raw in payloads:
    encoded = base64.b64encode(raw).decode()
    for header in ("data:;base64", "data:application/octet-stream;base64", "data:text/plain;charset=utf-8;base64"):
        for text in (encoded, wrapped(encoded, 76, "\r\n"), wrapped(encoded, 4, " "), encoded + "\n",
                     wrapped(encoded, 60, "\n\t")):
            # Python drops characters outside the alphabet, as line-wrapped payloads need.
            expected = base64.b64decode(text.encode())
            cases.append((f"{header},{text}", expected))
# Padding ends the data even when more follows.
cases.append(("data:;base64,YWJj=ZGVm", b"abc"))

percent_payloads = ["a%41+b", "%", "%4", "%4G", "%%41", "100%25", "%zz%41", "a+b+c", "%e2%80%94", "%E2%80%93",
                    "plain text", "%0A%00%ff", "trailing%", "trailing%2", "x%2"]
percent_payloads += [urllib.parse.quote_plus(bytes(rng.randrange(256) for _ in range(40))) for _ in range(10)]
for payload in percent_payloads:
    # unquote_to_bytes leaves a "%" without two hex digits as it is; "+" is a blank in this form.
    expected = urllib.parse.unquote_to_bytes(payload.replace("+", " "))
    cases.append((f"data:text/plain,{payload}", expected))
# A comma in the payload belongs to the payload; none at all is malformed.
cases.append(("data:,a,b", b"a,b"))
cases.append(("data:text/plain;base64", b""))

stdin = "".join(uri.encode("latin-1").hex() + "\n" for uri, _ in cases)
out = subprocess.run([tool], input=stdin, capture_output=True, text=True, check=True).stdout.splitlines()
bad = [(uri, expected.hex(), got) for (uri, expected), got in zip(cases, out) if expected.hex() != got]
if len(out) != len(cases) or bad:
    for uri, want, got in bad[:10]:
        print(f"{uri!r}: want {want} got {got}")
    print(f"{len(bad)} of {len(cases)} cases differ ({len(out)} answers)")
    sys.exit(1)
print(f"ok: {len(cases)} data: URIs decode as Python's base64 and urllib")
