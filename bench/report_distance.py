"""Ratios of the distance routines to their peers, as a markdown report.

Usage: /usr/bin/python3 report_distance.py VASKO_CSV PEERS_CSV OUT_MD [BEFORE_CSV]

VASKO_CSV comes from bench_distance.R, PEERS_CSV from bench_distance_peers.py
(or bench_peers.py); BEFORE_CSV, another bench_distance.R run of an older
build, adds its ratios beside the new ones. The report starts with the
commit, date, CPU and load, since every figure depends on them.
"""
import csv
import os
import platform
import subprocess
import sys
import time
from collections import defaultdict

# vasko task, peer tool, peer task, goal for vasko / peer
RATIOS = [
    ("dt_euclidean", "opencv-1t", "dt_euclidean", 0.7, "exact Euclidean ÷ OpenCV DIST_L2 precise, 1 thread"),
    ("dt_euclidean", "scipy", "dt_euclidean", 0.15, "exact Euclidean ÷ scipy distance_transform_edt"),
    ("dt_cityblock", "opencv-1t", "dt_cityblock", 0.7, "city-block ÷ OpenCV DIST_L1, 1 thread"),
    ("dt_chessboard", "opencv-1t", "dt_chessboard", 0.7, "chessboard ÷ OpenCV DIST_C, 1 thread"),
    ("medial_axis", "skimage", "medial_axis", 0.05, "medial axis ÷ skimage medial_axis"),
    ("medial_axis_ridge", "skimage", "medial_axis", 0.05, "ridge medial axis ÷ skimage medial_axis"),
]


def read(path):
    times = {}
    with open(path) as fh:
        for row in csv.DictReader(fh):
            if row.get("ms"):
                times[(row["tool"], row["task"], row["image"])] = float(row["ms"])
    return times


def machine():
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        commit = subprocess.run(["git", "-C", here, "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True).stdout.strip()
    except OSError:
        commit = "unknown"
    cpu = platform.processor() or "unknown"
    try:
        with open("/proc/cpuinfo") as fh:
            for line in fh:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    return (f"commit {commit}, {time.strftime('%Y-%m-%d %H:%M %Z')}, {cpu}, "
            f"{os.cpu_count()} cores, load average {load}")


def main():
    vasko, peers, out = read(sys.argv[1]), read(sys.argv[2]), sys.argv[3]
    before = read(sys.argv[4]) if len(sys.argv) > 4 else {}
    images = sorted({image for (_, _, image) in vasko},
                    key=lambda name: (name.split("_")[0], int(name.split("x")[-1])))
    lines = [f"# Distance routines against their peers", "", machine(), ""]
    lines += ["Milliseconds are medians of several runs through the exported R functions;",
              "ratios below 1 mean vasko is faster.", ""]
    head = "| work | goal | " + " | ".join(images) + " |"
    lines += [head, "|" + "---|" * (len(images) + 2)]
    for task, tool, peer_task, goal, label in RATIOS:
        cells = []
        for image in images:
            peer = peers.get((tool, peer_task, image))
            now = vasko.get(("vasko", task, image))
            if peer is None or now is None:
                cells.append("")
                continue
            cell = f"{now / peer:.2f}"
            if ("vasko", task, image) in before:
                cell = f"{before[('vasko', task, image)] / peer:.2f} → {cell}"
            cells.append(cell)
        lines.append(f"| {label} | ≤ {goal} | " + " | ".join(cells) + " |")
    lines.append("")

    lines += ["## Growth from 2048 x 2048 to 4096 x 4096 (4 × the pixels; goal ≤ 5 ×)", ""]
    tasks = sorted({task for (_, task, _) in vasko})
    families = sorted({image.split("_")[0] for image in images})
    lines += ["| routine | " + " | ".join(families) + " |", "|" + "---|" * (len(families) + 1)]
    for task in tasks:
        cells = []
        for family in families:
            small = vasko.get(("vasko", task, f"{family}_2048x2048"))
            large = vasko.get(("vasko", task, f"{family}_4096x4096"))
            cells.append(f"{large / small:.1f}" if small and large else "")
        lines.append(f"| {task} | " + " | ".join(cells) + " |")
    lines.append("")

    lines += ["## Milliseconds", "", "| tool | task | " + " | ".join(images) + " |",
              "|" + "---|" * (len(images) + 2)]
    rows = defaultdict(dict)
    for source, label in ((before, "vasko (before)"), (vasko, "vasko"), (peers, None)):
        for (tool, task, image), ms in source.items():
            rows[(label or tool, task)][image] = ms
    for (tool, task) in sorted(rows):
        cells = [f"{rows[(tool, task)][image]:.1f}" if image in rows[(tool, task)] else ""
                 for image in images]
        lines.append(f"| {tool} | {task} | " + " | ".join(cells) + " |")
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
