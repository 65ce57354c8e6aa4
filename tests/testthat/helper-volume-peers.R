# scipy and scikit-image on the same volumes, for the volume tests: one
# Python process per call, the volume and the result passed as little-endian
# files in R's (Fortran) order. Skips when /usr/bin/python3 has no scipy.
skip_without_scipy <- function() {
  skip_on_cran()
  python <- "/usr/bin/python3"
  skip_if_not(file.exists(python), "no /usr/bin/python3")
  found <- suppressWarnings(system2(python, c("-c", shQuote("import scipy.ndimage, skimage.morphology")),
                                    stdout = FALSE, stderr = FALSE))
  skip_if(found != 0, "scipy or scikit-image is not installed")
}

# One Python process computes every result asked for on one volume:
# `jobs` are "op:arg" strings, their results are written to out.0, out.1, ...
peer_script <- c(
  "import sys, numpy as np, scipy.ndimage as ndi",
  "src, dims, out = sys.argv[1:4]",
  "v = np.fromfile(src, dtype='<i4').reshape([int(x) for x in dims.split(',')], order='F')",
  "for k, job in enumerate(sys.argv[4:]):",
  "    op, arg = job.split(':')",
  "    if op == 'edt':",
  "        r = ndi.distance_transform_edt(v, sampling=[float(x) for x in arg.split(',')]).astype('<f8')",
  "    elif op == 'nearest':",
  "        i = ndi.distance_transform_edt(v, sampling=[float(x) for x in arg.split(',')],",
  "                                       return_distances=False, return_indices=True)",
  "        r = (i + 1).astype('<i4').transpose(1, 2, 3, 0)",
  "    elif op == 'cdt':",
  "        r = ndi.distance_transform_cdt(v, metric=arg).astype('<f8')",
  "    elif op == 'label':",
  "        r = ndi.label(v, ndi.generate_binary_structure(3, int(arg)))[0].astype('<i4')",
  "    elif op == 'fill':",
  "        r = ndi.binary_fill_holes(v, ndi.generate_binary_structure(3, int(arg))).astype('<i4')",
  "    elif op == 'small':",
  "        from skimage.morphology import remove_small_objects",
  "        size, conn = arg.split(',')",
  "        r = remove_small_objects(v != 0, int(size), connectivity=int(conn)).astype('<i4')",
  "    r.ravel(order='F').tofile(out + '.' + str(k))"
)

# The results of scipy's (or skimage's) operations on an integer volume, in
# the order of `jobs`: a list of c(op, arg) pairs, arg a number or numbers.
# "nearest" gives the 1-based (row, col, slice) of each voxel's nearest
# background voxel as a matrix of three columns.
peer_volumes <- function(volume, jobs) {
  dir <- tempfile("peer")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  script <- file.path(dir, "peer.py")
  writeLines(peer_script, script)
  input <- file.path(dir, "in.bin")
  output <- file.path(dir, "out")
  writeBin(as.integer(volume), input, size = 4, endian = "little")
  specs <- vapply(jobs, function(job) {
    paste0(job[[1]], ":", paste(vapply(job[-1], format, "", digits = 17), collapse = ","))
  }, "")
  status <- system2("/usr/bin/python3", c(shQuote(script), shQuote(input), paste(dim(volume), collapse = ","),
                                          shQuote(output), shQuote(specs)))
  stopifnot(status == 0L)
  results <- lapply(seq_along(jobs), function(k) {
    double <- jobs[[k]][[1]] %in% c("edt", "cdt")
    file <- paste0(output, ".", k - 1L)
    if (jobs[[k]][[1]] == "nearest") {
      return(matrix(readBin(file, "integer", 3 * length(volume), size = 4, endian = "little"), ncol = 3))
    }
    array(readBin(file, if (double) "double" else "integer", length(volume),
                  size = if (double) 8 else 4, endian = "little"), dim(volume))
  })
  stats::setNames(results, names(jobs))
}

# One operation's result.
peer_volume <- function(op, volume, arg) peer_volumes(volume, list(c(list(op), as.list(arg))))[[1]]

# Whether two labellings are the same partition: the same zeros and a
# one-to-one map between their numbers.
same_partition <- function(a, b) {
  a <- as.vector(a)
  b <- as.vector(b)
  if (!identical(a == 0L, b == 0L)) return(FALSE)
  pairs <- unique(data.frame(a = a[a != 0L], b = b[b != 0L]))
  !anyDuplicated(pairs$a) && !anyDuplicated(pairs$b)
}

# A seeded random 0/1 integer volume with about `share` of foreground.
random_voxels <- function(d, share) {
  array(as.integer(stats::runif(prod(d)) < share), d)
}

# Random balls of foreground, closer to real shapes than noise: holes,
# cavities and objects of many sizes.
blob_voxels <- function(d, count, radius) {
  grid <- as.matrix(expand.grid(lapply(d, seq_len)))
  inside <- logical(nrow(grid))
  for (k in seq_len(count)) {
    centre <- vapply(d, function(n) stats::runif(1, 1, n), 0)
    r <- stats::runif(1, radius / 2, radius)
    inside <- inside | rowSums(sweep(grid, 2, centre)^2) <= r^2
  }
  array(as.integer(inside), d)
}
