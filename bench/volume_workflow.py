"""Volumes for bench/volume_workflow.R, and the peers timed on them.

Usage: /usr/bin/python3 bench/volume_workflow.py OUT_DIR [SIZES] [BIG]
       (SIZES e.g. 256,512; BIG e.g. 1024 writes blobs_1024.u8 only)

Writes OUT_DIR/<shape>_<n>.u8 (uint8, R's order: rows fastest) and
OUT_DIR/peers.tsv: the median time (ms, one thread: scipy.ndimage and
scikit-image do not thread these calls) of each operation as the R script
calls it: scipy's distance_transform_edt with sampling (1,1,1) and (4,1,1),
distance_transform_cdt taxicab and chessboard, label with a 3x3x3
structure, binary_fill_holes (its default structure: 6-connected
background, the complement of 26-connected objects), and scikit-image's
remove_small_objects(min_size=64, connectivity=3). Median of 3 calls (the
EDT once at 512^3, where it takes half a minute). Blobs:
skimage.data.binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1);
tubes: bench/volume_edt.py's straight tubes. The 1024^3 blobs are the
512^3 blobs with every voxel repeated twice along each axis (binary_blobs
itself needs far more memory at that size).
"""
import os
import statistics
import sys
import time

import numpy as np
import scipy.ndimage as ndi
from skimage.data import binary_blobs
from skimage.morphology import remove_small_objects

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_edt import tubes  # noqa: E402


def median_ms(f, calls):
    times = []
    for _ in range(calls):
        start = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - start)
        del out
    return 1000 * statistics.median(times)


def operations(v):
    structure = np.ones((3, 3, 3), bool)
    b = v.astype(bool)
    return {
        "edt_1_1_1": lambda: ndi.distance_transform_edt(v, sampling=(1.0, 1.0, 1.0)),
        "edt_4_1_1": lambda: ndi.distance_transform_edt(v, sampling=(4.0, 1.0, 1.0)),
        "cityblock": lambda: ndi.distance_transform_cdt(v, metric="taxicab"),
        "chessboard": lambda: ndi.distance_transform_cdt(v, metric="chessboard"),
        "label_26": lambda: ndi.label(v, structure),
        "fill_holes": lambda: ndi.binary_fill_holes(v),
        "remove_small_objects": lambda: remove_small_objects(b, 64, connectivity=3),
    }


def main():
    out_dir = sys.argv[1]
    sizes = [int(s) for s in (sys.argv[2] if len(sys.argv) > 2 else "256,512").split(",")]
    big = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    os.makedirs(out_dir, exist_ok=True)
    if big:
        v = binary_blobs(big // 2, 0.1, n_dim=3, volume_fraction=0.5, seed=1).astype(np.uint8)
        v = v.repeat(2, 0).repeat(2, 1).repeat(2, 2)
        np.asfortranarray(v).ravel(order="F").tofile(os.path.join(out_dir, f"blobs_{big}.u8"))
        return
    rows = []
    for n in sizes:
        for shape in ("blobs", "tubes"):
            if shape == "blobs":
                v = binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1)
            else:
                v = tubes(n)
            v = v.astype(np.uint8)
            v.ravel(order="F").tofile(os.path.join(out_dir, f"{shape}_{n}.u8"))
            # The peers are timed on C-ordered arrays, their fastest layout
            # (their chamfer distances and labelling take 2-5 x longer on
            # the Fortran order that R's memory has).
            v = np.ascontiguousarray(v)
            for name, f in operations(v).items():
                calls = 1 if n > 256 and name.startswith("edt") else 3
                ms = median_ms(f, calls)
                rows.append((shape, n, name, ms))
                print(shape, n, name, round(ms), "ms", flush=True)
    with open(os.path.join(out_dir, "peers.tsv"), "w") as fh:
        fh.write("shape\tn\toperation\tms\n")
        for shape, n, name, ms in rows:
            fh.write(f"{shape}\t{n}\t{name}\t{ms:.0f}\n")


if __name__ == "__main__":
    main()
