"""Volumes for bench/volume_edt.R, and scipy's exact EDT timed on them.

Usage: /usr/bin/python3 bench/volume_edt.py OUT_DIR [SIZES]  (SIZES e.g. 256,512)

Writes OUT_DIR/<shape>_<n>.u8 (raw uint8, R's order: rows fastest),
OUT_DIR/<shape>_<n>_<spacing>.f8 (scipy's distances, for n <= 256) and
OUT_DIR/scipy.tsv with the median time of distance_transform_edt per case.
Blobs: skimage.data.binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5).
Tubes: 40 random straight tubes of radius 4 (made at 256 and doubled).
"""
import os
import statistics
import sys
import time

import numpy as np
import scipy.ndimage as ndi
from skimage.data import binary_blobs

SPACINGS = {"1-1-1": (1.0, 1.0, 1.0), "4-1-1": (4.0, 1.0, 1.0)}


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


def bench_volume(shape, n, out_dir):
    """The seeded "blobs" or "tubes" volume of side n, uint8 in R's order
    (rows fastest), kept as OUT_DIR/<shape>_<n>.u8 and read back from there
    when a run has written it."""
    path = os.path.join(out_dir, f"{shape}_{n}.u8")
    if os.path.exists(path):
        return np.fromfile(path, dtype=np.uint8).reshape((n, n, n), order="F")
    if shape == "blobs":
        v = binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1)
    else:
        v = tubes(n)
    v = np.asfortranarray(v.astype(np.uint8))
    v.ravel(order="F").tofile(path)
    return v


def bench_arguments(argv):
    """OUT_DIR (made if missing) and the sizes (default 256 and 512) of a bench script's command line."""
    out_dir = argv[1]
    sizes = [int(s) for s in (argv[2] if len(argv) > 2 else "256,512").split(",")]
    os.makedirs(out_dir, exist_ok=True)
    return out_dir, sizes


def write_table(path, header, rows):
    """A tab-separated table for the R side of a bench."""
    with open(path, "w") as fh:
        fh.write("\t".join(header) + "\n")
        for row in rows:
            fh.write("\t".join(str(value) for value in row) + "\n")


def median_time(f, calls):
    times = []
    for _ in range(calls):
        start = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - start)
        del out
    return statistics.median(times)


def main():
    out_dir, sizes = bench_arguments(sys.argv)
    rows = []
    for n in sizes:
        for shape in ("blobs", "tubes"):
            v = bench_volume(shape, n, out_dir)
            for name, sampling in SPACINGS.items():
                if n <= 256:
                    d = ndi.distance_transform_edt(v, sampling=sampling)
                    d.ravel(order="F").tofile(os.path.join(out_dir, f"{shape}_{n}_{name}.f8"))
                    del d
                seconds = median_time(lambda: ndi.distance_transform_edt(v, sampling=sampling),
                                      3 if n <= 256 else 1)
                rows.append((shape, n, name, f"{seconds * 1000:.0f}"))
                print(shape, n, name, round(seconds * 1000), "ms", flush=True)
    write_table(os.path.join(out_dir, "scipy.tsv"), ("shape", "n", "spacing", "ms"), rows)


if __name__ == "__main__":
    main()
