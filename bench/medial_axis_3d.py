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
from skimage.morphology import skeletonize_3d

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_edt import bench_arguments, bench_volume, write_table  # noqa: E402


def main():
    out_dir, sizes = bench_arguments(sys.argv)
    rows = []
    for n in sizes:
        for shape in ("blobs", "tubes"):
            v = bench_volume(shape, n, out_dir)
            times = []
            for _ in range(3 if n <= 256 else 1):
                start = time.perf_counter()
                s = skeletonize_3d(v)
                times.append(time.perf_counter() - start)
            kept = int(np.count_nonzero(s))
            del s
            ms = 1000 * statistics.median(times)
            rows.append((shape, n, f"{ms:.0f}", kept))
            print(shape, n, round(ms), "ms", kept, "voxels", flush=True)
    write_table(os.path.join(out_dir, "skimage.tsv"), ("shape", "n", "ms", "voxels"), rows)


if __name__ == "__main__":
    main()
