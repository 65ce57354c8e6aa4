"""Volumes for bench/medial_axis_3d.R, and scikit-image's skeletonize_3d
timed on them (one thread).

Usage: /usr/bin/python3 bench/medial_axis_3d.py OUT_DIR [SIZES]  (SIZES e.g. 256,512)

Writes OUT_DIR/<shape>_<n>.u8 (raw uint8, R's order: rows fastest) and
OUT_DIR/skimage.tsv with the median time of skeletonize_3d (3 calls at 256^3,
1 at 512^3) and the voxels it keeps. Blobs: binary_blobs(n, 0.1, n_dim=3,
volume_fraction=0.5, seed=1); tubes: bench/volume_edt.py's tube network.
"""
import os
import statistics
import sys
import time

import numpy as np
from skimage.data import binary_blobs
from skimage.morphology import skeletonize_3d

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_edt import tubes  # noqa: E402


def main():
    out_dir = sys.argv[1]
    sizes = [int(s) for s in (sys.argv[2] if len(sys.argv) > 2 else "256,512").split(",")]
    os.makedirs(out_dir, exist_ok=True)
    rows = []
    for n in sizes:
        for shape in ("blobs", "tubes"):
            v = binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1) if shape == "blobs" else tubes(n)
            v = np.asfortranarray(v.astype(np.uint8))
            v.ravel(order="F").tofile(os.path.join(out_dir, f"{shape}_{n}.u8"))
            times = []
            for _ in range(3 if n <= 256 else 1):
                start = time.perf_counter()
                s = skeletonize_3d(v)
                times.append(time.perf_counter() - start)
            kept = int(np.count_nonzero(s))
            del s
            rows.append((shape, n, statistics.median(times), kept))
            print(shape, n, round(rows[-1][2] * 1000), "ms", kept, "voxels", flush=True)
    with open(os.path.join(out_dir, "skimage.tsv"), "w") as fh:
        fh.write("shape\tn\tms\tvoxels\n")
        for shape, n, seconds, kept in rows:
            fh.write(f"{shape}\t{n}\t{seconds * 1000:.0f}\t{kept}\n")


if __name__ == "__main__":
    main()
