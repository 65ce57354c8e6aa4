#' Compare thinning methods on one image
#'
#' Thins `image` with each method and measures what usually decides between
#' them: how many pixels are left, whether the skeleton is one pixel wide,
#' whether it keeps the shape's connected pieces and holes, and how long it
#' took.
#'
#' A skeleton counts as one pixel wide when no 2 x 2 block of it is all
#' foreground. A stricter measure is the number of removable pixels: pixels
#' with two or more neighbours whose deletion would change neither the
#' pieces nor the holes (Yokoi's connectivity number is 1), such as the
#' inner corner of a staircase. A skeleton that is thin in the strict sense
#' has few, found only where branches meet. Pieces are 8-connected groups of foreground pixels; holes are
#' 4-connected groups of background pixels that do not touch the image's
#' border. A method keeps the topology when both counts are those of the
#' input.
#'
#' @inheritParams thin
#' @param methods The methods to compare, by default all of
#'   [thinning_methods()].
#' @return A data frame with one row per method and the columns `method`,
#'   `pixels` (foreground pixels left), `one_pixel_wide`, `removable`,
#'   `pieces`, `holes`, `pieces_kept`, `holes_kept` and `seconds` (elapsed time of
#'   the thinning alone). Its attribute `"input"` holds the input's
#'   `pixels`, `pieces` and `holes`.
#' @references
#' Yokoi, S., Toriwaki, J. and Fukumura, T. (1975). An analysis of
#' topological properties of digitized binary pictures using local
#' features. *Computer Graphics and Image Processing*, 4(1), 63–73.
#' \doi{10.1016/0146-664X(75)90022-7}
#' @seealso [thin()], [count_pieces()].
#' @export
#' @examples
#' compare_methods(holes, c("zhang_suen", "guo_hall"))
compare_methods <- function(image, methods = thinning_methods(), max_iter = Inf) {
  image <- check_image(image)
  if (!is.character(methods) || length(methods) == 0L ||
      !all(methods %in% thinning_methods())) {
    vasko_abort(sprintf("`methods` must be a character vector of thinning methods: %s.",
                        paste(sprintf("\"%s\"", thinning_methods()), collapse = ", ")), "choice")
  }
  foreground <- is.na(image) | image != 0
  input <- c(pixels = sum(foreground), pieces = count_pieces(image),
             holes = count_holes(image))
  rows <- lapply(methods, function(method) {
    seconds <- system.time(skeleton <- thin(image, method, max_iter))[["elapsed"]]
    pieces <- count_pieces(skeleton)
    holes <- count_holes(skeleton)
    data.frame(method = method, pixels = sum(is.na(skeleton) | skeleton != 0),
               one_pixel_wide = !has_full_block(skeleton),
               removable = count_removable(skeleton),
               pieces = pieces, holes = holes,
               pieces_kept = pieces == input[["pieces"]],
               holes_kept = holes == input[["holes"]],
               seconds = seconds, stringsAsFactors = FALSE)
  })
  result <- do.call(rbind, rows)
  attr(result, "input") <- input
  result
}

#' Count the connected pieces and holes of a binary image
#'
#' `count_pieces()` counts the 8-connected groups of foreground pixels (a
#' diagonal step joins two pixels); `count_holes()` counts the 4-connected
#' groups of background pixels that do not touch the image's border. These
#' are the usual pair of connectivities for digital topology, under which
#' thinning is meant to keep both counts.
#'
#' @inheritParams thin
#' @return A single integer.
#' @seealso [compare_methods()]; [label_components()] numbers the pieces,
#'   [fill_holes()] fills the holes.
#' @export
#' @examples
#' ring <- matrix(1L, 5, 5)
#' ring[3, 3] <- 0L
#' count_pieces(ring)
#' count_holes(ring)
#' count_pieces(diag(3))  # one piece: diagonal neighbours touch
count_pieces <- function(image) {
  image <- check_image(image)
  check_labelling_size(image)
  if (length(image) == 0L) return(0L)
  max(label_components_cpp(image, 8L, 0L))
}

#' @rdname count_pieces
#' @export
count_holes <- function(image) {
  image <- check_image(image)
  check_labelling_size(image)
  if (length(image) == 0L) return(0L)
  groups <- label_components_cpp(image, 4L, 1L)
  n <- nrow(groups); m <- ncol(groups)
  on_border <- unique(c(groups[c(1L, n), ], groups[, c(1L, m)]))
  max(groups) - sum(on_border != 0L)
}

# Pixels with at least two of eight neighbours whose 8-connectivity number
# (Yokoi) is 1: deleting one alone keeps every piece and hole. With the
# neighbours x1 ... x8 counter-clockwise from east and y = 1 - x, the
# number is the sum over k = 1, 3, 5, 7 of y[k] - y[k] y[k+1] y[k+2].
count_removable <- function(image) {
  on <- is.na(image) | image != 0
  if (!any(on)) return(0L)
  n <- nrow(on); m <- ncol(on)
  padded <- matrix(FALSE, n + 2L, m + 2L)
  padded[2:(n + 1L), 2:(m + 1L)] <- on
  neighbour <- function(dr, dc) padded[(2:(n + 1L)) + dr, (2:(m + 1L)) + dc]
  # East, north-east, north, north-west, west, south-west, south, south-east.
  offsets <- list(c(0, 1), c(-1, 1), c(-1, 0), c(-1, -1), c(0, -1), c(1, -1), c(1, 0), c(1, 1))
  x <- lapply(offsets, function(o) neighbour(o[[1]], o[[2]]))
  y <- lapply(x, `!`)
  connectivity <- 0L
  for (k in c(1L, 3L, 5L, 7L)) {
    connectivity <- connectivity + (y[[k]] & !(y[[k %% 8L + 1L]] & y[[(k + 1L) %% 8L + 1L]]))
  }
  neighbours <- Reduce(`+`, x)
  sum(on & connectivity == 1L & neighbours >= 2L)
}

# Whether some 2 x 2 block is all foreground.
has_full_block <- function(image) {
  if (nrow(image) < 2L || ncol(image) < 2L) return(FALSE)
  on <- is.na(image) | image != 0
  n <- nrow(on); m <- ncol(on)
  any(on[-n, -m] & on[-1, -m] & on[-n, -1] & on[-1, -1])
}
