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
from skimage.data import binary_blobs

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_edt import SPACINGS, median_time, tubes  # noqa: E402


def main():
    out_dir = sys.argv[1]
    sizes = [int(s) for s in (sys.argv[2] if len(sys.argv) > 2 else "256,512").split(",")]
    os.makedirs(out_dir, exist_ok=True)
    rows = []
    for n in sizes:
        for shape in ("blobs", "tubes"):
            path = os.path.join(out_dir, f"{shape}_{n}.u8")
            if os.path.exists(path):
                v = np.fromfile(path, dtype=np.uint8).reshape((n, n, n), order="F")
            else:
                if shape == "blobs":
                    v = binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1)
                else:
                    v = tubes(n)
                v = np.asfortranarray(v.astype(np.uint8))
                v.ravel(order="F").tofile(path)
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
                rows.append((shape, n, name, seconds))
                print(shape, n, name, round(seconds * 1000), "ms", flush=True)
    with open(os.path.join(out_dir, "scipy_nearest.tsv"), "w") as fh:
        fh.write("shape\tn\tspacing\tms\n")
        for shape, n, name, seconds in rows:
            fh.write(f"{shape}\t{n}\t{name}\t{seconds * 1000:.0f}\n")


if __name__ == "__main__":
    main()
