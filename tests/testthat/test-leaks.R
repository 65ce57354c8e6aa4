# Repeated calls leave memory use flat: R's heap (gc() figures) for R
# objects that a routine forgets to release, and the process's resident
# size for memory of its own.

leak_routines <- list(
  zhang_suen = function(img, i, max_iter = 3L) vasko:::zhang_suen_cpp(img, max_iter),
  guo_hall = function(img, i, max_iter = 3L) vasko:::guo_hall_cpp(img, max_iter),
  hilditch = function(img, i, max_iter = 3L) vasko:::hilditch_cpp(img, max_iter),
  k3m = function(img, i, max_iter = 3L) vasko:::k3m_cpp(img, max_iter),
  lee = function(img, i, max_iter = 3L) vasko:::lee_cpp(img, max_iter),
  holt = function(img, i, max_iter = 3L) vasko:::holt_cpp(img, max_iter),
  opta = function(img, i, max_iter = 3L) vasko:::opta_cpp(img, max_iter),
  distance_transform = function(img, i, ...) vasko:::distance_transform_cpp(img, i %% 3L),
  medial_axis = function(img, i, ...) vasko:::medial_axis_cpp(img),
  euclidean_distance = function(img, i, ...) vasko:::euclidean_distance_cpp(img, c(1, 0.5 + i %% 3)),
  medial_axis_with_spacing = function(img, i, ...) vasko:::medial_axis_with_spacing_cpp(img, c(2, 1)),
  nearest_background = function(img, i, ...) vasko:::nearest_background_cpp(img, c(1, 1 + i %% 2)),
  local_thickness = function(img, i, ...) vasko:::local_thickness_cpp(img, c(1, 1 + i %% 2)),
  skeleton_classes = function(img, i, ...) vasko:::skeleton_classes_cpp(img),
  skeleton_graph = function(img, i, ...) {
    vasko:::skeleton_graph_cpp(img, matrix(i %% 7, nrow(img), ncol(img)))
  },
  prune_skeleton = function(img, i, max_iter = 3L) {
    vasko:::prune_skeleton_cpp(img, 4, max_iter, i %% 2L)
  }
)
# The analysis routines are meant for skeletons.
analysis_routines <- c("skeleton_classes", "skeleton_graph", "prune_skeleton")

# Bytes of R's heap in use after a full collection.
r_heap_bytes <- function() {
  used <- gc(full = TRUE)[, "used"]
  used[["Ncells"]] * 56 + used[["Vcells"]] * 8
}

resident_bytes <- function() {
  status <- tryCatch(readLines("/proc/self/status"), error = function(e) character(0),
                     warning = function(w) character(0))
  line <- grep("^VmRSS:", status, value = TRUE)
  if (length(line) != 1) return(NA_real_)
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", line)) * 1024
}

# Heap growth over `calls` calls, after warm-up calls that fill caches and
# symbols; errors count as calls too, so that unwinding is covered.
memory_growth <- function(routine, images, calls, ...) {
  for (i in seq_len(3)) for (img in images) routine(img, i, ...)
  heap <- r_heap_bytes()
  resident <- resident_bytes()
  for (i in seq_len(calls)) {
    routine(images[[(i - 1L) %% length(images) + 1L]], i, ...)
  }
  c(heap = r_heap_bytes() - heap, resident = resident_bytes() - resident)
}

test_that("routines called 10 000 times on small images leave R's heap flat", {
  skip_on_cran()
  set.seed(91)
  images <- lapply(1:10, function(i) random_image(sample(3:12, 1), sample(3:12, 1),
                                                  sample(c("noise", "blobs", "bars"), 1)))
  for (name in names(leak_routines)) {
    growth <- memory_growth(leak_routines[[name]], images, 10000L)
    # One forgotten object per call would be at least 10 000 cells.
    expect_lt(growth[["heap"]], 100e3, label = paste(name, "heap growth in bytes"))
  }
  # Failing calls unwind through the same handles.
  failing <- function(img, i, ...) {
    tryCatch(vasko:::zhang_suen_cpp(as.vector(img), 1L), error = function(e) NULL)
    tryCatch(vasko:::distance_transform_cpp(img, 7L), error = function(e) NULL)
    tryCatch(vasko:::medial_axis_cpp(list(img)), error = function(e) NULL)
    tryCatch(vasko:::skeleton_graph_cpp(img, "a"), error = function(e) NULL)
    tryCatch(vasko:::prune_skeleton_cpp(img, 1, 1L, NULL), error = function(e) NULL)
  }
  growth <- memory_growth(failing, images, 10000L)
  expect_lt(growth[["heap"]], 100e3, label = "heap growth over failing calls")
})

test_that("routines called 100 times on a 1024 x 1024 image leave memory flat", {
  skip_on_cran()
  set.seed(92)
  img <- random_image(1024, 1024, "blobs")
  skeleton <- vasko:::zhang_suen_cpp(img, .Machine$integer.max)
  # The sanitizer runtimes hold freed memory back on purpose.
  check_resident <- !nzchar(Sys.getenv("LD_PRELOAD")) && !is.na(resident_bytes())
  for (name in names(leak_routines)) {
    # One iteration allocates and releases all a call ever holds.
    image <- if (name %in% analysis_routines) skeleton else img
    growth <- memory_growth(leak_routines[[name]], list(image), 100L, max_iter = 1L)
    # A forgotten 1024 x 1024 matrix per call would be 400 MB or more.
    expect_lt(growth[["heap"]], 1e6, label = paste(name, "heap growth in bytes"))
    if (check_resident) {
      expect_lt(growth[["resident"]], 64e6, label = paste(name, "resident growth in bytes"))
    }
  }
})
