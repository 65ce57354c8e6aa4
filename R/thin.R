#' Thin a binary image to its skeleton
#'
#' `thin()` reduces the foreground of a binary image to a skeleton about one
#' pixel wide with one of seven published thinning algorithms, and a volume
#' to a skeleton one voxel thin with a three-dimensional one. All of them
#' peel the shape from its border, iteration after iteration, keeping pixels
#' whose removal would break the shape apart or shorten a line end; they
#' differ in which pixels they dare to remove in which order, and so in the
#' exact skeleton they leave.
#'
#' @section Methods:
#' * `"zhang_suen"` (the default for an image): two sub-iterations per iteration, each a
#'   parallel scan; the first erodes the south-east side, the second the
#'   north-west side. Fast and widely known; diagonal lines may keep
#'   two-pixel-thick steps. Other toolkits' skeletons under this name are
#'   not always the same pixels: scikit-image's `skeletonize()` differs
#'   from this one by 86 to 6 177 pixels per test image.
#' * `"guo_hall"`: two parallel sub-iterations with a connectivity count, a
#'   neighbour-pair count and a side test (the first peels the north and
#'   east sides, the second the south and west). Gives thinner, more
#'   symmetric skeletons than Zhang–Suen. Every non-zero neighbour counts as
#'   foreground. Its skeletons equal those of scikit-image's `thin()`.
#' * `"hilditch"`: one parallel scan per iteration, with no sub-iterations; a
#'   pixel is also kept when removing it would break the line as seen from
#'   its north or east neighbour, whose crossing numbers it consults. Like
#'   Zhang–Suen it adds up the neighbour values as they are and counts only
#'   exact 0-to-1 steps round a pixel.
#' * `"k3m"`: each iteration marks the border, then five deletion phases
#'   remove marked pixels whose neighbourhood matches a growing set of
#'   patterns, with deletions visible at once within a scan; a final phase
#'   then trims the skeleton to one pixel width. Every decision is a lookup
#'   of the 8-bit neighbourhood code.
#' * `"lee"`: directional border peeling, four passes per iteration (north,
#'   east, south, west). A pass removes, all at once, the pixels with
#'   background on its side that have two to six foreground neighbours and
#'   exactly one background-to-foreground crossing around them; each pass
#'   sees the deletions of the passes before it. The skeleton may lean by a
#'   pixel towards the side peeled last, and diagonal strokes are shortened
#'   from their ends. This is a two-dimensional directional scheme: it is
#'   not the 1994 Lee, Kashyap and Chu algorithm for 3-D images that
#'   scikit-image's `skeletonize(method = "lee")` implements, and its
#'   skeletons differ from that one's.
#' * `"holt"` (Holt, Stewart, Clint and Perrott, 1987): one parallel scan
#'   per iteration and no sub-iterations. An edge pixel survives when its
#'   east, south or south-east neighbours are edge pixels that would go with
#'   it, so that a two-pixel-thick stroke keeps one of its sides and a
#'   2 x 2 square its north-west pixel. No staircase removal follows.
#' * `"opta"`: directional passes (west, east, north, south) with a local
#'   edge test on the 3 x 3 neighbourhood. In a 0/1 image a pass removes
#'   the pixels whose neighbour on its side is background and whose other
#'   three direct neighbours are foreground, so corners are never removed:
#'   a square thins to its two diagonals and diagonal strokes stay thick.
#'   Every test stays within the 3 x 3 neighbourhood: there are none of the
#'   restoring templates reaching beyond it that the better-known one-pass
#'   algorithm of the same name uses.
#'
#' * `"lee_kashyap_chu"` (Lee, Kashyap and Chu, 1994; the default, and the
#'   only method, for a volume): 3-D medial-axis thinning of 26-connected
#'   objects on a 6-connected background. Each iteration peels the six
#'   border directions in turn (columns -, columns +, slices +, slices -,
#'   rows +, rows -): a voxel whose neighbour on that side is background is
#'   a candidate when it is not an end point (one foreground neighbour), its
#'   deletion keeps the Euler characteristic, and it is simple (its
#'   foreground neighbours form one piece); the candidates are then
#'   re-checked one by one, in the order of their rows, columns and slices
#'   (slices fastest), and deleted at once when still simple. Objects, their
#'   tunnels and cavities are kept. On every object it keeps, the skeleton
#'   equals that of scikit-image's `skeletonize_3d()` voxel for voxel (the
#'   volume's first dimension as its first axis), and so the skeleton of
#'   Fiji's Skeletonize3D. One departure: the published re-check deletes a
#'   voxel that has no foreground neighbour left, so small or even-sided
#'   objects (a 2 x 2 x 2 box, 4 x 4 and 8 x 4 bars, cubes with an even
#'   side) vanish whole; here such a voxel is kept, and every object keeps
#'   at least one voxel. A matrix, and a volume of one slice, is thinned as
#'   a plane, in four directions (rows -, rows +, columns +, columns -), as
#'   scikit-image thins a two-dimensional image. This is not the 2-D
#'   `"lee"`, and the seven 2-D methods do not take volumes.
#'
#' @section Borders:
#' With `border = "background"` (the default) the image is taken to lie on
#' an endless background: it is padded with one row or column of 0 on every
#' side, thinned and cropped back, so that a shape cut by the image's edge
#' (a root leaving the field of view, a letter touching the page's margin)
#' is thinned right up to the edge, like any other shape.
#'
#' With `border = "keep"` the algorithms run on the image as it is. They
#' never change the outermost rows and columns (they only read them as
#' neighbours), so a shape touching the edge keeps a thick frame along it,
#' often with a comb of short spurs hanging from it. This is the literal
#' behaviour of the published algorithms on a finite image. On an image
#' whose outermost rows and columns are all background the two give the
#' same skeleton. For a volume the same holds of its outermost voxels
#' (the first and last rows, columns and slices; for one slice its first and
#' last rows and columns).
#'
#' @section Pixels:
#' Pixels holding 1 are foreground and may be deleted; deleting writes 0.
#' The image must be binary (see [binary_images]): a 0/1 or logical
#' matrix, or a 0/255 mask. With `.raw = TRUE` any numeric matrix goes to
#' the compiled routine as it is, converted to integer by R's coercion
#' (doubles are truncated): then a non-zero value other than 1 (2, -1,
#' `NA`) is never deleted, and how it counts as a neighbour depends on the
#' method. `"k3m"` builds its 8-bit neighbourhood code from which
#' neighbours are not 0, so such a value counts as foreground, exactly like
#' a 1 that is never removed. A volume must be binary: integer, logical
#' and raw volumes of 0 and 1 are read as they are, a 0/255 volume is taken
#' as a mask, and `.raw` does not apply.
#'
#' @section Iterations:
#' `max_iter` bounds the number of iterations that delete something; an
#' iteration that deletes nothing ends the loop. With the default `Inf` the
#' algorithm runs until the skeleton no longer changes. `max_iter = 0`
#' returns the image unchanged. For `"k3m"` the final one-pixel-width phase
#' runs after the iterations with a budget of its own: at most `max_iter`
#' passes, each over the whole image. For `"lee_kashyap_chu"` an iteration
#' is one round of its six (for a plane four) border directions.
#'
#' @param image A binary image: a logical matrix, or a numeric matrix of 0
#'   (background) and 1 (foreground); see [binary_images].
#' @param method The thinning algorithm; see Methods. By default
#'   `"zhang_suen"` for an image and `"lee_kashyap_chu"` for a volume (a
#'   binary volume, see [as_volume()], in place of `image`).
#' @param max_iter The largest number of iterations that may delete pixels:
#'   a single non-negative whole number, or `Inf` (the default) to run until
#'   nothing changes.
#' @param border `"background"` (the default) to thin shapes right up to
#'   the image's edge, as if the image were surrounded by background;
#'   `"keep"` to leave the outermost rows and columns as they are, as the
#'   algorithms do on their own. See Borders.
#' @param .raw If `TRUE`, `image` is passed to the compiled routine without
#'   the check that it is binary; see Pixels. With `border = "keep"` the
#'   result is then the routine's own, with all the attributes of `image`.
#' @return An integer 0/1 matrix of the shape and with the dimnames of
#'   `image`, in which deleted pixels are 0. For a volume, a 0/1 volume
#'   (class `"vasko_volume"`) with its dim, dimnames and spacing: raw (one
#'   byte a voxel) for a raw volume, integer otherwise. The input is not
#'   modified.
#' @references
#' Zhang, T. Y. and Suen, C. Y. (1984). A fast parallel algorithm for
#' thinning digital patterns. *Communications of the ACM*, 27(3), 236–239.
#' \doi{10.1145/357994.358023}
#'
#' Guo, Z. and Hall, R. W. (1989). Parallel thinning with two-subiteration
#' algorithms. *Communications of the ACM*, 32(3), 359–373.
#' \doi{10.1145/62065.62074}
#'
#' Hilditch, C. J. (1969). Linear skeletons from square cupboards. In
#' B. Meltzer and D. Michie (eds.), *Machine Intelligence 4*, 403–420.
#' Edinburgh University Press.
#'
#' Saeed, K., Tabędzki, M., Rybnik, M. and Adamski, M. (2010). K3M: a
#' universal algorithm for image skeletonization and a review of thinning
#' techniques. *International Journal of Applied Mathematics and Computer
#' Science*, 20(2), 317–335. \doi{10.2478/v10006-010-0024-4}
#'
#' Holt, C. M., Stewart, A., Clint, M. and Perrott, R. H. (1987). An
#' improved parallel thinning algorithm. *Communications of the ACM*, 30(2),
#' 156–160. \doi{10.1145/12527.12531}
#'
#' Lee, T.-C., Kashyap, R. L. and Chu, C.-N. (1994). Building skeleton
#' models via 3-D medial surface/axis thinning algorithms. *CVGIP: Graphical
#' Models and Image Processing*, 56(6), 462–478. \doi{10.1006/cgip.1994.1042}
#' @seealso [medial_axis()] for a skeleton taken from the distance map.
#' @export
#' @examples
#' bar <- matrix(0L, 5, 7)
#' bar[2:4, 2:6] <- 1L
#' bar
#' thin(bar)
#' thin(bar, method = "zhang_suen", max_iter = 1)
#'
#' # A bar cut by the image's left edge: thinned up to the edge, or kept
#' # thick along it.
#' cut <- bar[, -1]
#' thin(cut)
#' thin(cut, border = "keep")
#'
#' # A volume: a solid block thinned to a line.
#' block <- array(0L, c(7, 7, 12))
#' block[2:6, 2:6, 2:11] <- 1L
#' skeleton <- thin(as_volume(block))
#' which(skeleton == 1, arr.ind = TRUE)
thin <- function(image, method = thinning_methods(), max_iter = Inf,
                 border = c("background", "keep"), .raw = FALSE) {
  volume <- is_volume(image)
  # The default: the first 2-D method for an image, the 3-D one for a volume.
  if (identical(method, thinning_methods())) {
    method <- if (volume) thinning_methods(dims = 3)[[1]] else method[[1]]
  }
  method <- check_choice(method, c(thinning_methods(), thinning_methods(dims = 3)), "method")
  border <- check_choice(border)
  check_flag(.raw, ".raw")
  if (method %in% thinning_methods(dims = 3)) return(thin_volume(image, method, max_iter, border))
  if (volume) {
    vasko_abort(sprintf(paste(
      "`method` \"%s\" thins two-dimensional images only, but `image` is a volume (%s voxels).",
      "Volumes are thinned with %s, the default for a volume."),
      method, paste(dim(image), collapse = " x "),
      paste0("\"", thinning_methods(dims = 3), "\"", collapse = ", ")), "choice")
  }
  # Most images are integer matrices of 0 and 1: the compiled code finds that
  # out while it reads them to thin them, so the image is read once, and
  # says "not_binary" for any other, which then takes the input check.
  # A bad `max_iter` waits until after that check, as for any other image.
  limit <- tryCatch(as_iteration_limit(max_iter), vasko_error = function(e) NULL)
  if (!.raw && !is.null(limit) && is.integer(image) && is.matrix(image) &&
      !is.object(image) && length(image) > 0) {
    thinned <- thin_image_cpp(image, method, limit, border, TRUE)
    if (thinned$status == "ok") return(with_dimnames_of(thinned$result, image))
  }
  # Volumes were turned away above; `volume = TRUE` only makes the advice
  # for an array that may be one say how to mark it.
  image <- check_image(image, raw = .raw, volume = TRUE)
  limit <- as_iteration_limit(max_iter)
  # With `border = "keep"` this is the method's registered routine; with
  # "background" the compiled side lays the image on background itself: the
  # same result as padding with 0, thinning and cropping, without the copies.
  result <- thin_image_cpp(image, method, limit, border, FALSE)$result
  if (.raw && border == "keep") result else with_dimnames_of(result, image)
}

# A volume (or a matrix, a volume of one slice) thinned by a 3-D method.
# Integer, logical and raw volumes of 0 and 1 go to the compiled code as
# they are; it says "not_binary" for any other, which then takes the input
# check (NA, a 0/255 mask).
thin_volume <- function(image, method, max_iter, border) {
  limit <- tryCatch(as_iteration_limit(max_iter), vasko_error = function(e) NULL)
  plain <- (is.integer(image) || is.logical(image) || is.raw(image)) &&
    (is_volume(image) || is.matrix(image) && !is.object(image))
  result <- NULL
  if (plain && !is.null(limit) && length(image) > 0) {
    thinned <- thin_image_cpp(image, method, limit, border, TRUE)
    if (thinned$status == "ok") result <- thinned$result
  }
  if (is.null(result)) {
    checked <- check_image(image, volume = TRUE)
    # A double volume of 0 and 1 passes the check as it is.
    if (is.double(checked)) storage.mode(checked) <- "integer"
    limit <- as_iteration_limit(max_iter)
    result <- thin_image_cpp(checked, method, limit, border, FALSE)$result
  }
  if (is_volume(image)) volume_result(result, image, binary = TRUE) else with_dimnames_of(result, image)
}

#' The names of the thinning methods
#'
#' @param dims `2` (the default) for the methods that thin images
#'   (matrices), `3` for those that thin volumes.
#' @return A character vector of the values that `thin(method = )` accepts
#'   for images of `dims` dimensions, the default first.
#' @export
#' @examples
#' thinning_methods()
#' thinning_methods(dims = 3)
thinning_methods <- function(dims = 2) {
  if (!is.numeric(dims) || length(dims) != 1L || is.na(dims) || !dims %in% c(2, 3)) {
    vasko_abort(sprintf("`dims` must be 2 or 3, not %s.", describe_value(dims)), "argument")
  }
  if (dims == 3) compiled_tables()$volume_thinning_methods else compiled_tables()$thinning_methods
}
