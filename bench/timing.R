# Median and best of several runs: at least three and up to nine (the 4096 x 4096
# calls swing most), fewer once the runs add up to more than the budget.
# `first` is the time of a run already made.
#
# Each sample starts after a full garbage collection and times one call with
# a microsecond clock. In a loop, R collects the results of earlier calls
# inside the next large allocation, at a cost set by the whole session's heap
# (about 60 ms for a full collection on the bench machine, 5-15 ms a call at
# 2048 x 2048 however little the call itself does; R's own integer(n) pays
# it too). That is the session's debt, not the routine's cost, and Python's
# peers, whose arrays are freed as soon as they are dropped, never pay it.
# Calls under a millisecond are repeated inside a sample: they allocate too
# little to trigger a collection.
median_runtime <- function(f, first, max_runs = 9, budget = 3) {
  reps <- if (first < 0.001) min(200, ceiling(0.01 / max(first, 1e-5))) else 1
  sample_once <- function() {
    invisible(gc())
    start <- Sys.time()
    for (i in seq_len(reps)) out <- f()
    elapsed <- as.numeric(difftime(Sys.time(), start, units = "secs")) / reps
    rm(out)
    elapsed
  }
  times <- sample_once()
  while (length(times) < max_runs && (length(times) < 3 || sum(times) * reps < budget) &&
         sum(times) * reps < 4 * budget) {
    times <- c(times, sample_once())
  }
  list(median = stats::median(times), best = min(times), runs = length(times))
}
