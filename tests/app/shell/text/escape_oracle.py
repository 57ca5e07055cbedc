"""Python's own UTF-8 decoder as the oracle for escaped_control_characters.

Reads one byte string per line in hex from argv[1] and writes each escaped, in hex, to argv[2]: every byte
the decoder rejects, and every byte of a C0 or C1 control, DEL or a direction control, as \\xNN; a backslash
as two; everything else as decoded.
"""

import sys
import unicodedata


def escape(data):
    return "".join("\\x%02X" % b for b in data)


# The embeddings, overrides and isolates, and the three marks, that set the direction of the text around them.
DIRECTION_CONTROLS = {c for c in map(chr, range(0x110000)) if unicodedata.bidirectional(c) in
                      ("LRE", "RLE", "LRO", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI")} | {
    unicodedata.lookup(name) for name in ("LEFT-TO-RIGHT MARK", "RIGHT-TO-LEFT MARK", "ARABIC LETTER MARK")}


def shown(data):
    # Each byte the decoder rejects comes out as a lone surrogate U+DC80..U+DCFF.
    text = data.decode("utf-8", errors="surrogateescape")
    out = []
    for c in text:
        if 0xDC80 <= ord(c) <= 0xDCFF:
            out.append(escape(bytes([ord(c) - 0xDC00])))
        elif c == "\\":
            out.append("\\\\")
        elif unicodedata.category(c) == "Cc" or c in DIRECTION_CONTROLS:
            out.append(escape(c.encode("utf-8")))
        else:
            out.append(c)
    return "".join(out)


if __name__ == "__main__":
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as target:
        for line in source:
            target.write(shown(bytes.fromhex(line.strip())).encode("utf-8").hex() + "\n")
