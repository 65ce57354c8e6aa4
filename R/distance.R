#' Distance transform of a binary image
#'
#' For every foreground pixel, the distance to the nearest background pixel
#' of the image; background pixels get 0.
#'
#' @section Which pixels are measured:
#' Background is exactly 0; every other value is foreground (1, but also 2,
#' -5 or `NA`). A logical or double image is converted to integer first, with
#' R's usual coercion (`TRUE` is 1, 0.5 becomes 0). The distance runs from
#' each foreground pixel to the nearest background pixel. Toolkits differ in
#' this direction: MATLAB's `bwdist(bw)`, for one, measures the distance of
#' every pixel to the nearest *non-zero* pixel, which here is
#' `distance_transform(bw == 0)`.
#'
#' @section The border:
#' Only pixels inside the image count. Nothing beyond the border is
#' background, so a foreground pixel on the border is not at distance 1 from
#' the outside: it is measured to the nearest 0 inside the image like any
#' other pixel. Pad the image with a margin of zeros if the outside should
#' count as background. An image without any background pixel gives `Inf`
#' everywhere (and an empty image an empty result).
#'
#' @section Metrics:
#' * `"euclidean"` (the default): the exact Euclidean distance
#'   sqrt(dr^2 + dc^2) to the nearest background pixel, in rows dr and
#'   columns dc, computed by the separable lower-envelope algorithm of
#'   Felzenszwalb and Huttenlocher: exact, not a chamfer approximation.
#' * `"cityblock"`: |dr| + |dc|, the number of steps between direct (4-)
#'   neighbours.
#' * `"chessboard"`: max(|dr|, |dc|), the number of steps between any of the
#'   eight neighbours.
#'
#' All three run in time linear in the number of pixels.
#'
#' @inheritParams thin
#' @param metric The distance: `"euclidean"` (exact), `"cityblock"` or
#'   `"chessboard"`.
#' @return A double matrix of the shape of `image`, in pixel units, with
#'   the dimnames of `image` and no other attribute: 0 on background, a positive distance on foreground,
#'   `Inf` where the image has no background pixel. The input is not
#'   modified.
#' @references
#' Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms of
#' sampled functions. *Theory of Computing*, 8, 415–428.
#' \doi{10.4086/toc.2012.v008a019}
#'
#' Rosenfeld, A. and Pfaltz, J. L. (1966). Sequential operations in digital
#' picture processing. *Journal of the ACM*, 13(4), 471–494.
#' \doi{10.1145/321356.321357}
#' @seealso [medial_axis()], which keeps the Euclidean distance along the
#'   ridges of the map.
#' @export
#' @examples
#' img <- matrix(1L, 3, 4)
#' img[2, 2] <- 0L
#' img
#' distance_transform(img)
#' distance_transform(img, "cityblock")
#' distance_transform(img, "chessboard")
#'
#' # No background: every distance is Inf.
#' distance_transform(matrix(1L, 2, 2))
distance_transform <- function(image, metric = c("euclidean", "cityblock", "chessboard")) {
  metric <- match.arg(metric)
  image <- check_image(image)
  code <- match(metric, c("euclidean", "cityblock", "chessboard")) - 1L
  with_dimnames_of(distance_transform_cpp(image, code), image)
}

#' Medial axis of a binary image
#'
#' The medial axis is the set of centres of the largest discs that fit in
#' the shape; with it comes the distance of every pixel to the nearest
#' background pixel, which on the axis is the local half-width of the shape.
#' Two digital versions are offered:
#'
#' * `"connected"` (the default) thins the shape in order of increasing
#'   Euclidean distance, as scikit-image's `medial_axis()` does: pixels
#'   nearest the background are visited first, and each is deleted when
#'   that keeps every piece and hole (a simple point) and it does not end a
#'   line. Among pixels at the same distance, those with more foreground
#'   around them go first, so that corners go last and keep their branch.
#'   The axis has the pieces and holes of the shape and runs along the
#'   ridges of the distance map. It is one pixel wide on the bundled images
#'   and on scikit-image's horse; each pixel is visited once, so on very
#'   noisy shapes a few pixels that only a later deletion made removable
#'   stay (as in scikit-image).
#' * `"ridge"` keeps every foreground pixel that lies on a ridge of the
#'   Euclidean distance map: along at least one of the four directions
#'   through the pixel (horizontal, vertical, the two diagonals) its
#'   distance is not lower than either neighbour's and higher than at least
#'   one. One scan decides every pixel; there is no thinning and no pruning.
#'   It holds every centre of a maximal disc, but it is not always connected
#'   and not always one pixel wide, and a ragged outline gives it hairs: on
#'   scikit-image's horse silhouette it has 4373 pixels in 259 pieces, where
#'   the connected axis has one piece.
#'
#' Pixels are measured as in [distance_transform()] with the Euclidean
#' metric: background is exactly 0, every other value (`NA` too) is
#' foreground, and only pixels inside the image count as background. For the
#' connected axis, positions outside the image are background when deciding
#' whether a pixel may go. In the ridge test, positions outside the image
#' count below every pixel, so foreground touching the border is on the axis
#' along the directions that leave the image; an image without background
#' has distance `Inf` everywhere, and its ridge set is then exactly its
#' outermost rows and columns.
#'
#' @inheritParams thin
#' @param method `"connected"` (the default) or `"ridge"`; see Details.
#' @return A list of two matrices of the shape of `image`, with its dimnames
#'   and no other attribute: `skeleton`, an integer matrix with 1 on the medial axis and
#'   0 elsewhere (whatever the foreground values were), and `distance`, the
#'   Euclidean distance map as `distance_transform(image)` gives it. The
#'   input is not modified.
#' @references
#' Blum, H. (1967). A transformation for extracting new descriptors of shape.
#' In W. Wathen-Dunn (ed.), *Models for the Perception of Speech and Visual
#' Form*, 362–380. MIT Press.
#'
#' Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms of
#' sampled functions. *Theory of Computing*, 8, 415–428.
#' \doi{10.4086/toc.2012.v008a019}
#'
#' Yokoi, S., Toriwaki, J. and Fukumura, T. (1975). An analysis of
#' topological properties of digitized binary pictures using local
#' features. *Computer Graphics and Image Processing*, 4(1), 63–73.
#' \doi{10.1016/0146-664X(75)90022-7}
#' @seealso [distance_transform()], [thin()].
#' @export
#' @examples
#' block <- matrix(0L, 5, 7)
#' block[2:4, 2:6] <- 1L
#' block
#' medial_axis(block)$skeleton
#' medial_axis(block, "ridge")
medial_axis <- function(image, method = c("connected", "ridge")) {
  method <- match.arg(method)
  image <- check_image(image)
  axis <- switch(method,
    connected = connected_medial_axis_cpp(image),
    ridge = medial_axis_cpp(image)
  )
  lapply(axis, with_dimnames_of, image)
}
