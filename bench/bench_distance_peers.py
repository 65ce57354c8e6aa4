"""Times the distance peers only (scipy, OpenCV, skimage's medial_axis).

Usage: /usr/bin/python3 bench_distance_peers.py IMAGE_DIR OUT_CSV [MIN_PIXELS]

The same tasks as bench_peers.py, restricted to the images of at least
MIN_PIXELS pixels (2048 x 2048 by default) and to the distance work, each
call timed on its own (the median of several), as bench_distance.R does.
"""
import csv
import os
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_peers  # noqa: E402


# At least three calls, `min_calls` while they take less than four times the
# budget, more up to `max_calls` while they take less than the budget.
def median_call_time(f, min_calls=9, max_calls=25, budget=2.0):
    times = []
    while len(times) < 3 or (len(times) < max_calls and sum(times) < 4 * budget
                             and (len(times) < min_calls or sum(times) < budget)):
        start = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - start)
        del out
    return statistics.median(times)


DISTANCE_TASKS = {"floor_copy", "medial_axis", "dt_euclidean", "dt_cityblock", "dt_chessboard"}


def main():
    image_dir, out_csv = sys.argv[1], sys.argv[2]
    min_pixels = float(sys.argv[3]) if len(sys.argv) > 3 else 2048 ** 2
    with open(os.path.join(image_dir, "manifest.tsv")) as fh:
        manifest = [e for e in csv.DictReader(fh, delimiter="\t")
                    if int(e["nrow"]) * int(e["ncol"]) >= min_pixels]
    rows = []
    for entry in manifest:
        nrow, ncol = int(entry["nrow"]), int(entry["ncol"])
        img32 = np.fromfile(entry["file"], dtype="<i4").reshape(ncol, nrow).T.copy()
        print(entry["name"], file=sys.stderr)
        for tool, task, f in bench_peers.peers(img32):
            if task not in DISTANCE_TASKS:
                continue
            median = median_call_time(f)
            print(f"  {tool:10s} {task:16s} {1000 * median:10.1f} ms", file=sys.stderr)
            rows.append([tool, task, entry["name"], f"{1000 * median:.3f}"])
    bench_peers.cv2.setNumThreads(-1)
    with open(out_csv, "w", newline="") as fh:
        writer = csv.writer(fh)
        writer.writerow(["tool", "task", "image", "ms"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
