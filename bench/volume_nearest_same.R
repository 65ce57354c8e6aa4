# Whether the feature transform of volumes by search gives the envelope
# path's voxels (the routine as it was) on the bench volumes, and whether
# the distances measured from them equal the EDT bit for bit.
#
# Usage: Rscript bench/volume_nearest_same.R DIR LIB [SIZES]   (SIZES e.g. 256)
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
.libPaths(c(args[2], .libPaths()))
sizes <- if (length(args) >= 3) as.integer(strsplit(args[3], ",")[[1]]) else 256L
spacings <- list("1,1,1" = c(1, 1, 1), "4,1,1" = c(4, 1, 1))
for (n in sizes) {
  for (shape in c("blobs", "tubes")) {
    v <- array(as.integer(readBin(file.path(dir, sprintf("%s_%d.u8", shape, n)), "raw", n^3)),
               c(n, n, n))
    for (name in names(spacings)) {
      s <- spacings[[name]]
      fast <- vasko:::nearest_background_3d_path_cpp(v, s, "search")
      same <- identical(fast, vasko:::nearest_background_3d_path_cpp(v, s, "envelope"))
      at <- arrayInd(seq_along(v), dim(v))
      from <- sqrt(((s[1] * (at[, 1] - as.vector(fast$row)))^2 +
                      (s[2] * (at[, 2] - as.vector(fast$col)))^2) +
                     (s[3] * (at[, 3] - as.vector(fast$slice)))^2)
      edt <- identical(from, as.vector(vasko:::euclidean_distance_3d_cpp(v, s)))
      cat(sprintf("%s %d^3 (%s): same voxels as the envelope path %s, distances = EDT %s\n",
                  shape, n, name, same, edt))
      rm(fast, at, from)
      invisible(gc())
    }
  }
}
