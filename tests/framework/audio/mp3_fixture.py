#!/usr/bin/python3
"""MP3 fixtures and their reference decoding through libsndfile (LAME to encode, mpg123 to decode).

    mp3_fixture.py encode OUT.mp3 RATE CHANNELS cbr|vbr SECONDS
    mp3_fixture.py decode IN.mp3 OUT.f32     (first channel, raw float32; prints the frame count)
"""
import ctypes
import ctypes.util
import sys

import numpy as np

SFM_READ, SFM_WRITE = 0x10, 0x20
SF_FORMAT_MPEG_LAYER_III = 0x230000 | 0x0082
SFC_GET_BITRATE_MODE, SFC_SET_BITRATE_MODE = 0x1304, 0x1305
BITRATE_MODES = {"cbr": 0, "vbr": 2}


class SFInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def library():
    name = ctypes.util.find_library("sndfile") or "libsndfile.so.1"
    sf = ctypes.CDLL(name)
    sf.sf_open.restype = ctypes.c_void_p
    sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SFInfo)]
    sf.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    sf.sf_writef_float.restype = ctypes.c_int64
    sf.sf_writef_float.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    sf.sf_readf_float.restype = ctypes.c_int64
    sf.sf_readf_float.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    sf.sf_close.argtypes = [ctypes.c_void_p]
    sf.sf_strerror.restype = ctypes.c_char_p
    sf.sf_strerror.argtypes = [ctypes.c_void_p]
    return sf


def encode(path, rate, channels, mode, seconds):
    sf = library()
    info = SFInfo(0, rate, channels, SF_FORMAT_MPEG_LAYER_III, 0, 0)
    handle = sf.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        sys.exit("cannot write %s: %s" % (path, sf.sf_strerror(None).decode()))
    value = ctypes.c_int(BITRATE_MODES[mode])
    sf.sf_command(handle, SFC_SET_BITRATE_MODE, ctypes.byref(value), ctypes.sizeof(value))
    if sf.sf_command(handle, SFC_GET_BITRATE_MODE, None, 0) != value.value:
        sys.exit("cannot set the bitrate mode")
    t = np.arange(int(rate * seconds)) / rate
    # A different chord per channel, so a channel mix-up shows.
    signal = np.stack([0.3 * np.sin(2 * np.pi * (330 + 110 * c) * t) + 0.2 * np.sin(2 * np.pi * (1250 + 300 * c) * t)
                       for c in range(channels)], axis=1).astype(np.float32)
    signal = np.ascontiguousarray(signal)
    sf.sf_writef_float(handle, signal.ctypes.data, len(signal))
    sf.sf_close(handle)


def decode(path, out):
    sf = library()
    info = SFInfo()
    handle = sf.sf_open(path.encode(), SFM_READ, ctypes.byref(info))
    if not handle:
        sys.exit("cannot read %s" % path)
    frames = []
    block = np.zeros((4096, info.channels), dtype=np.float32)
    while True:
        n = sf.sf_readf_float(handle, block.ctypes.data, 4096)
        if n <= 0:
            break
        frames.append(block[:n, 0].copy())
    sf.sf_close(handle)
    first = np.concatenate(frames) if frames else np.zeros(0, dtype=np.float32)
    first.astype(np.float32).tofile(out)
    print(len(first), info.samplerate, info.channels)


if __name__ == "__main__":
    if sys.argv[1] == "encode":
        encode(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], float(sys.argv[6]))
    else:
        decode(sys.argv[2], sys.argv[3])
