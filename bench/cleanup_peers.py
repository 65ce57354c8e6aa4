"""scikit-image's side of bench/cleanup_peers.R.

Writes, for the sample photos text.png and camera.png, threshold_sauvola
(window 15 and 51) and threshold_local(method="mean", block 15, offset 0),
and for horse.png (horse = pixels darker than 128) medial_axis, as raw
little-endian float64 in column-major order, with the image itself.
"""
import os
import sys

import numpy as np
from skimage import io, morphology
from skimage.filters import threshold_local, threshold_sauvola

DATA = "/usr/lib/python3/dist-packages/skimage/data"
out = sys.argv[1]


def save(name, array):
    np.asarray(array, dtype="<f8").ravel(order="F").tofile(os.path.join(out, name + ".f64"))
    with open(os.path.join(out, name + ".dim"), "w") as f:
        f.write("%d %d\n" % array.shape[:2])


for photo in ("text", "camera"):
    grey = io.imread(os.path.join(DATA, photo + ".png"))
    save(photo, grey)
    for w in (15, 51):
        save("%s_sauvola_%d" % (photo, w), threshold_sauvola(grey, window_size=w))
    save(photo + "_mean_15", threshold_local(grey, 15, method="mean"))

horse = io.imread(os.path.join(DATA, "horse.png"))[..., 0] < 128
save("horse", horse)
save("horse_medial_axis", morphology.medial_axis(horse, random_state=0))
