"""Volumes for bench/volume_thickness.R: those of bench/volume_edt.py (its helpers make them).

Usage: /usr/bin/python3 bench/volume_thickness.py OUT_DIR [SIZES]  (SIZES e.g. 256,512)

Writes OUT_DIR/<shape>_<n>.u8 (raw uint8, R's order: rows fastest) when missing.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_edt import bench_arguments, bench_volume  # noqa: E402


def main():
    out_dir, sizes = bench_arguments(sys.argv)
    for n in sizes:
        for shape in ("blobs", "tubes"):
            bench_volume(shape, n, out_dir)


if __name__ == "__main__":
    main()
