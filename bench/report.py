"""Merges the vasko and peer timings into a markdown report.

Usage: /usr/bin/python3 report.py [--memory MEMORY_CSV] [--paired PAIRED_CSV] META_TXT VASKO_CSV
       PEERS_CSV OUT_MD [DISTANCE_CSV]

META_TXT holds "key: value" lines (commit, date, machine) for the top of the
report. DISTANCE_CSV, from bench_distance.R, replaces the distance and
medial-axis figures of VASKO_CSV where it has them; MEMORY_CSV, from
bench_vasko.R's memory pass, its peak memory. PAIRED_CSV, from paired.R, adds
the ratios of the goals from paired timings: the median of the rounds' ratios,
with their range.
"""
import csv
import statistics
import sys

DISTANCE = ["dt_euclidean", "dt_cityblock", "dt_chessboard"]
NOT_THINNING = set(DISTANCE + ["medial_axis"])
FAMILIES = ("blobs", "strokes", "solid", "noise")
SIDE, LARGE = "2048x2048", "4096x4096"
PEER_THINNING = [("skimage", "skeletonize"), ("skimage", "thin"),
                 ("opencv-1t", "thin_zhang_suen"), ("opencv-1t", "thin_guo_hall"),
                 ("opencv", "thin_zhang_suen"), ("opencv", "thin_guo_hall")]
# The goals per family (K3M, sequential, has looser ones, shown in the goal column).
GOAL_SKELETONIZE = {"blobs": 0.04, "strokes": 0.04, "solid": 0.02, "noise": 0.1}
# The distance and medial-axis goals: label, goal, task, and the peer that does the same task.
DISTANCE_GOALS = [("exact Euclidean ÷ OpenCV DIST_L2 precise, 1 thread", "≤ 0.7", "dt_euclidean", "opencv-1t"),
                  ("exact Euclidean ÷ scipy distance_transform_edt", "≤ 0.15", "dt_euclidean", "scipy"),
                  ("city-block ÷ OpenCV DIST_L1, 1 thread", "≤ 0.7", "dt_cityblock", "opencv-1t"),
                  ("chessboard ÷ OpenCV DIST_C, 1 thread", "≤ 0.7", "dt_chessboard", "opencv-1t"),
                  ("medial axis ÷ skimage medial_axis", "≤ 0.05", "medial_axis", "skimage")]


def skeletonize_goal(family):
    return f"≤ {GOAL_SKELETONIZE[family]}" + (" (k3m ≤ 0.1)" if family in ("blobs", "strokes") else "")


def load(path):
    with open(path) as fh:
        return list(csv.DictReader(fh))


def number(text):
    return float(text) if text not in (None, "", "NA") else None


def fmt(ms):
    if ms is None:
        return "–"
    return f"{ms:.0f}" if ms >= 100 else f"{ms:.3g}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "–"
    return f"{a / b:.3g}"


def paired_section(path, thinning):
    """The goals' ratios from paired.R: each cell the median of the rounds'
    ratios and, in brackets, the lowest and the highest."""
    by_cell, rounds = {}, set()
    for row in load(path):
        rounds.add(row["round"])
        key = (row["work"], row["tool"], row["task"], row["image"].split("_")[0])
        by_cell.setdefault(key, []).append(float(row["ratio"]))

    def cell(work, tool, task, family):
        ratios = by_cell.get((work, tool, task, family))
        if not ratios:
            return "–"
        return f"{statistics.median(ratios):.3g} ({min(ratios):.3g}–{max(ratios):.3g})"

    out = [f"\n## Ratios of the goals from paired timings ({len(rounds)} rounds; median of the rounds, "
           "lowest–highest in brackets)\n",
           "Each round times vasko, then the peer, then vasko again, seconds apart (paired.R).\n",
           "| work | goal | " + " | ".join(thinning) + " |", "|---" * (2 + len(thinning)) + "|"]
    for family in FAMILIES:
        out.append(f"| ÷ skimage skeletonize, {family} | {skeletonize_goal(family)} | "
                   + " | ".join(cell(m, "skimage", "skeletonize", family) for m in thinning) + " |")
    for family in ("blobs", "strokes"):
        out.append(f"| ÷ an R integer copy, {family} | ≤ 10 (k3m ≤ 30) | "
                   + " | ".join(cell(m, "R", "floor_copy", family) for m in thinning) + " |")
    out.append(f"| growth {SIDE} → {LARGE}, blobs | ≤ 5 | "
               + " | ".join(cell(m, "vasko", "growth", "blobs") for m in thinning) + " |")
    out.append(f"\nAn R integer copy of the image itself grows {cell('floor_copy', 'vasko', 'growth', 'blobs')} "
               f"from blobs {SIDE} to {LARGE} in the same rounds.")
    out += ["", "| work | goal | " + " | ".join(FAMILIES) + " |", "|---" * (2 + len(FAMILIES)) + "|"]
    for label, goal, task, tool in DISTANCE_GOALS:
        out.append(f"| {label} | {goal} | " + " | ".join(cell(task, tool, task, f) for f in FAMILIES) + " |")
    for work in DISTANCE + ["medial_axis"]:
        out.append(f"| growth {SIDE} → {LARGE}, {work} | blobs ≤ 5 | "
                   + " | ".join(cell(work, "vasko", "growth", f) for f in FAMILIES) + " |")
    return out


def main():
    args = sys.argv[1:]
    memory_path = paired_path = None
    while args[:1] in (["--memory"], ["--paired"]):
        if args[0] == "--memory":
            memory_path = args[1]
        else:
            paired_path = args[1]
        args = args[2:]
    meta_path, vasko_path, peers_path, out_path = args[:4]
    distance_path = args[4] if len(args) > 4 else None
    # best: the fastest of each call's runs, which the load of other work on
    # the machine raises least; the growth is shown from it as well.
    ms, best, peak, notes, images, thinning = {}, {}, {}, {}, [], []
    for row in load(vasko_path) + load(peers_path):
        key = (row["tool"], row["task"], row["image"])
        if row["image"] not in images:
            images.append(row["image"])
        if row["tool"] == "vasko" and row["task"] not in NOT_THINNING and "|" not in row["task"] \
                and row["task"] not in thinning:
            thinning.append(row["task"])
        ms[key] = number(row["ms"])
        best[key] = number(row.get("best_ms"))
        peak[key] = number(row.get("peak_mb"))
        notes[key] = row.get("note") if row.get("note") not in (None, "NA") else ""
    if memory_path:
        for row in load(memory_path):
            if number(row.get("peak_mb")) is not None:
                peak[(row["tool"], row["task"], row["image"])] = number(row["peak_mb"])
    if distance_path:
        for row in load(distance_path):
            if row["tool"] == "vasko" and row["task"] in NOT_THINNING and number(row["ms"]) is not None:
                ms[("vasko", row["task"], row["image"])] = number(row["ms"])
                best[("vasko", row["task"], row["image"])] = number(row.get("best_ms"))

    def get(tool, task, image):
        return ms.get((tool, task, image))

    def get_best(tool, task, image):
        return best.get((tool, task, image))

    def growth(task, family, timing):
        return ratio(timing("vasko", task, f"{family}_{LARGE}"), timing("vasko", task, f"{family}_{SIDE}"))

    def vasko_cell(task, image):
        t = get("vasko", task, image)
        return fmt(t) if t is not None else (notes.get(("vasko", task, image)) or "–")

    out = ["# Benchmark", ""]
    with open(meta_path) as fh:
        out += [f"- {line.strip()}" for line in fh if line.strip()]
    out.append("- one thread everywhere (vasko has no threads; OpenCV also with its default); "
               "times are medians of several runs, in ms; the ratios and the growth also from the best run of each call")

    # The table, one column per thinning method.
    big = {f: f"{f}_{SIDE}" for f in FAMILIES}
    out.append(f"\n## Ratios of the goals, thinning ({SIDE.replace('x', ' × ')} unless said)\n")
    out.append("| work | goal | " + " | ".join(thinning) + " |")
    out.append("|---" * (2 + len(thinning)) + "|")
    # The ratios from the medians, then from each call's best run on both
    # sides: the peers run minutes after vasko, and on a shared machine the
    # load can change in between.
    timings = ((get, ""), (get_best, ", best runs"))
    for timing, suffix in timings:
        for family in FAMILIES:
            ref = timing("skimage", "skeletonize", big[family])
            out.append(f"| ÷ skimage skeletonize, {family}{suffix} | {skeletonize_goal(family) if not suffix else '–'} | "
                       + " | ".join(ratio(timing("vasko", m, big[family]), ref) for m in thinning) + " |")
    for family in ("blobs", "strokes"):
        ref = get("R", "floor_copy", big[family])
        out.append(f"| ÷ an R integer copy, {family} | ≤ 10 (k3m ≤ 30) | "
                   + " | ".join(ratio(get("vasko", m, big[family]), ref) for m in thinning) + " |")
    for family in FAMILIES:
        out.append(f"| growth {SIDE} → {LARGE}, {family} | {'≤ 5' if family == 'blobs' else '–'} | "
                   + " | ".join(growth(m, family, get) for m in thinning) + " |")
    out.append(f"| growth {SIDE} → {LARGE}, blobs, best runs | ≤ 5 | "
               + " | ".join(growth(m, "blobs", get_best) for m in thinning) + " |")

    out.append(f"\n## Ratios of the goals, distances and medial axis ({SIDE.replace('x', ' × ')})\n")
    out.append("| work | goal | " + " | ".join(FAMILIES) + " |")
    out.append("|---" * (2 + len(FAMILIES)) + "|")
    for timing, suffix in timings:
        for label, goal, task, tool in DISTANCE_GOALS:
            out.append(f"| {label}{suffix} | {goal if not suffix else '–'} | "
                       + " | ".join(ratio(timing("vasko", task, big[f]), timing(tool, task, big[f]))
                                    for f in FAMILIES)
                       + " |")
    for task in DISTANCE + ["medial_axis"]:
        out.append(f"| growth {SIDE} → {LARGE}, {task} | blobs ≤ 5 | "
                   + " | ".join(growth(task, f, get) for f in FAMILIES) + " |")
    for task in DISTANCE + ["medial_axis"]:
        out.append(f"| growth {SIDE} → {LARGE}, {task}, best runs | blobs ≤ 5 | "
                   + " | ".join(growth(task, f, get_best) for f in FAMILIES) + " |")

    if paired_path:
        out += paired_section(paired_path, thinning)

    # Where a thinning call's time goes.
    out.append(f"\n## Thinning time split, {SIDE.replace('x', ' × ')} (ms: set-up and result with "
               "max_iter = 0 / first iteration / the rest)\n")
    out.append("| image | " + " | ".join(thinning) + " |")
    out.append("|---" * (1 + len(thinning)) + "|")
    for family in FAMILIES:
        img = big[family]
        cells = []
        for m in thinning:
            zero, one, full = get("vasko", f"{m}|0", img), get("vasko", f"{m}|1", img), get("vasko", m, img)
            if None in (zero, one, full):
                cells.append("–")
            else:
                cells.append(f"{fmt(zero)} / {fmt(max(one - zero, 0))} / {fmt(max(full - one, 0))}")
        out.append(f"| {img} | " + " | ".join(cells) + " |")

    # Memory.
    tasks = thinning + DISTANCE + ["medial_axis"]
    out.append("\n## Peak memory growth during one call (MB, and ÷ the result's own size; goal ≤ 2)\n")
    out.append("| image | result MB (int / double) | " + " | ".join(tasks) + " |")
    out.append("|---" * (2 + len(tasks)) + "|")
    for img in images:
        w, h = img.split("_")[1].split("x")
        pixels = int(w) * int(h)
        result_mb = {t: pixels * (12 if t == "medial_axis" else 8 if t in DISTANCE else 4) / 2 ** 20
                     for t in tasks}
        cells = []
        for t in tasks:
            p = peak.get(("vasko", t, img))
            cells.append("–" if p is None else f"{p:.0f} ({p / result_mb[t]:.2f})")
        out.append(f"| {img} | {pixels * 4 / 2 ** 20:.0f} / {pixels * 8 / 2 ** 20:.0f} | " + " | ".join(cells) + " |")

    # All times.
    out.append("\n## Thinning (ms; in brackets ÷ skimage skeletonize and ÷ an R integer copy)\n")
    out.append("| image | R copy | skimage skeletonize | " + " | ".join(thinning) + " |")
    out.append("|---" * (3 + len(thinning)) + "|")
    for img in images:
        sk, copy = get("skimage", "skeletonize", img), get("R", "floor_copy", img)
        cells = []
        for m in thinning:
            t = get("vasko", m, img)
            cells.append(vasko_cell(m, img) if t is None else f"{fmt(t)} ({ratio(t, sk)}; {ratio(t, copy)})")
        out.append(f"| {img} | {fmt(copy)} | {fmt(sk)} | " + " | ".join(cells) + " |")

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
            out.append(f"| {img} | {task} | {vasko_cell(task, img)} | "
                       f"{fmt(o1)} | {fmt(od)} | {fmt(sp)} | {ratio(v, o1)} | {ratio(v, sp)} |")
        v, sk = get("vasko", "medial_axis", img), get("skimage", "medial_axis", img)
        out.append(f"| {img} | medial_axis | {vasko_cell('medial_axis', img)} | "
                   f"– | – | skimage {fmt(sk)} | – | {ratio(v, sk)} |")

    with open(out_path, "w") as fh:
        fh.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
