"""Every call's time of OpenCV's one-thread distanceTransform on the
2048 x 2048 bench images, the peer of distance_input.R.

Usage: /usr/bin/python3 bench/distance_input_peer.py IMAGE_DIR OUT_CSV [CALLS]
"""
import csv
import os
import sys
import time

import cv2
import numpy as np

METRICS = {
    "euclidean": (cv2.DIST_L2, cv2.DIST_MASK_PRECISE),
    "cityblock": (cv2.DIST_L1, 3),
    "chessboard": (cv2.DIST_C, 3),
}


def main():
    image_dir, out_csv = sys.argv[1], sys.argv[2]
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    cv2.setNumThreads(1)
    with open(os.path.join(image_dir, "manifest.tsv")) as fh:
        manifest = [e for e in csv.DictReader(fh, delimiter="\t")
                    if int(e["nrow"]) == 2048 and int(e["ncol"]) == 2048]
    rows = []
    for entry in manifest:
        nrow, ncol = int(entry["nrow"]), int(entry["ncol"])
        # Row-major, as bench_peers.py has it: OpenCV copies any other layout
        # into a row-major array of its own inside every call.
        img = np.fromfile(entry["file"], dtype="<i4").reshape(ncol, nrow).T.copy()
        mask = (img != 0).astype(np.uint8)
        for metric, (kind, size) in METRICS.items():
            for k in range(calls):
                start = time.perf_counter()
                out = cv2.distanceTransform(mask, kind, size)
                rows.append(["opencv1", entry["name"], metric, k + 1,
                             f"{1000 * (time.perf_counter() - start):.4f}"])
                del out
    with open(out_csv, "w", newline="") as fh:
        writer = csv.writer(fh)
        writer.writerow(["build", "image", "metric", "call", "ms"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
