# Timing of the Guo-Hall, Hilditch and K3M thinning routines, and a check of
# Guo-Hall against scikit-image's thin() (the same algorithm) where Debian's
# python3-skimage is installed. Run by hand from the repository root after
# installing the package:
#   Rscript bench/thin_guo_hall_hilditch_k3m.R
library(vasko)

# Filled discs on a background margin: thick shapes that take many iterations.
discs <- function(n, count, seed) {
  set.seed(seed)
  img <- matrix(0L, n, n)
  for (i in seq_len(count)) {
    cr <- runif(1, 0.1, 0.9) * n; cc <- runif(1, 0.1, 0.9) * n; rad <- runif(1, 0.03, 0.12) * n
    img[outer(seq_len(n), seq_len(n), function(r, c) (r - cr)^2 + (c - cc)^2 <= rad^2)] <- 1L
  }
  img[c(1, n), ] <- 0L
  img[, c(1, n)] <- 0L
  img
}

for (n in c(256, 1024)) {
  img <- discs(n, 12, seed = n)
  for (method in c("zhang_suen", "guo_hall", "hilditch", "k3m")) {
    seconds <- system.time(out <- thin(img, method))[["elapsed"]]
    cat(sprintf("%4d x %-4d %-10s %7.3f s  %6d of %7d pixels left\n",
                n, n, method, seconds, sum(out), sum(img)))
  }
}

python <- "/usr/bin/python3"
has_skimage <- file.exists(python) &&
  system2(python, c("-c", shQuote("import skimage")), stdout = FALSE, stderr = FALSE) == 0
if (has_skimage) {
  dir <- tempfile("thin-peer-")
  dir.create(dir)
  img <- discs(512, 20, seed = 1)
  write.table(img, file.path(dir, "in.txt"), row.names = FALSE, col.names = FALSE)
  seconds <- system.time(ours <- thin(img, "guo_hall"))[["elapsed"]]
  script <- sprintf(paste(
    "import numpy as np, time",
    "from skimage.morphology import thin",
    "a = np.loadtxt('%s').astype(bool)",
    "t = time.perf_counter(); s = thin(a); t = time.perf_counter() - t",
    "np.savetxt('%s', s.astype(int), fmt='%%d')",
    "print(t)", sep = "\n"), file.path(dir, "in.txt"), file.path(dir, "out.txt"))
  writeLines(script, file.path(dir, "peer.py"))
  peer_seconds <- as.numeric(system2(python, file.path(dir, "peer.py"), stdout = TRUE))
  peer <- unname(as.matrix(read.table(file.path(dir, "out.txt"))))
  cat(sprintf("guo_hall 512 x 512: %.3f s; scikit-image thin(): %.3f s; identical: %s\n",
              seconds, peer_seconds, identical(peer, unname(ours) * 1L)))
}
