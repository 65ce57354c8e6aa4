"""The peers' side of bench/cleanup_speed.R: one thread, median of 7 calls.

Usage: /usr/bin/python3 cleanup_speed_peers.py MANIFEST OUT_CSV
"""
import csv
import os
import sys

os.environ.setdefault("OMP_NUM_THREADS", "1")
import cv2  # noqa: E402
import numpy as np  # noqa: E402
from peer_timing import timed  # noqa: E402
from scipy import ndimage  # noqa: E402
from skimage import filters, morphology  # noqa: E402

cv2.setNumThreads(1)


rows = []
with open(sys.argv[1]) as fh:
    manifest = list(csv.DictReader(fh, delimiter="\t"))
base = os.path.dirname(sys.argv[1])
for entry in manifest:
    nrow, ncol = int(entry["nrow"]), int(entry["ncol"])
    if (nrow, ncol) != (2048, 2048) or entry["family"] not in ("blobs", "noise", "strokes"):
        continue
    path = os.path.join(base, os.path.basename(entry["file"]))
    img = np.fromfile(path, dtype="<i4").reshape(ncol, nrow).T
    # Each peer gets the row-major arrays it is made for.
    mask = np.ascontiguousarray(img != 0)
    mask8 = mask.astype(np.uint8)
    grey = np.ascontiguousarray(img * -0.3 + np.linspace(0.4, 0.9, ncol)[None, :])
    eight = np.ones((3, 3), bool)
    calls = {
        "label_components_8": ("opencv connectedComponents",
                               lambda: cv2.connectedComponents(mask8, connectivity=8, ltype=cv2.CV_32S)),
        "label_components_4": ("opencv connectedComponents",
                               lambda: cv2.connectedComponents(mask8, connectivity=4, ltype=cv2.CV_32S)),
        "count_pieces": ("scipy label", lambda: ndimage.label(mask, eight)),
        "remove_small_objects_64": ("skimage remove_small_objects",
                                    lambda: morphology.remove_small_objects(mask, 64, connectivity=2)),
        "fill_holes": ("scipy binary_fill_holes", lambda: ndimage.binary_fill_holes(mask)),
        "fill_holes_max_64": ("skimage remove_small_holes",
                              lambda: morphology.remove_small_holes(mask, 65, connectivity=1)),
        "otsu": ("skimage threshold_otsu", lambda: grey > filters.threshold_otsu(grey)),
        "sauvola_15": ("skimage threshold_sauvola", lambda: filters.threshold_sauvola(grey, 15)),
        "mean_15": ("skimage threshold_local", lambda: filters.threshold_local(grey, 15, "mean")),
        "distance_transform": ("opencv distanceTransform",
                               lambda: cv2.distanceTransform(mask8, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)),
        "local_thickness": ("scipy distance_transform_edt",
                            lambda: ndimage.distance_transform_edt(mask)),
    }
    for name, (peer, f) in calls.items():
        median, best = timed(f)
        rows.append({"image": entry["family"], "call": name, "side": peer,
                     "ms": median, "best_ms": best})
with open(sys.argv[2], "w", newline="") as fh:
    writer = csv.DictWriter(fh, fieldnames=["image", "call", "side", "ms", "best_ms"])
    writer.writeheader()
    writer.writerows(rows)
