#!/usr/bin/env python3
"""Compares the reverb with an independent numpy model of the same comb/all-pass network.

Input is noise bursts with the damping, room and wet targets jumping every 700 samples, so the
glides, the feedback and the damping of the loops are all exercised."""
import os
import subprocess
import sys
import tempfile

import numpy as np

COMBS = [1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617]
ALLPASSES = [(556, 1024), (441, 512), (341, 512), (225, 256)]
SPREAD = 23


def glide(current, step, target):
    if current < target:
        return min(current + step, target)
    if current > target:
        return max(current - step, target)
    return current


def reference(records):
    f32 = np.float32
    damp, room, wet = f32(0.5), f32(0.5), f32(0.3333)
    step = f32(0.01)
    combs = [[np.zeros(2048, f32), f32(0), f32(0)] for _ in range(16)]
    allpasses = [[np.zeros(size, f32), f32(0)] for _ in range(2) for _, size in ALLPASSES]
    out = np.zeros((len(records), 2), f32)
    for i, (left, right, damp_t, room_t, wet_t) in enumerate(records):
        damp, room, wet = glide(damp, step, damp_t), glide(room, step, room_t), glide(wet, step, wet_t)
        feedback = room * f32(0.28) + f32(0.7)
        d = damp * f32(0.4)
        x_in = (left + right) * f32(0.015)
        for ch in range(2):
            total = f32(0)
            for c, delay in enumerate(COMBS):
                comb = combs[ch * 8 + c]
                buf, last, store = comb
                store = (f32(1) - d) * last + d * store
                buf[i % 2048] = feedback * store + x_in
                last = buf[(i - delay - ch * SPREAD) % 2048]
                comb[1], comb[2] = last, store
                total = total + last
            x = total
            for a, (delay, size) in enumerate(ALLPASSES):
                ap = allpasses[ch * 4 + a]
                buf, previous = ap
                buf[i % size] = x + f32(0.5) * previous
                output = previous - x
                ap[1] = buf[(i - delay - ch * SPREAD) % size]
                x = output
            dry = left if ch == 0 else right
            out[i, ch] = (f32(1) - wet) * dry + wet * x
    return out


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(3)
    n = 6000
    records = np.zeros((n, 5), np.float32)
    bursts = rng.uniform(-1, 1, (n, 2)).astype(np.float32)
    bursts[(np.arange(n) // 300) % 4 != 0] = 0
    records[:, :2] = bursts
    for start in range(0, n, 700):
        records[start:start + 700, 2:] = rng.uniform(0, 1, 3)
    with tempfile.TemporaryDirectory() as folder:
        src, dst = os.path.join(folder, "in.f32"), os.path.join(folder, "out.f32")
        records.tofile(src)
        subprocess.run([probe, src, dst], check=True)
        got = np.fromfile(dst, np.float32).reshape(-1, 2)
    want = reference([tuple(r) for r in records])
    if got.shape != want.shape:
        print(f"frame count {got.shape[0]} != {want.shape[0]}")
        return 1
    err = np.max(np.abs(got.astype(np.float64) - want))
    peak = np.max(np.abs(want))
    print(f"max difference {err:.3g} (peak {peak:.3g})")
    return 0 if err <= 1e-6 * max(1.0, peak) else 1


if __name__ == "__main__":
    sys.exit(main())
