# The pixels of a skeleton by role, and its points.

skeleton_classes_cpp <- function(image) {
  .Call(`_vasko_skeleton_classes_cpp`, image)
}

#' Classify the pixels of a skeleton
#'
#' `skeleton_classify()` gives every pixel of a skeleton its role: an end
#' point, a pixel on a path, a junction pixel where three or more branches
#' meet, or an isolated point. `skeleton_points()` lists the points
#' themselves, one row per end point, junction and isolated point, with a
#' cluster of linked junction pixels counted as one junction.
#'
#' @section Rules:
#' Every non-zero pixel (`NA` included) belongs to the skeleton; outside the
#' image is background, so border pixels are treated like any other. A
#' logical or double image is converted to integer first, as in [thin()].
#' Skeleton pixels are linked to their 8 neighbours, except that two
#' diagonal neighbours are not linked when one of the two pixels beside both
#' of them (4-adjacent to each) is in the skeleton: the path then runs
#' through that pixel. So a staircase, a diagonal line drawn in axial steps
#' as Zhang–Suen thinning often leaves it, is a plain path and not a chain of
#' junctions. A pixel with no link is isolated, with one an end point, with
#' two a path pixel, with three or more a junction pixel.
#'
#' A 2 x 2 block of skeleton pixels is not one pixel thin and has no single
#' path through it: its four pixels are junction pixels, whatever their
#' links. (Linking them as a path would make a loop around a hole that is
#' not there.) Linked junction pixels form one junction.
#'
#' Every rule reads only the 3 x 3 neighbourhood of a pixel, so the result
#' does not depend on the order in which pixels are visited: a flipped or
#' transposed image gives the flipped or transposed result.
#'
#' A volume's voxels are 26-connected, with the same rules in three
#' dimensions: a diagonal link is dropped when a skeleton voxel lies on a
#' shorter way between the two voxels, one step along some but not all of
#' the axes they differ in, and a 2 x 2 square in any plane of two axes is
#' made of junction voxels (see the section Volumes of [skeleton_graph()]).
#'
#' @param image A skeleton: a numeric or logical matrix, non-zero on the
#'   skeleton, such as the result of [thin()] or the `skeleton` of
#'   [medial_axis()]. Any 0/1 matrix works, and so does a volume (a 3-D
#'   array, see [as_volume()]; raw volumes are read as they are).
#' @return `skeleton_classify()`: an integer matrix of the shape of `image`,
#'   with its dimnames and no other attribute, holding 0 for background, 1 for end points, 2
#'   for path pixels, 3 for junction pixels and 4 for isolated points. For
#'   a volume an integer array of its shape, with its dimnames and its
#'   `"spacing"`.
#'
#'   `skeleton_points()`: a data frame with one row per point and columns
#'   `row` and `col` (1-based, as the matrix prints; for a junction of
#'   several pixels, its pixel nearest their centroid, the first in
#'   column-major order on a tie, decided in exact arithmetic), `type` (a
#'   factor with levels `"end"`, `"junction"`, `"isolated"`) and `pixels`
#'   (the number of pixels of the point: more than 1 only for junctions). Rows come in the column-major
#'   order of each point's first pixel. A volume's points have a `slice`
#'   column after `col`.
#' @seealso [skeleton_graph()] for the branches between the points,
#'   [skeleton_prune()] to remove short spurs.
#' @export
#' @examples
#' y <- matrix(c(1, 0, 0, 0, 1,
#'               0, 1, 0, 1, 0,
#'               0, 0, 1, 0, 0,
#'               0, 0, 1, 0, 0), nrow = 4, byrow = TRUE)
#' skeleton_classify(y)
#' skeleton_points(y)
skeleton_classify <- function(image) {
  spacing <- image_spacing(image)
  image <- skeleton_input(image, "image")
  if (length(dim(image)) == 3L) {
    return(volume_result(skeleton_classes_3d_cpp(image), image, spacing))
  }
  with_dimnames_of(skeleton_classes_cpp(image), image)
}

#' @rdname skeleton_classify
#' @export
skeleton_points <- function(image) {
  nodes <- skeleton_graph(image)$nodes
  places <- intersect(c("row", "col", "slice"), names(nodes))
  points <- nodes[nodes$type != "cycle", c(places, "type", "pixels")]
  # The graph's node types but the cycle's node, which is no point.
  points$type <- factor(as.character(points$type), levels = setdiff(levels(nodes$type), "cycle"))
  rownames(points) <- NULL
  points
}
