"""Times the peer libraries on the benchmark images (Debian's python3).

Usage: /usr/bin/python3 bench_peers.py IMAGE_DIR OUT_CSV

Each peer gets the input type it wants (bool or uint8), converted before the
clock starts. OpenCV runs once with one thread and once with its default.
Peak memory is the growth of the peak resident set during one call, as on
the R side.
"""
import csv
import os
import statistics
import sys
import time

import cv2
import numpy as np
from scipy import ndimage
from skimage import morphology

SKIP_AFTER_SECONDS = float(os.environ.get("BENCH_SKIP_AFTER", "30"))
# BENCH_GOAL_PEERS=1 leaves out the thinning peers that no speed goal is
# stated against (they take most of a full run).
NON_GOAL_PEERS = {("skimage", "thin")} | {
    (label, task) for label in ("opencv-1t", "opencv") for task in ("thin_zhang_suen", "thin_guo_hall")
}
GOAL_PEERS_ONLY = os.environ.get("BENCH_GOAL_PEERS", "") == "1"


def status_kb(field):
    with open("/proc/self/status") as fh:
        for line in fh:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


def median_runtime(f, first, max_runs=9, budget=3.0):
    reps = min(200, int(np.ceil(0.05 / max(first, 1e-4)))) if first < 0.05 else 1

    def sample():
        start = time.perf_counter()
        for _ in range(reps):
            f()
        return (time.perf_counter() - start) / reps

    times = [first] if reps == 1 else [sample()]
    while (len(times) < max_runs and (len(times) < 3 or sum(times) * reps < budget)
           and sum(times) * reps < 4 * budget):
        times.append(sample())
    return statistics.median(times), min(times)


def peers(img32):
    as_bool = img32.astype(bool)
    as_u8 = (img32 != 0).astype(np.uint8)
    as_u8_255 = as_u8 * 255
    zs, gh = cv2.ximgproc.THINNING_ZHANGSUEN, cv2.ximgproc.THINNING_GUOHALL
    tasks = [
        ("numpy", "floor_copy", lambda: img32.copy()),
        ("skimage", "skeletonize", lambda: morphology.skeletonize(as_bool)),
        ("skimage", "thin", lambda: morphology.thin(as_bool)),
        ("skimage", "medial_axis", lambda: morphology.medial_axis(as_bool, return_distance=True)),
        ("scipy", "dt_euclidean", lambda: ndimage.distance_transform_edt(as_bool)),
        ("scipy", "dt_cityblock", lambda: ndimage.distance_transform_cdt(as_bool, metric="taxicab")),
        ("scipy", "dt_chessboard", lambda: ndimage.distance_transform_cdt(as_bool, metric="chessboard")),
    ]
    for threads, label in ((1, "opencv-1t"), (-1, "opencv")):
        def with_threads(f, threads=threads):
            def run():
                cv2.setNumThreads(threads)
                return f()
            return run
        tasks += [
            (label, "thin_zhang_suen", with_threads(lambda: cv2.ximgproc.thinning(as_u8_255, thinningType=zs))),
            (label, "thin_guo_hall", with_threads(lambda: cv2.ximgproc.thinning(as_u8_255, thinningType=gh))),
            (label, "dt_euclidean", with_threads(lambda: cv2.distanceTransform(as_u8, cv2.DIST_L2, cv2.DIST_MASK_PRECISE))),
            (label, "dt_cityblock", with_threads(lambda: cv2.distanceTransform(as_u8, cv2.DIST_L1, 3))),
            (label, "dt_chessboard", with_threads(lambda: cv2.distanceTransform(as_u8, cv2.DIST_C, 3))),
        ]
    return tasks


def main():
    image_dir, out_csv = sys.argv[1], sys.argv[2]
    with open(os.path.join(image_dir, "manifest.tsv")) as fh:
        manifest = list(csv.DictReader(fh, delimiter="\t"))
    # routines.sh times one family at a time, each next to vasko's own timings.
    only_family = os.environ.get("BENCH_FAMILY", "")
    if only_family:
        manifest = [entry for entry in manifest if entry["family"] == only_family]
    too_slow = set()
    rows = []
    for entry in manifest:
        nrow, ncol = int(entry["nrow"]), int(entry["ncol"])
        img32 = np.fromfile(entry["file"], dtype="<i4").reshape(ncol, nrow).T.copy()
        print(entry["name"], file=sys.stderr)
        for tool, task, f in peers(img32):
            if GOAL_PEERS_ONLY and (tool, task) in NON_GOAL_PEERS:
                continue
            key = (tool, task, entry["family"])
            if key in too_slow:
                rows.append([tool, task, entry["name"], "", "", "", "skipped: too slow on a smaller image"])
                continue
            base = status_kb("VmRSS")
            with open("/proc/self/clear_refs", "w") as fh:
                fh.write("5")
            start = time.perf_counter()
            out = f()
            first = time.perf_counter() - start
            peak = (status_kb("VmHWM") - base) / 1024
            del out
            median, best = median_runtime(f, first)
            if median > SKIP_AFTER_SECONDS:
                too_slow.add(key)
            print(f"  {tool:10s} {task:16s} {1000 * median:10.1f} ms  peak {peak:7.1f} MB", file=sys.stderr)
            rows.append([tool, task, entry["name"], f"{1000 * median:.3f}", f"{1000 * best:.3f}",
                         f"{peak:.1f}", ""])
    cv2.setNumThreads(-1)
    with open(out_csv, "w", newline="") as fh:
        writer = csv.writer(fh)
        writer.writerow(["tool", "task", "image", "ms", "best_ms", "peak_mb", "note"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
