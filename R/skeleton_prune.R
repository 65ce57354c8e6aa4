# Pruning short spurs off a skeleton.

prune_skeleton_cpp <- function(image, min_length, max_iter, drop_components) {
  .Call(`_vasko_prune_skeleton_cpp`, image, min_length, max_iter, drop_components)
}

prune_skeleton_spacing_cpp <- function(image, min_length, max_iter, drop_components, spacing) {
  .Call(`_vasko_prune_skeleton_spacing_cpp`, image, min_length, max_iter, drop_components,
        spacing)
}

#' Prune short spurs from a skeleton
#'
#' Removes terminal branches, those from an end point to a junction, that
#' are shorter than `min_length`, each branch whole (as a minimum branch
#' length does, not by trimming a few pixels off every tip). The junction's
#' own pixels stay, so pruning never disconnects a component.
#'
#' Branches and lengths are those of [skeleton_graph()]: the length runs
#' from the end point to the junction pixel, in the unit of `spacing` (with
#' `spacing = 1`, 1 per axial and `sqrt(2)` per diagonal step). All short
#' spurs of one pass are removed together, so the result does not depend on
#' the order in which they are found; a small star whose arms are all short
#' shrinks to its junction. Removing spurs can turn a junction into a path
#' pixel and leave new short spurs behind: `max_iter` passes repeat the
#' pruning on what remains, and `Inf` repeats it until no short spur is
#' left. Outside the image is background, as in [skeleton_graph()]: a spur
#' that runs into the image border is pruned like any other.
#'
#' A volume is pruned the same way on its 26-connected graph (see
#' [skeleton_graph()]), lengths in the unit of its voxel size.
#'
#' @section Corner cases:
#' * A 2 x 2 block is a junction (see [skeleton_classify()]), so a line
#'   that ends in a block is a spur from an end point to that junction: it
#'   is pruned when short, even with `short_components = "keep"`, and the
#'   block stays.
#' * `short_components = "drop"` applies on every pass. With `max_iter =
#'   Inf`, a star whose arms are all short therefore disappears completely:
#'   the first pass shrinks it to its junction, and the next one drops that
#'   junction as a short component.
#' * An isolated point or a lone block has no branch, and counts as shorter
#'   than any positive `min_length`: `"drop"` removes it for every
#'   `min_length > 0`.
#' * A component that is a junction carrying one loop, such as a ring on a
#'   2 x 2 block (the ring leaves the block from one pixel and comes back
#'   to another), is a `"junction-junction"` branch, not a ring of type
#'   `"cycle"`: `"drop"` keeps it however short, and pruning, which removes
#'   only terminal branches, keeps it too. A ring without a junction is
#'   dropped when shorter than `min_length`.
#'
#' @inheritParams skeleton_graph
#' @param min_length Terminal branches strictly shorter than this are
#'   removed: a single non-negative number, in the unit of `spacing`. `0`
#'   removes nothing.
#' @param max_iter The number of pruning passes: a single non-negative whole
#'   number, or `Inf` to prune until nothing changes. The default of one
#'   pass differs from [thin()]'s `Inf` on purpose: thinning to convergence
#'   stops by itself at one pixel width, but every pruning pass can turn a
#'   junction into a path pixel and so make a new, longer terminal branch
#'   out of what was left, which the next pass may cut again. Repeated
#'   passes thus eat into whole branches (a fork of short twigs on a short
#'   stem loses its twigs in the first pass and its stem in the second),
#'   while one pass removes exactly the spurs shorter than `min_length` in
#'   the skeleton as given.
#' @param short_components What to do with a component that is a single
#'   short branch or a single node: a line between two end points or a ring
#'   without a junction shorter than `min_length`, an isolated point, a lone
#'   junction (a 2 x 2 block). `"keep"` (the default) leaves it, `"drop"`
#'   removes it. A junction carrying one loop stays (see Corner cases).
#' @return An integer matrix of the shape of `image`, with its dimnames and
#'   no other attribute, with the pruned pixels set to 0 and every other value kept.
#'   For a volume, an array of its shape and storage (a raw volume stays
#'   raw), marked as a volume with its spacing (see [as_volume()]).
#' @seealso [skeleton_graph()] for the branch lengths.
#' @export
#' @examples
#' spur <- matrix(c(0, 0, 0, 1, 0, 0, 0,
#'                  1, 1, 1, 1, 1, 1, 1,
#'                  0, 0, 0, 0, 0, 0, 0), nrow = 3, byrow = TRUE)
#' skeleton_prune(spur, min_length = 2)
#' # The spur is one pixel (3 um) high: kept at min_length = 2 um.
#' skeleton_prune(spur, min_length = 2, spacing = c(3, 1))
#' skeleton_prune(matrix(1, 1, 2), min_length = 2, short_components = "drop")
skeleton_prune <- function(image, min_length, max_iter = 1,
                           short_components = c("keep", "drop"),
                           spacing = image_spacing(image)) {
  force(spacing)
  short_components <- check_choice(short_components)
  image <- skeleton_input(image, "image", as_0_255 = FALSE)
  ok <- is.numeric(min_length) && length(min_length) == 1L && !is.na(min_length) &&
    min_length >= 0
  if (!ok) {
    vasko_abort("`min_length` must be a single non-negative number.")
  }
  limit <- as_iteration_limit(max_iter)
  if (length(dim(image)) == 3L) {
    spacing <- skeleton_spacing(spacing, dims = dim(image))
    pruned <- prune_skeleton_3d_cpp(image, as.double(min_length), limit,
                                    as.integer(short_components == "drop"), unname(spacing))
    return(volume_result(pruned, image, spacing, binary = TRUE))
  }
  spacing <- skeleton_spacing(spacing)
  pruned <- prune_skeleton_spacing_cpp(image, as.double(min_length), limit,
                                       as.integer(short_components == "drop"), unname(spacing))
  with_dimnames_of(pruned, image)
}
