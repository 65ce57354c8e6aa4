"""Volumes for bench/volume_thickness.R (the same ones bench/volume_edt.py makes).

Usage: /usr/bin/python3 bench/volume_thickness.py OUT_DIR [SIZES]  (SIZES e.g. 256,512)

Writes OUT_DIR/<shape>_<n>.u8 (raw uint8, R's order: rows fastest).
Blobs: skimage.data.binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1).
Tubes: 40 random straight tubes of radius 4 (made at 256 and doubled).
"""
import os
import sys

import numpy as np
import scipy.ndimage as ndi
from skimage.data import binary_blobs


def tubes(n, seed=1):
    rng = np.random.default_rng(seed)
    m = 256
    lines = np.ones((m, m, m), dtype=bool)
    t = np.linspace(0, 1, 4 * m)
    for _ in range(40):
        a, b = rng.uniform(0, m - 1, 3), rng.uniform(0, m - 1, 3)
        p = np.rint(a[None, :] + t[:, None] * (b - a)[None, :]).astype(int)
        lines[p[:, 0], p[:, 1], p[:, 2]] = False
    out = ndi.distance_transform_edt(lines) <= 4
    k = n // m
    if k > 1:
        out = out.repeat(k, 0).repeat(k, 1).repeat(k, 2)
    return out


def main():
    out_dir = sys.argv[1]
    sizes = [int(s) for s in (sys.argv[2] if len(sys.argv) > 2 else "256,512").split(",")]
    os.makedirs(out_dir, exist_ok=True)
    for n in sizes:
        for shape in ("blobs", "tubes"):
            path = os.path.join(out_dir, "%s_%d.u8" % (shape, n))
            if os.path.exists(path):
                continue
            if shape == "blobs":
                v = binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1)
            else:
                v = tubes(n)
            v.astype(np.uint8).ravel(order="F").tofile(path)


if __name__ == "__main__":
    main()
