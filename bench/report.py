"""Merges the vasko and peer timings into a markdown report.

Usage: /usr/bin/python3 report.py VASKO_CSV PEERS_CSV OUT_MD
"""
import csv
import sys
from collections import defaultdict

THINNING = ["zhang_suen", "guo_hall", "hilditch", "k3m", "lee", "holt", "opta"]
DISTANCE = ["dt_euclidean", "dt_cityblock", "dt_chessboard"]
PEER_THINNING = [("skimage", "skeletonize"), ("skimage", "thin"),
                 ("opencv-1t", "thin_zhang_suen"), ("opencv-1t", "thin_guo_hall"),
                 ("opencv", "thin_zhang_suen"), ("opencv", "thin_guo_hall")]


def load(path):
    with open(path) as fh:
        return list(csv.DictReader(fh))


def fmt(ms):
    if ms is None:
        return "–"
    return f"{ms:.0f}" if ms >= 100 else f"{ms:.3g}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "–"
    return f"{a / b:.3g}"


def main():
    rows = load(sys.argv[1]) + load(sys.argv[2])
    ms = {}
    peak = {}
    notes = {}
    images = []
    for row in rows:
        key = (row["tool"], row["task"], row["image"])
        if row["image"] not in images:
            images.append(row["image"])
        ms[key] = float(row["ms"]) if row["ms"] not in ("", "NA") else None
        peak[key] = float(row["peak_mb"]) if row["peak_mb"] not in ("", "NA") else None
        notes[key] = row["note"] if row["note"] != "NA" else ""

    def get(tool, task, image):
        return ms.get((tool, task, image))

    def fastest(candidates, image):
        found = [(get(t, k, image), f"{t} {k}") for t, k in candidates if get(t, k, image) is not None]
        return min(found) if found else (None, "–")

    out = []
    floor_of = {img: get("numpy", "floor_copy", img) for img in images}

    out.append("## Thinning (ms; ratio = vasko ÷ fastest peer thinning of any kind; floor× = vasko ÷ int32 copy)\n")
    out.append("| image | floor copy | fastest peer | " + " | ".join(THINNING) + " |")
    out.append("|---" * (3 + len(THINNING)) + "|")
    for img in images:
        best, name = fastest(PEER_THINNING, img)
        cells = []
        for task in THINNING:
            t = get("vasko", task, img)
            if t is None:
                cells.append(notes.get(("vasko", task, img), "") or "–")
            else:
                cells.append(f"{fmt(t)} ({ratio(t, best)}; {ratio(t, floor_of[img])}×fl)")
        out.append(f"| {img} | {fmt(floor_of[img])} | {fmt(best)} ({name}) | " + " | ".join(cells) + " |")

    out.append("\n## Thinning peers (ms)\n")
    out.append("| image | " + " | ".join(f"{t} {k}" for t, k in PEER_THINNING) + " |")
    out.append("|---" * (1 + len(PEER_THINNING)) + "|")
    for img in images:
        out.append(f"| {img} | " + " | ".join(fmt(get(t, k, img)) for t, k in PEER_THINNING) + " |")

    out.append("\n## Distance transform and medial axis (ms; ratio = vasko ÷ peer)\n")
    out.append("| image | task | vasko | opencv 1 thread | opencv default | scipy | vasko ÷ opencv-1t | vasko ÷ scipy |")
    out.append("|---" * 8 + "|")
    for img in images:
        for task in DISTANCE:
            v = get("vasko", task, img)
            o1, od, sp = get("opencv-1t", task, img), get("opencv", task, img), get("scipy", task, img)
            out.append(f"| {img} | {task} | {fmt(v) if v is not None else notes.get(('vasko', task, img)) or '–'} | "
                       f"{fmt(o1)} | {fmt(od)} | {fmt(sp)} | {ratio(v, o1)} | {ratio(v, sp)} |")
        v, sk = get("vasko", "medial_axis", img), get("skimage", "medial_axis", img)
        out.append(f"| {img} | medial_axis | {fmt(v) if v is not None else notes.get(('vasko', 'medial_axis', img)) or '–'} | "
                   f"– | – | skimage {fmt(sk)} | – | {ratio(v, sk)} |")

    out.append("\n## Scaling: time on 4096×4096 ÷ time on 512×512 (64× the pixels)\n")
    out.append("| task | blobs | strokes | solid | noise |")
    out.append("|---|---|---|---|---|")
    for task in THINNING + DISTANCE + ["medial_axis"]:
        cells = []
        for family in ("blobs", "strokes", "solid", "noise"):
            cells.append(ratio(get("vasko", task, f"{family}_4096x4096"), get("vasko", task, f"{family}_512x512")))
        out.append(f"| {task} | " + " | ".join(cells) + " |")

    out.append("\n## Peak memory growth during one call (MB; the int32 image itself is the unit)\n")
    out.append("| image | image MB | " + " | ".join(THINNING + DISTANCE + ["medial_axis"]) + " |")
    out.append("|---" * (2 + len(THINNING) + len(DISTANCE) + 1) + "|")
    for img in images:
        w, h = img.split("_")[1].split("x")
        image_mb = int(w) * int(h) * 4 / 2 ** 20
        cells = []
        for task in THINNING + DISTANCE + ["medial_axis"]:
            p = peak.get(("vasko", task, img))
            cells.append("–" if p is None else f"{p:.0f}")
        out.append(f"| {img} | {image_mb:.0f} | " + " | ".join(cells) + " |")

    with open(sys.argv[3], "w") as fh:
        fh.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
