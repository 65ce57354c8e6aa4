# Median of several runs: at least three when the routine is quick, fewer
# once the runs add up to more than the budget. `first` is the time of a run
# already made. Quick routines are repeated inside each sample so that the
# clock's millisecond resolution does not dominate.
median_runtime <- function(f, first, max_runs = 5, budget = 3) {
  reps <- if (first < 0.05) min(200, ceiling(0.05 / max(first, 1e-4))) else 1
  sample_once <- function() system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps
  times <- if (reps == 1) first else sample_once()
  while (length(times) < max_runs && (length(times) < 3 || sum(times) * reps < budget) &&
         sum(times) * reps < 4 * budget) {
    times <- c(times, sample_once())
  }
  list(median = stats::median(times), runs = length(times))
}
