"""The timing the peer scripts share: one call untimed, then `runs` timed
calls; the median and the best in milliseconds."""
import time

import numpy as np


def timed(f, runs=7):
    f()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return 1000 * float(np.median(times)), 1000 * min(times)
