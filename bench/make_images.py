"""Seeded benchmark images, written as raw little-endian int32 files.

Each image is stored column by column (as R stores a matrix), so R reads it
with one readBin() and Python with numpy.fromfile(...).reshape(ncol, nrow).T.
A manifest.tsv lists name, family, nrow, ncol and file.

Usage: python3 make_images.py OUT_DIR [--quick]
"""
import os
import sys

import numpy as np

FAMILIES = ("blobs", "strokes", "solid", "noise")
FULL_SIZES = ((512, 512), (1000, 3000), (2048, 2048), (4096, 4096))
QUICK_SIZES = ((512, 512),)


def blobs(rng, nrow, ncol):
    """Union of random filled disks and ellipses until about 40 % is set."""
    img = np.zeros((nrow, ncol), dtype=bool)
    target = 0.4 * nrow * ncol
    while img.sum() < target:
        ra = rng.uniform(5, 60)
        rb = ra if rng.random() < 0.5 else rng.uniform(5, 60)
        angle = rng.uniform(0, np.pi)
        cr, cc = rng.uniform(0, nrow), rng.uniform(0, ncol)
        reach = int(np.ceil(max(ra, rb))) + 1
        r0, r1 = max(int(cr) - reach, 0), min(int(cr) + reach + 1, nrow)
        c0, c1 = max(int(cc) - reach, 0), min(int(cc) + reach + 1, ncol)
        if r0 >= r1 or c0 >= c1:
            continue
        rr, cc_ = np.mgrid[r0:r1, c0:c1]
        dr, dc = rr - cr, cc_ - cc
        u = dr * np.cos(angle) + dc * np.sin(angle)
        v = -dr * np.sin(angle) + dc * np.cos(angle)
        img[r0:r1, c0:c1] |= (u / ra) ** 2 + (v / rb) ** 2 <= 1.0
    return img


def strokes(rng, nrow, ncol):
    """Thick random polylines, 3 to 15 px wide."""
    img = np.zeros((nrow, ncol), dtype=bool)
    # About 10 % foreground at every size: stroke length grows with the side.
    count = max(4, int(nrow * ncol / (60 * min(nrow, ncol))))
    for _ in range(count):
        width = rng.uniform(3, 15)
        points = [np.array([rng.uniform(0, nrow), rng.uniform(0, ncol)])]
        for _ in range(rng.integers(2, 6)):
            step = rng.normal(0, 0.15 * min(nrow, ncol), size=2)
            points.append(points[-1] + step)
        for a, b in zip(points[:-1], points[1:]):
            half = width / 2
            r0 = max(int(min(a[0], b[0]) - half) - 1, 0)
            r1 = min(int(max(a[0], b[0]) + half) + 2, nrow)
            c0 = max(int(min(a[1], b[1]) - half) - 1, 0)
            c1 = min(int(max(a[1], b[1]) + half) + 2, ncol)
            if r0 >= r1 or c0 >= c1:
                continue
            rr, cc = np.mgrid[r0:r1, c0:c1]
            d = b - a
            length2 = max(float(d @ d), 1e-12)
            t = np.clip(((rr - a[0]) * d[0] + (cc - a[1]) * d[1]) / length2, 0, 1)
            dist2 = (rr - a[0] - t * d[0]) ** 2 + (cc - a[1] - t * d[1]) ** 2
            img[r0:r1, c0:c1] |= dist2 <= half * half
    return img


def solid(rng, nrow, ncol):
    img = np.zeros((nrow, ncol), dtype=bool)
    img[10:nrow - 10, 10:ncol - 10] = True
    return img


def noise(rng, nrow, ncol):
    return rng.random((nrow, ncol)) < 0.5


def main():
    out = sys.argv[1]
    sizes = QUICK_SIZES if "--quick" in sys.argv else FULL_SIZES
    os.makedirs(out, exist_ok=True)
    rows = []
    for f_index, family in enumerate(FAMILIES):
        for nrow, ncol in sizes:
            rng = np.random.default_rng([20261220, f_index, nrow, ncol])
            img = globals()[family](rng, nrow, ncol)
            img[0, :] = img[-1, :] = False
            img[:, 0] = img[:, -1] = False
            name = f"{family}_{nrow}x{ncol}"
            path = os.path.join(out, name + ".i32")
            np.asfortranarray(img.astype("<i4")).T.tofile(path)
            rows.append(f"{name}\t{family}\t{nrow}\t{ncol}\t{path}\t{img.mean():.3f}")
    with open(os.path.join(out, "manifest.tsv"), "w") as fh:
        fh.write("name\tfamily\tnrow\tncol\tfile\tforeground\n")
        fh.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
