"""Times some peer calls on one benchmark image, for paired.R.

Usage: /usr/bin/python3 paired_peers.py IMAGE_FILE NROW NCOL TOOL:TASK ...

Prints "tool,task,ms" for each call asked for, with the inputs and the calls
of bench_peers.py. A call under a second is made once untimed, so that the
allocator is in the state a loop of such calls leaves it in, and then
timed three times (the median); a longer one is timed once.
"""
import os
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_peers  # noqa: E402


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def main():
    path, nrow, ncol = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    wanted = [tuple(arg.split(":", 1)) for arg in sys.argv[4:]]
    img32 = np.fromfile(path, dtype="<i4").reshape(ncol, nrow).T.copy()
    calls = {(tool, task): f for tool, task, f in bench_peers.peers(img32)}
    for tool, task in wanted:
        f = calls[(tool, task)]
        first = timed(f)
        seconds = first if first >= 1 else statistics.median(timed(f) for _ in range(3))
        print(f"{tool},{task},{1000 * seconds:.3f}", flush=True)


if __name__ == "__main__":
    main()
