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
#'   the thinning alone, by [proc.time()]; no garbage collection is forced
#'   before it, as [system.time()] would). Its attribute `"input"` holds the input's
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
  known <- thinning_methods()
  if (missing(methods)) methods <- known
  if (!is.character(methods) || length(methods) == 0L || !all(methods %in% known)) {
    vasko_abort(sprintf("`methods` must be a character vector of thinning methods: %s.",
                        paste(sprintf("\"%s\"", known), collapse = ", ")), "choice")
  }
  # One read of each image gives its pixels, thinness, pieces and holes.
  measured <- skeleton_thinness_cpp(image)
  input <- c(pixels = as_count(measured[["pixels"]]), pieces = as_count(measured[["pieces"]]),
             holes = as_count(measured[["holes"]]))
  n <- length(methods)
  pixels <- vector("list", n)
  removable <- pieces <- holes <- integer(n)
  one_pixel_wide <- logical(n)
  seconds <- double(n)
  for (i in seq_len(n)) {
    # proc.time(), not system.time(): the latter's full garbage collection
    # before each run would cost far more than thinning a small image.
    start <- proc.time()[["elapsed"]]
    skeleton <- thin(image, methods[[i]], max_iter)
    seconds[[i]] <- proc.time()[["elapsed"]] - start
    thinness <- skeleton_thinness_cpp(skeleton)
    pixels[[i]] <- as_count(thinness[["pixels"]])
    removable[[i]] <- as_count(thinness[["removable"]])
    one_pixel_wide[[i]] <- thinness[["full_block"]] == 0
    pieces[[i]] <- as_count(thinness[["pieces"]])
    holes[[i]] <- as_count(thinness[["holes"]])
    # A skeleton of a large image is as large as the image: drop it before
    # the next is made.
    rm(skeleton)
  }
  result <- data.frame(method = methods, pixels = unlist(pixels), one_pixel_wide = one_pixel_wide,
                       removable = removable, pieces = pieces, holes = holes,
                       pieces_kept = pieces == input[["pieces"]],
                       holes_kept = holes == input[["holes"]],
                       seconds = seconds, stringsAsFactors = FALSE)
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
#' In a volume (see [as_volume()]) `count_pieces()` counts the 26-connected
#' groups of foreground voxels and `count_holes()` the cavities: the
#' 6-connected groups of background voxels that reach none of its faces.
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
  if (three_dimensional(image)) {
    image <- volume_voxels(image)
    check_labelling_size(image)
    if (length(image) == 0L) return(0L)
    return(max(label_components_3d_cpp(image, 26L, 0L)))
  }
  image <- check_image(image)
  check_labelling_size(image)
  if (length(image) == 0L) return(0L)
  max(label_components_cpp(image, 8L, 0L))
}

#' @rdname count_pieces
#' @export
count_holes <- function(image) {
  if (three_dimensional(image)) return(count_cavities(volume_voxels(image)))
  image <- check_image(image)
  check_labelling_size(image)
  if (length(image) == 0L) return(0L)
  groups <- label_components_cpp(image, 4L, 1L)
  n <- nrow(groups); m <- ncol(groups)
  on_border <- unique(c(groups[c(1L, n), ], groups[, c(1L, m)]))
  max(groups) - sum(on_border != 0L)
}

# The cavities of a volume: 6-connected background components (those of
# 26-connected objects) that reach none of its six faces.
count_cavities <- function(image) {
  check_labelling_size(image)
  if (length(image) == 0L) return(0L)
  groups <- label_components_3d_cpp(image, 6L, 1L)
  d <- dim(groups)
  on_border <- unique(c(groups[c(1L, d[[1]]), , ], groups[, c(1L, d[[2]]), ],
                        groups[, , c(1L, d[[3]])]))
  max(groups) - sum(on_border != 0L)
}

# Pixels with at least two of eight neighbours whose 8-connectivity number
# (Yokoi) is 1: deleting one alone keeps every piece and hole.
count_removable <- function(image) {
  as_count(skeleton_thinness_cpp(image)[["removable"]])
}

# A count as an integer while it fits in one, as sum() gives it.
as_count <- function(x) if (x <= .Machine$integer.max) as.integer(x) else x

# Whether some 2 x 2 block is all foreground.
has_full_block <- function(image) {
  skeleton_thinness_cpp(image)[["full_block"]] == 1
}
