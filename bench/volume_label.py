"""Volumes for bench/volume_label.R, and scipy's side of it: one thread,
median of 5 calls of ndimage.label with each 3x3x3 structure.

Usage: /usr/bin/python3 volume_label.py DIR [SIZES...]
Writes DIR/<kind>-<n>.u8 (raw uint8, R's order) and DIR/scipy.csv.
"""
import os
import sys

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np  # noqa: E402
from peer_timing import timed  # noqa: E402
from scipy import ndimage  # noqa: E402
from skimage import data  # noqa: E402


def tubes(n, seed=1):
    # Straight tubes of radius 3 along random directions through the volume,
    # drawn a slab at a time to keep the memory small.
    rng = np.random.default_rng(seed)
    lines = []
    for _ in range(max(4, n // 16)):
        d = rng.normal(size=3)
        lines.append((rng.uniform(0, n, 3), d / np.linalg.norm(d)))
    v = np.zeros((n, n, n), dtype=bool)
    j, k = np.indices((n, n), dtype=np.float64)
    for i in range(n):
        for p, d in lines:
            rel = (i - p[0], j - p[1], k - p[2])
            along = rel[0] * d[0] + rel[1] * d[1] + rel[2] * d[2]
            dist2 = rel[0] ** 2 + rel[1] ** 2 + rel[2] ** 2 - along * along
            v[i] |= dist2 <= 9
    return v


out = sys.argv[1]
sizes = [int(s) for s in sys.argv[2:]] or [256, 512]
os.makedirs(out, exist_ok=True)
rows = ["kind,n,connectivity,scipy_ms,components"]
for n in sizes:
    vols = {"blobs": data.binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1),
            "tubes": tubes(n)}
    for kind, v in vols.items():
        v = np.ascontiguousarray(v.astype(np.uint8))
        # R's storage order is Fortran's.
        v.flatten(order="F").tofile(os.path.join(out, "%s-%d.u8" % (kind, n)))
        for rank, conn in ((1, 6), (2, 18), (3, 26)):
            s = ndimage.generate_binary_structure(3, rank)
            ms, _ = timed(lambda: ndimage.label(v, s), runs=5)
            count = ndimage.label(v, s)[1]
            rows.append("%s,%d,%d,%.1f,%d" % (kind, n, conn, ms, count))
            print(rows[-1], flush=True)
with open(os.path.join(out, "scipy.csv"), "w") as fh:
    fh.write("\n".join(rows) + "\n")
