"""scikit-image's skeletonize on the images of bench/margins_thin.R.

    /usr/bin/python3 bench/margins_thin_peer.py IMAGE_DIR [RUNS]

Prints the median of RUNS calls (default 5) per image, in ms, one line each.
"""
import sys
import time

import numpy as np
from skimage import morphology

image_dir = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
for name in ("blobs_2048x2048", "strokes_2048x2048"):
    image = np.fromfile("%s/%s.i32" % (image_dir, name), dtype="<i4").reshape(2048, 2048).T != 0
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        morphology.skeletonize(image)
        times.append(time.perf_counter() - start)
    print(name, "%.1f" % (1000 * np.median(times)))
