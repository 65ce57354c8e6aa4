# What the bench scripts share: reading a benchmark image, and vasko's
# routines through the exported functions, as users call them (the thinning
# methods come from the package's own list).
read_image <- function(row) {
  values <- readBin(row$file, "integer", n = row$nrow * row$ncol, size = 4, endian = "little")
  dim(values) <- c(row$nrow, row$ncol)
  values
}

thinning_routine <- function(method, max_iter = Inf) {
  force(method)
  function(img) thin(img, method = method, max_iter = max_iter)
}

vasko_routines <- function() {
  methods <- thinning_methods()
  c(
    stats::setNames(lapply(methods, thinning_routine), methods),
    list(
      dt_euclidean = function(img) distance_transform(img, "euclidean"),
      dt_cityblock = function(img) distance_transform(img, "cityblock"),
      dt_chessboard = function(img) distance_transform(img, "chessboard"),
      medial_axis = function(img) medial_axis(img)
    )
  )
}
