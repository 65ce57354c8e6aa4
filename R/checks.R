# Argument checks shared by the exported functions. Messages name the
# argument as the user wrote it.

check_image <- function(image, arg = "image") {
  ok <- is.matrix(image) && (is.numeric(image) || is.logical(image))
  if (!ok) {
    stop(sprintf("`%s` must be a numeric or logical matrix.", arg), call. = FALSE)
  }
  invisible(image)
}

# The iteration limit as the compiled routines take it: a whole number,
# with Inf meaning "until nothing changes".
as_iteration_limit <- function(max_iter, arg = "max_iter") {
  ok <- is.numeric(max_iter) && length(max_iter) == 1L && !is.na(max_iter) &&
    max_iter >= 0 && (is.infinite(max_iter) || max_iter == trunc(max_iter))
  if (!ok) {
    stop(sprintf("`%s` must be a single non-negative whole number or `Inf`.", arg),
         call. = FALSE)
  }
  if (max_iter >= .Machine$integer.max) .Machine$integer.max else as.integer(max_iter)
}

# Row and column names of the input carried over to a result of its shape.
with_dimnames_of <- function(result, image) {
  if (!is.null(dimnames(image))) dimnames(result) <- dimnames(image)
  result
}
