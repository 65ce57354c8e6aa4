"""scikit-image's skeletonize_3d timed on one bench volume, for
bench/thin_3d_raw.R: one thread, the median of K calls in this process.

Usage: /usr/bin/python3 bench/thin_3d_peer.py FILE N K [SKELETON]
FILE is a volume of side N, uint8 in R's order (rows fastest), as
bench/volume_edt.py writes it; skimage gets it C-ordered with R's rows as
its first axis. Prints the median ms; with SKELETON, also writes its
skeleton there (0/1 uint8, R's order).
"""
import os
import statistics
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np  # noqa: E402
from skimage.morphology import skeletonize_3d  # noqa: E402


def main():
    path, n, k = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    v = np.fromfile(path, dtype=np.uint8).reshape((n, n, n), order="F")
    v = np.ascontiguousarray(v)
    times = []
    for _ in range(k):
        start = time.perf_counter()
        s = skeletonize_3d(v)
        times.append(time.perf_counter() - start)
    if len(sys.argv) > 4:
        (s != 0).astype(np.uint8).ravel(order="F").tofile(sys.argv[4])
    print(f"{1000 * statistics.median(times):.1f}")


if __name__ == "__main__":
    main()
