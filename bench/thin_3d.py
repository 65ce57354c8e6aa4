"""Volumes for bench/thin_3d.R, and scikit-image's side of it: one thread,
skeletonize_3d timed (median of 3 calls at 256^3, one at 512^3) and its peak
memory above the loaded volume, measured in a fresh process per volume
(Linux: the peak resident size, reset through /proc/self/clear_refs).

Usage: /usr/bin/python3 bench/thin_3d.py DIR [SIZES]   (SIZES e.g. 256,512)
Writes DIR/<kind>_<n>.u8 (the volume, raw uint8, R's order: rows fastest),
DIR/<kind>_<n>_skimage.u8 (its skeleton, same order) and DIR/skimage.tsv.
Blobs: skimage.data.binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5,
seed=1); tubes: the straight tubes of bench/volume_edt.py.
"""
import os
import statistics
import subprocess
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402
from skimage.morphology import skeletonize_3d  # noqa: E402
from volume_edt import bench_arguments, bench_volume, write_table  # noqa: E402

MEMORY = r"""
import sys, numpy as np
from skimage.morphology import skeletonize_3d
def kb(field):
    for line in open('/proc/self/status'):
        if line.startswith(field + ':'):
            return int(line.split()[1])
n = int(sys.argv[2])
v = np.fromfile(sys.argv[1], dtype=np.uint8).reshape((n, n, n), order='F')
v = np.ascontiguousarray(v)
open('/proc/self/clear_refs', 'w').write('5')
before = kb('VmRSS')
s = skeletonize_3d(v)
print((kb('VmHWM') - before) / 1024)
"""


def main():
    out_dir, sizes = bench_arguments(sys.argv)
    rows = []
    for n in sizes:
        for kind in ("blobs", "tubes"):
            v = bench_volume(kind, n, out_dir)
            path = os.path.join(out_dir, f"{kind}_{n}.u8")
            # skimage's own order: a C-ordered array whose first axis is R's rows.
            v = np.ascontiguousarray(v)
            times = []
            for _ in range(3 if n <= 256 else 1):
                start = time.perf_counter()
                s = skeletonize_3d(v)
                times.append(time.perf_counter() - start)
            (s != 0).astype(np.uint8).ravel(order="F").tofile(
                os.path.join(out_dir, f"{kind}_{n}_skimage.u8"))
            del s, v
            mb = float(subprocess.run([sys.executable, "-c", MEMORY, path, str(n)],
                                      capture_output=True, text=True, check=True).stdout)
            ms = 1000 * statistics.median(times)
            rows.append((kind, n, f"{ms:.0f}", f"{mb:.1f}"))
            print(kind, n, round(ms), "ms", round(mb), "MB", flush=True)
    write_table(os.path.join(out_dir, "skimage.tsv"), ("kind", "n", "ms", "mb"), rows)


if __name__ == "__main__":
    main()
