#!/usr/bin/python3
"""An MP3 whose frame count a header scan gets wrong: BYTES of bare four-byte MPEG-1 layer II frame headers (free
format, mono, 48 kHz), each of which a scan credits with 1152 frames without decoding it while a decoder finds no
data in it, then FRAMES real frames of silence (32 kbit/s, 96 bytes) that do decode.

    lying_mp3.py OUT.mp3 BYTES [FRAMES]     (prints the frames that decode)
"""
import sys

BARE = bytes([0xFF, 0xFD, 0x00, 0xC0])  # sync, MPEG-1 layer II without CRC; free format, 48 kHz; mono
REAL = bytes([0xFF, 0xFD, 0x14, 0xC0]) + bytes(92)  # 32 kbit/s at 48 kHz: 96 bytes; no bit allocated: silence
FRAME_SAMPLES = 1152


def main():
    path, size = sys.argv[1], int(sys.argv[2])
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    bare = size // len(BARE)
    with open(path, "wb") as out:
        out.write(BARE * bare + REAL * frames)
    print(frames * FRAME_SAMPLES)


if __name__ == "__main__":
    main()
