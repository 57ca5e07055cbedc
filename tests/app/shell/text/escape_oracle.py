"""Python's own UTF-8 decoder as the oracle for escaped_control_characters.

Reads one byte string per line in hex from argv[1] and writes each escaped, in hex, to argv[2]: every byte
the decoder rejects, and every byte of a C0 or C1 control or DEL, as \\xNN; everything else as decoded.
"""

import codecs
import sys


def escape(data):
    return "".join("\\x%02X" % b for b in data)


codecs.register_error("kelvane_escape", lambda e: (escape(e.object[e.start : e.end]), e.end))


def shown(data):
    text = data.decode("utf-8", errors="kelvane_escape")
    out = []
    for c in text:
        code = ord(c)
        out.append(escape(c.encode("utf-8")) if code < 0x20 or 0x7F <= code <= 0x9F else c)
    return "".join(out)


with open(sys.argv[1]) as source, open(sys.argv[2], "w") as target:
    for line in source:
        target.write(shown(bytes.fromhex(line.strip())).encode("utf-8").hex() + "\n")
