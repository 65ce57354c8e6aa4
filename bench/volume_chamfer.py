# Volumes for bench/volume_chamfer.R and scipy's times on them.
# usage: OMP_NUM_THREADS=1 /usr/bin/python3 bench/volume_chamfer.py DIR
# Writes DIR/{blobs,tubes}_{256,512}.raw (uint8, C order (s, c, r), which R
# reads as an array of dim c(n, n, n)) and DIR/scipy.tsv with the median of
# three runs of distance_transform_cdt in ms.
#        OMP_NUM_THREADS=1 /usr/bin/python3 bench/volume_chamfer.py FILE fresh N METRIC CALLS
# (bench/volume_chamfer.sh: the first call of a fresh process, then the
# later ones, tab-separated ms).
import os, sys, time
import numpy as np
import scipy.ndimage as nd
from skimage.data import binary_blobs

if len(sys.argv) > 2 and sys.argv[2] == "fresh":
    n = int(sys.argv[3])
    v = np.fromfile(sys.argv[1], dtype=np.uint8).reshape((n, n, n))
    times = []
    for _ in range(int(sys.argv[5])):
        t = time.perf_counter()
        d = nd.distance_transform_cdt(v, metric=sys.argv[4])
        times.append(1000 * (time.perf_counter() - t))
        del d
    print("\t".join("%.0f" % x for x in times))
    sys.exit(0)

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def tubes(n):
    # Axis-aligned tubes of radius 6 every 32 voxels along all three axes.
    a = (np.arange(n) % 32 - 16) ** 2
    near = lambda x, y: (x[:, None] + y[None, :]) < 36
    s, c, r = np.ix_(range(n), range(n), range(n))
    v = near(a, a)[:, :, None] | near(a, a)[:, None, :] | near(a, a)[None, :, :]
    return v.astype(np.uint8)

rows = []
for n in (256, 512):
    for name in ("blobs", "tubes"):
        if name == "blobs":
            v = binary_blobs(n, 0.1, n_dim=3, volume_fraction=0.5, seed=1).astype(np.uint8)
        else:
            v = tubes(n)
        v.tofile(os.path.join(out, "%s_%d.raw" % (name, n)))
        for metric in ("taxicab", "chessboard"):
            times = []
            for _ in range(3):
                t = time.perf_counter()
                nd.distance_transform_cdt(v, metric=metric)
                times.append(1000 * (time.perf_counter() - t))
            rows.append("%s\t%d\t%s\t%.0f" % (name, n, metric, sorted(times)[1]))
            print(rows[-1], flush=True)
with open(os.path.join(out, "scipy.tsv"), "w") as f:
    f.write("\n".join(rows) + "\n")
