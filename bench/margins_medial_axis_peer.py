"""scikit-image's medial_axis on the images of bench/margins_medial_axis.R.

    /usr/bin/python3 bench/margins_medial_axis_peer.py IMAGE_DIR [RUNS]

Prints the median of RUNS calls (default 5) per image, in ms, one line each.
"""
import sys
import time

import numpy as np
from skimage import io, morphology

image_dir = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
horse = "/usr/lib/python3/dist-packages/skimage/data/horse.png"
for name in ("blobs_2048x2048", "strokes_2048x2048", "noise_2048x2048", "solid_2048x2048", "horse"):
    if name == "horse":
        image = io.imread(horse)
        image = (image[..., 0] if image.ndim == 3 else image) < 128
    else:
        image = np.fromfile("%s/%s.i32" % (image_dir, name), dtype="<i4").reshape(2048, 2048).T != 0
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        morphology.medial_axis(image, return_distance=True)
        times.append(time.perf_counter() - start)
    print(name, "%.1f" % (1000 * np.median(times)))
