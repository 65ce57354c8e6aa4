#' Distance transform of a binary image
#'
#' For every pixel, the distance to the nearest background pixel of the
#' image. Foreground pixels (every non-zero value, `NA` included) get a
#' positive distance; background pixels (0) get 0.
#'
#' Only pixels inside the image count: nothing beyond the border is
#' background, so a pixel on the border is not at distance 1 from the
#' outside. An image with no background pixel at all gives `Inf` everywhere.
#' Note the direction: some toolkits measure the distance of background
#' pixels to the foreground instead; here it is foreground to background.
#'
#' @section Metrics:
#' * `"euclidean"`: the exact Euclidean distance, sqrt(dr^2 + dc^2), computed
#'   by the separable lower-envelope algorithm of Felzenszwalb and
#'   Huttenlocher in time linear in the number of pixels.
#' * `"cityblock"`: |dr| + |dc|, steps to the four direct neighbours.
#' * `"chessboard"`: max(|dr|, |dc|), steps to all eight neighbours.
#'
#' @inheritParams thin
#' @param metric The distance: `"euclidean"` (exact), `"cityblock"` or
#'   `"chessboard"`.
#' @return A double matrix of the shape of `image`, in pixel units.
#' @references
#' Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms of
#' sampled functions. *Theory of Computing*, 8, 415–428.
#' \doi{10.4086/toc.2012.v008a019}
#'
#' Rosenfeld, A. and Pfaltz, J. L. (1966). Sequential operations in digital
#' picture processing. *Journal of the ACM*, 13(4), 471–494.
#' \doi{10.1145/321356.321357}
#' @export
#' @examples
#' img <- matrix(1L, 3, 3)
#' img[2, 2] <- 0L
#' distance_transform(img)
#' distance_transform(img, "cityblock")
#' distance_transform(img, "chessboard")
distance_transform <- function(image, metric = c("euclidean", "cityblock", "chessboard")) {
  metric <- match.arg(metric)
  check_image(image)
  code <- match(metric, c("euclidean", "cityblock", "chessboard")) - 1L
  distance_transform_cpp(image, code)
}

#' Medial axis of a binary image
#'
#' The medial axis is the set of foreground pixels that lie on a ridge of the
#' Euclidean distance map: along at least one of the four directions through
#' the pixel (horizontal, vertical, the two diagonals) its squared distance
#' is not lower than either neighbour's and higher than at least one. Unlike
#' [thin()], it keeps the distance of every skeleton pixel to the border,
#' that is the local half-width of the shape, but it is not always connected
#' and not always one pixel wide.
#'
#' Positions outside the image count below every pixel, so foreground
#' touching the border is on the axis along directions that leave the image.
#'
#' @inheritParams thin
#' @return A list of two matrices of the shape of `image`: `skeleton`, an
#'   integer 0/1 matrix with 1 on the medial axis, and `distance`, the
#'   Euclidean distance map as [distance_transform()] gives it.
#' @references
#' Blum, H. (1967). A transformation for extracting new descriptors of shape.
#' In W. Wathen-Dunn (ed.), *Models for the Perception of Speech and Visual
#' Form*, 362–380. MIT Press.
#'
#' Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms of
#' sampled functions. *Theory of Computing*, 8, 415–428.
#' \doi{10.4086/toc.2012.v008a019}
#' @seealso [distance_transform()], [thin()].
#' @export
#' @examples
#' block <- matrix(0L, 5, 7)
#' block[2:4, 2:6] <- 1L
#' medial_axis(block)
medial_axis <- function(image) {
  check_image(image)
  medial_axis_cpp(image)
}
