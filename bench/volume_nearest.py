"""Volumes for bench/volume_nearest.R, and scipy's feature transform timed on them.

Usage: /usr/bin/python3 bench/volume_nearest.py OUT_DIR [SIZES]  (SIZES e.g. 256,512)

The volumes are those of bench/volume_edt.py (its helpers make them), written as
OUT_DIR/<shape>_<n>.u8 when missing. Times
distance_transform_edt(return_distances=False, return_indices=True, sampling=...)
and writes OUT_DIR/scipy_nearest.tsv; for n <= 256 it keeps scipy's indices,
1-based, as OUT_DIR/<shape>_<n>_<spacing>.i4 (row, col, slice arrays one after
the other, R's order) for the comparison in the R script.
"""
import os
import sys

import numpy as np
import scipy.ndimage as ndi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_edt import SPACINGS, bench_arguments, bench_volume, median_time, write_table  # noqa: E402


def main():
    out_dir, sizes = bench_arguments(sys.argv)
    rows = []
    for n in sizes:
        for shape in ("blobs", "tubes"):
            v = bench_volume(shape, n, out_dir)
            for name, sampling in SPACINGS.items():
                def call():
                    return ndi.distance_transform_edt(v, sampling=sampling, return_distances=False,
                                                      return_indices=True)
                if n <= 256:
                    idx = call()
                    with open(os.path.join(out_dir, f"{shape}_{n}_{name}.i4"), "wb") as fh:
                        for axis in range(3):
                            (idx[axis] + 1).astype("<i4").ravel(order="F").tofile(fh)
                    del idx
                seconds = median_time(call, 3 if n <= 256 else 1)
                rows.append((shape, n, name, f"{seconds * 1000:.0f}"))
                print(shape, n, name, round(seconds * 1000), "ms", flush=True)
    write_table(os.path.join(out_dir, "scipy_nearest.tsv"), ("shape", "n", "spacing", "ms"), rows)


if __name__ == "__main__":
    main()
