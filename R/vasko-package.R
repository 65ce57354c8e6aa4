#' vasko: skeletons, thinning and distance transforms of binary images
#'
#' vasko turns binary images held in R matrices into skeletons. [thin()]
#' offers seven published thinning algorithms behind one interface,
#' [distance_transform()] computes exact Euclidean, city-block and
#' chessboard distances, and [medial_axis()] extracts the medial axis
#' together with its distance map. All the work is done in compiled code.
#'
#' Images are matrices with one pixel per element: 1 (or `TRUE`) for
#' foreground, 0 for background. Row 1 is the top of the image, as the
#' matrix prints.
#'
#' @keywords internal
#' @useDynLib vasko, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
