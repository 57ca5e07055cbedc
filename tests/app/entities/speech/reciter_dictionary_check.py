#!/usr/bin/env python3
"""Phoneme error rate of the reciter against the pocketsphinx-en-us pronunciation dictionary.

reciter_dictionary_check.py PROBE [DICT LM] [--words N] [--max-rate R] [--show K]

Words: the N (1000) most probable unigrams of the package's trie language model (en-us.lm.bin) that
are spelt with letters and apostrophes only and have an entry in the dictionary. The rate is the
summed edit distance between the reciter's phonemes (mapped to ARPAbet below) and the dictionary's,
divided by the number of dictionary phonemes; each word is scored against the closest of its
dictionary variants ("word", "word(2)", ...), since the reciter cannot know which one is meant. The
dictionary carries no stress marks and the parsed reciter output none, so stress is ignored.
Exits 1 when the rate is above R (0.25), 77 when the dictionary or the language model is missing.
"""
import argparse
import os
import struct
import subprocess
import sys

MODEL = "/usr/share/pocketsphinx/model/en-us"

# Engine phoneme -> ARPAbet. Schwa (AX) is ARPAbet's unstressed AH; IX and UX are the reduced IH and
# UW; OH is the open O of "for"; RX and LX are R and L after a vowel; the syllabic UL, UM and UN are
# AH plus the consonant, as the dictionary writes them; the flap DX is written T (the dictionary
# keeps the spelling's T); the glottal stop Q and the glides WX and YX the rules insert have no
# ARPAbet counterpart. Every other name (IY, IH, EH, AE, AA, AH, AO, UH, ER, EY, AY, OY, AW, OW, UW,
# R, L, W, Y, M, N, S, SH, F, TH, Z, ZH, V, DH, CH, B, D, G, P, T, K) is already ARPAbet.
MAPPING = {
    "AX": ["AH"], "IX": ["IH"], "UX": ["UW"], "OH": ["AO"], "RX": ["R"], "LX": ["L"],
    "WX": [], "YX": [], "Q": [], "WH": ["W"], "NX": ["NG"], "DX": ["T"], "/H": ["HH"], "/X": ["HH"],
    "J": ["JH"], "GX": ["G"], "KX": ["K"], "UL": ["AH", "L"], "UM": ["AH", "M"], "UN": ["AH", "N"],
}


def unigram_words(path):
    """Words of a trie language model, most probable first."""
    with open(path, "rb") as f:
        data = f.read()
    magic = b"Trie Language Model"
    if not data.startswith(magic):
        raise ValueError("not a trie language model: " + path)
    pos = len(magic)
    order = data[pos]
    counts = struct.unpack_from("<%dI" % order, data, pos + 1)
    pos += 1 + 4 * order
    quant = struct.unpack_from("<i", data, pos)[0]
    pos += 4
    if quant == 1:  # 16-bit bins: probability and back-off per middle order, probability for the last
        pos += 4 * (1 << 16) * (2 * (order - 2) + 1)
    unigrams = pos  # (float log probability, float back-off, uint32 next) per word, plus an end entry
    # The vocabulary closes the file: a byte count, then the words in id order, each ended by a null.
    # Walk back to the count whose strings run exactly to the end (words average far below 64 bytes).
    n = counts[0]
    words = None
    for start in range(len(data) - 4, max(unigrams, len(data) - 4 - 64 * n), -1):
        size = struct.unpack_from("<I", data, start)[0]
        if start + 4 + size == len(data):
            words = data[start + 4:].split(b"\0")[:n]
            if len(words) == n:
                break
            words = None
    if words is None:
        raise ValueError("no vocabulary found in " + path)
    probs = [struct.unpack_from("<f", data, unigrams + 12 * i)[0] for i in range(n)]
    ranked = sorted(range(n), key=lambda i: -probs[i])
    return [words[i].decode("latin-1") for i in ranked]


def dictionary(path):
    """word -> list of pronunciations (lists of ARPAbet symbols)."""
    entries = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            word = parts[0].split("(")[0]
            entries.setdefault(word, []).append([p.rstrip("012") for p in parts[1:]])
    return entries


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        diagonal, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            diagonal, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1]))
    return row[len(b)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("probe")
    ap.add_argument("dict", nargs="?", default=os.path.join(MODEL, "cmudict-en-us.dict"))
    ap.add_argument("lm", nargs="?", default=os.path.join(MODEL, "en-us.lm.bin"))
    ap.add_argument("--words", type=int, default=1000)
    ap.add_argument("--max-rate", type=float, default=0.25)
    ap.add_argument("--show", type=int, default=40)
    args = ap.parse_args()
    for path in (args.dict, args.lm):
        if not os.path.exists(path):
            print("missing %s (Debian package pocketsphinx-en-us)" % path)
            return 77

    entries = dictionary(args.dict)
    allowed = set("abcdefghijklmnopqrstuvwxyz'")
    words = [w for w in unigram_words(args.lm) if w in entries and set(w) <= allowed and any(c != "'" for c in w)]
    words = words[:args.words]
    if len(words) < args.words:
        print("only %d usable words in the language model" % len(words))
        return 1

    run = subprocess.run([args.probe, "recite"], input="\n".join(words) + "\n", capture_output=True, text=True,
                         check=True)
    lines = run.stdout.split("\n")[:len(words)]
    errors = first_errors = total = first_total = 0
    scored = []
    refused = []
    for word, line in zip(words, lines):
        variants = entries[word]
        if line.strip() == "!":
            refused.append(word)
            got = []
        else:
            got = [a for name in line.split() for a in MAPPING.get(name, [name])]
        distances = [edit_distance(got, v) for v in variants]
        best = min(range(len(variants)), key=lambda i: (distances[i], i))
        errors += distances[best]
        total += len(variants[best])
        first_errors += distances[0]
        first_total += len(variants[0])
        scored.append((distances[best], word, " ".join(got), " ".join(variants[best])))

    rate = errors / total
    print("reciter phoneme error rate on the %d most frequent words: %.2f %% (%d errors in %d phonemes);"
          " against each word's first dictionary variant only: %.2f %%" %
          (len(words), 100 * rate, errors, total, 100 * first_errors / first_total))
    if refused:
        print("refused by the reciter:", " ".join(refused))
    scored.sort(key=lambda s: -s[0])
    for d, word, got, want in scored[:args.show]:
        print("  %-14s %d  reciter: %-24s dictionary: %s" % (word, d, got, want))
    if rate > args.max_rate:
        print("FAIL: the rate is above %.0f %%" % (100 * args.max_rate))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
