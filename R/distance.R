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
#' @section Spacing:
#' Microscopy and scanners often give pixels that are not square. `spacing`
#' is the size of a pixel: one number for square pixels, or `c(row, col)`,
#' the step between two rows (the pixel's height) and between two columns
#' (its width), in any unit. The Euclidean distance is then
#' sqrt((row * dr)^2 + (col * dc)^2), still exact: the lower-envelope
#' algorithm takes a weight per axis. With `spacing = 1` (the default) the
#' distances are in pixels and all arithmetic is in integers. The city-block
#' and chessboard metrics count steps between pixels, so they take only
#' `spacing = 1`.
#'
#' Spacings below 1e-100 or above 1e100 are measured in a unit that is a
#' power of two near the spacing and scaled back, which is exact, so that
#' `spacing = 1e160` or `1e-170` gives the right finite distances rather
#' than overflowing to `Inf` or vanishing to 0. Refused, with an error of
#' class `"vasko_error_spacing"`: a spacing below the smallest normal double
#' (about 2.2e-308), row and column sizes differing by a factor of more than
#' 1e100, and a spacing so large that the distance across the image's
#' diagonal would exceed the largest double.
#'
#' @section Volumes:
#' A volume (see [as_volume()]) is measured the same way in three
#' dimensions, with `spacing` one number or three, `c(row, col, slice)`; by
#' default the spacing the volume carries ([image_spacing()]), 1 for a
#' matrix. `"euclidean"` gives sqrt((row * dr)^2 + (col * dc)^2 +
#' (slice * ds)^2), exact and equal voxel for voxel to scipy's
#' `distance_transform_edt(sampling = spacing)`; `"cityblock"` counts steps
#' between the 6 face neighbours and `"chessboard"` between all 26, as
#' scipy's `distance_transform_cdt(metric = "taxicab")` and
#' `"chessboard"` do. Raw volumes (1 byte a voxel) are read as they are.
#' A volume of one slice gives the matrix's distances.
#'
#' @inheritParams thin
#' @param metric The distance: `"euclidean"` (exact), `"cityblock"` or
#'   `"chessboard"`.
#' @param spacing The size of a pixel: one positive number, or `c(row, col)`
#'   for the step between rows and the step between columns. Other values
#'   than 1 need the Euclidean metric. Very small and very large spacings
#'   are handled as the section Spacing of [distance_transform()] says.
#' @return A double matrix of the shape of `image`, in the units of
#'   `spacing` (pixels by default), with
#'   the dimnames of `image` and no other attribute: 0 on background, a positive distance on foreground,
#'   `Inf` where the image has no background pixel. The input is not
#'   modified. For a volume, a double array of its shape with its dimnames
#'   and the attribute `"spacing"` (the three voxel sizes used).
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
#' # Pixels twice as tall as they are wide.
#' distance_transform(img, spacing = c(2, 1))
#'
#' # No background: every distance is Inf.
#' distance_transform(matrix(1L, 2, 2))
#'
#' # A volume with voxels three times as deep as they are wide.
#' ball <- array(0L, c(9, 9, 5))
#' ball[2:8, 2:8, 2:4] <- 1L
#' d <- distance_transform(as_volume(ball, spacing = c(1, 1, 3)))
#' d[, , 3]
distance_transform <- function(image, metric = distance_metrics(), spacing = image_spacing(image)) {
  metric <- check_choice(metric)
  tables <- compiled_tables()
  takes_spacing <- tables$metric_takes_spacing[[match(metric, tables$distance_metrics)]]
  if (three_dimensional(image)) return(distance_volume(image, metric, spacing, takes_spacing))
  # A plain integer or logical matrix is checked by the transform's own
  # first pass, whose status says whether it is a binary image as it stands;
  # everything else takes the checks below, with their messages.
  pixel <- valid_spacing(spacing)
  if (is.matrix(image) && (is.integer(image) || is.logical(image)) && !is.object(image) &&
      !is.null(pixel) && (takes_spacing || all(pixel == 1))) {
    unit <- spacing_unit(pixel, dim(image))
    mapped <- distance_map_cpp(image, metric, pixel / unit, TRUE)
    if (mapped$status == "ok") return(with_dimnames_of(in_unit(mapped$result, unit), image))
  }
  image <- binary_as_it_is(image)
  spacing <- check_spacing(spacing, dim(image))
  if (!takes_spacing && !all(spacing == 1)) {
    vasko_abort(sprintf("`spacing` must be 1 for the %s metric, which counts steps between pixels; use metric = \"euclidean\" for other pixel sizes.", metric), "spacing")
  }
  unit <- spacing_unit(spacing, dim(image))
  result <- distance_map_cpp(image, metric, spacing / unit, FALSE)$result
  with_dimnames_of(in_unit(result, unit), image)
}

# distance_transform() of a volume: the exact Euclidean transform with a
# spacing of three, or the 6- and 26-connected step counts.
distance_volume <- function(image, metric, spacing, takes_spacing) {
  image <- volume_voxels(image)
  spacing <- check_spacing(spacing, dim(image))
  if (!takes_spacing && !all(spacing == 1)) {
    vasko_abort(sprintf("`spacing` must be 1 for the %s metric, which counts steps between voxels; use metric = \"euclidean\" for other voxel sizes.", metric), "spacing")
  }
  # Passed on without a name, so that setting its attributes copies nothing.
  if (metric != "euclidean") return(volume_result(chamfer_distance_3d_cpp(image, metric), image, spacing))
  unit <- spacing_unit(spacing, dim(image))
  volume_result(in_unit(euclidean_distance_3d_cpp(image, spacing / unit), unit), image, spacing)
}

#' The names of the distance metrics
#'
#' @return A character vector of the values that
#'   `distance_transform(metric = )` accepts, the default first.
#' @export
#' @examples
#' distance_metrics()
distance_metrics <- function() {
  compiled_tables()$distance_metrics
}

# The image as the distance routines and the pictures take it: check_image()'s
# rule, except that a 0/255 mask goes on as it is, since every non-zero pixel
# is foreground there anyway; that spares its 0/1 copy. Anything that is not
# a binary image gets check_image()'s error.
binary_as_it_is <- function(image, arg = "image") {
  if (is.matrix(image) && (is.numeric(image) || is.logical(image)) && !is.object(image)) {
    values <- pixel_values_cpp(image)
    if (values[["missing"]] == 0 && (values[["zero_one"]] == 1 || values[["zero_255"]] == 1)) {
      return(image)
    }
    return(check_image(image, arg, values = values))
  }
  check_image(image, arg)
}

#' Nearest background pixel of every pixel
#'
#' The feature transform: for every pixel, the row and column of the
#' background pixel nearest to it under the exact Euclidean metric, as
#' scipy's `distance_transform_edt(return_indices = TRUE)` gives it. It comes
#' from the same two passes as [distance_transform()] and costs about as
#' much. A volume (see [as_volume()]) gets the row, column and slice of the
#' nearest background voxel of every voxel, with one pass more along the
#' slices.
#'
#' Pixels are read as in [distance_transform()]: background is exactly 0,
#' every other value (`NA` too) is foreground, and only pixels inside the
#' image count. A background pixel is its own nearest background pixel.
#' Where several background pixels are equally near, either may be
#' returned. The distance from each pixel to the pixel returned is its
#' value in `distance_transform(image, spacing = spacing)`.
#'
#' Ties are broken by a fixed rule: in an image the smallest row, then the
#' smallest column; in a volume the smallest slice, then row, then column,
#' so that a volume of one slice gives the answer of its matrix. scipy
#' keeps the smallest slice, then column, then row, so the two differ only
#' where equally near pixels of one slice differ in both row and column.
#'
#' @param image A binary image (see [binary_images]): a matrix, or a volume
#'   (a 3-D array of rows x columns x slices, see [as_volume()]).
#' @param spacing The size of a pixel: one positive number, or one per
#'   dimension of `image` (`c(row, col)` for a matrix, `c(row, col, slice)`
#'   for a volume), for pixels or voxels that are not square. The default
#'   is the spacing a volume carries ([image_spacing()]), else 1.
#' @return A list of integer arrays of the shape of `image`, with its
#'   dimnames: `row` and `col` (and for a volume `slice`, the volume's
#'   "spacing" attribute on each), the row, column and slice (counted from
#'   1) of the nearest background pixel, `NA` everywhere when the image has
#'   no background pixel.
#' @references
#' Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms of
#' sampled functions. *Theory of Computing*, 8, 415–428.
#' \doi{10.4086/toc.2012.v008a019}
#' @seealso [distance_transform()] for the distances themselves.
#' @export
#' @examples
#' img <- matrix(1L, 3, 5)
#' img[1, 1] <- 0L
#' img[3, 5] <- 0L
#' nearest <- nearest_background(img)
#' nearest$row
#' nearest$col
#'
#' # Measuring from the pixels returned gives the distance transform.
#' dr <- row(img) - nearest$row
#' dc <- col(img) - nearest$col
#' all.equal(sqrt(dr^2 + dc^2), distance_transform(img))
#'
#' # A volume of voxels twice as deep as they are wide.
#' vol <- as_volume(array(1L, c(4, 4, 3)), spacing = c(1, 1, 2))
#' vol[1, 1, 1] <- 0L
#' vol[4, 4, 3] <- 0L
#' nearest <- nearest_background(vol)
#' nearest$slice[, , 2]
nearest_background <- function(image, spacing = image_spacing(image)) {
  # The default reads the spacing of the volume as given.
  force(spacing)
  image <- check_image(image, volume = TRUE)
  spacing <- check_spacing(spacing, dim(image))
  # Only comparisons: the spacing in its own unit gives the same pixels.
  unit_spacing <- spacing / spacing_unit(spacing, dim(image), reach = 0)
  if (length(dim(image)) == 3L) {
    return(lapply(nearest_background_3d_cpp(image, unit_spacing), volume_result, image, spacing))
  }
  lapply(nearest_background_cpp(image, unit_spacing), with_dimnames_of, image)
}

#' Local thickness of a binary image or volume
#'
#' For every foreground pixel (voxel), the diameter of the largest disc
#' (ball) that lies inside the foreground and covers it, as Fiji's Local
#' Thickness plugin and BoneJ define it (Hildebrand and Rüegsegger, 1997).
#' It is exact on the grid: with d the exact Euclidean distance transform,
#' the thickness at a foreground pixel p is 2 * max d(c) over the foreground
#' pixels c with |p - c| < d(c), and 0 on the background.
#'
#' Pixels are read as in [distance_transform()]: background is exactly 0,
#' every other value is foreground, and only pixels inside the image count
#' as background, so a shape cut by the border is measured as if it went on
#' beyond it. Without any background pixel every foreground pixel is `Inf`.
#' Distances are compared squared, (row * dr)^2 + (col * dc)^2 < d(c)^2
#' (in a volume ((row * dr)^2 + (col * dc)^2) + (slice * ds)^2, summed in
#' that order, as the distance transform of a volume sums them).
#' They run between pixel centres, from a pixel to the nearest background
#' pixel, so a straight bar n pixels wide measures n + 1 when n is odd and
#' n when it is even (pixels), as [distance_transform()] gives its centre
#' line (n + 1) / 2 or n / 2.
#'
#' A volume (see [as_volume()]) gives a volume of thicknesses in the units
#' of its spacing; a volume of one slice gives the thickness of that slice
#' as an image.
#'
#' Discs (balls) are painted from the largest down and every pixel keeps
#' the first that reaches it, after dropping the centres whose disc lies
#' inside a neighbour's; a large disc is painted only where the counts of
#' the pixels still unpainted show that it holds one. Measured on one
#' thread (the package's `bench/local_thickness.R` and
#' `bench/volume_thickness.R`), it takes 1.5 to 7 times as long as
#' [distance_transform()] on images of 2048 x 2048 and 4000 x 4000 pixels
#' of discs, blobs, noise and a disc with specks, about 6 to 7 times on a
#' large ellipse and 8 to 12 times on thick strokes; on volumes of tubes of
#' 256^3 and 512^3 voxels 1 to 1.4 times the volume's distance transform,
#' and about 8 times on blobs. The computation can be interrupted.
#'
#' @param image A binary image: a logical matrix, or a numeric matrix of 0
#'   (background) and 1 (foreground); see [binary_images].
#'   `local_thickness()` also takes a binary volume (see [as_volume()]).
#' @param spacing The size of a pixel: one positive number, or `c(row, col)`
#'   for the step between rows and the step between columns. Very small and
#'   very large spacings are handled as the section Spacing of
#'   [distance_transform()] says. For a volume given to `local_thickness()`,
#'   one number or `c(row, col, slice)`, by default the spacing the volume
#'   carries ([image_spacing()]).
#' @return A double matrix of the shape of `image`, with its dimnames: the
#'   local thickness in the units of `spacing` (pixels by default), 0 on
#'   the background. For a volume, an array of its shape with its dimnames
#'   and the attribute `"spacing"`.
#' @references
#' Hildebrand, T. and Rüegsegger, P. (1997). A new method for the
#' model-independent assessment of thickness in three-dimensional images.
#' *Journal of Microscopy*, 185(1), 67–75.
#' \doi{10.1046/j.1365-2818.1997.1340694.x}
#'
#' Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms of
#' sampled functions. *Theory of Computing*, 8, 415–428.
#' \doi{10.4086/toc.2012.v008a019}
#' @seealso [distance_transform()], which gives half the thickness at the
#'   centre of each disc; [medial_axis()].
#' @export
#' @examples
#' # A bar 3 pixels thick beside a block 5 pixels thick.
#' img <- matrix(0L, 7, 12)
#' img[3:5, 2:6] <- 1L
#' img[2:6, 7:11] <- 1L
#' local_thickness(img)
#'
#' # A rod in a volume of voxels twice as long along the slices.
#' rod <- array(0L, c(9, 9, 6))
#' rod[3:7, 3:7, ] <- 1L
#' range(local_thickness(as_volume(rod, spacing = c(1, 1, 2))))
local_thickness <- function(image, spacing = image_spacing(image)) {
  # The default reads the volume's spacing before the check drops it.
  force(spacing)
  image <- check_image(image, volume = TRUE)
  spacing <- check_spacing(spacing, dim(image))
  # A thickness is a diameter: up to twice the longest distance.
  unit <- spacing_unit(spacing, dim(image), reach = 2)
  if (length(dim(image)) == 3L) {
    if (is.double(image)) storage.mode(image) <- "integer"
    result <- in_unit(local_thickness_3d_cpp(image, spacing / unit), unit)
    return(volume_result(result, image, spacing))
  }
  with_dimnames_of(in_unit(local_thickness_cpp(image, spacing / unit), unit), image)
}

# The power of two in whose unit the compiled routines measure: 1 for
# spacings from 1e-100 to 1e100, where their squared distances can neither
# overflow nor lose precision, else the largest power of two not above the
# larger spacing. Scaling by a power of two is exact, so results times the
# unit are those the arithmetic would give with unlimited range. Refused:
# spacings whose ratio exceeds 1e100 (the smaller would vanish from every
# sum of squares), below the smallest normal double, or so large that a
# result, up to `reach` times the image's diagonal, would overflow.
spacing_unit <- function(spacing, size, reach = 1) {
  if (min(spacing) < .Machine$double.xmin) {
    vasko_abort(sprintf("`spacing` must be at least %s, the smallest normal double.",
                        format(.Machine$double.xmin, digits = 3)), "spacing")
  }
  if (max(spacing) / min(spacing) > 1e100) {
    vasko_abort("`spacing`'s row and column sizes must differ by a factor of at most 1e100.",
                "spacing")
  }
  longest <- reach * max(spacing) * sqrt(sum(as.double(size)^2))
  if (longest > .Machine$double.xmax) {
    vasko_abort(sprintf("`spacing` is too large: distances across a %s x %s image would exceed the largest double.",
                        size[[1]], size[[2]]), "spacing")
  }
  if (max(spacing) <= 1e100 && min(spacing) >= 1e-100) return(1)
  2^floor(log2(max(spacing)))
}

# A fresh result of a compiled routine, from the unit of spacing_unit()
# back to the unit of the spacing.
in_unit <- function(result, unit) {
  if (unit == 1) result else result * unit
}

#' Medial axis of a binary image
#'
#' The medial axis is the set of centres of the largest discs that fit in
#' the shape; with it comes the distance of every pixel to the nearest
#' background pixel, which on the axis is the local half-width of the shape.
#' Two digital versions are offered:
#'
#' * `"connected"` (the default) thins the shape in order of increasing
#'   Euclidean distance, in the manner of scikit-image's `medial_axis()`
#'   but not pixel for pixel the same: scikit-image breaks ties between
#'   pixels at the same distance in a random order, this axis by the fixed
#'   rule below. On scikit-image's horse the two axes have 1 200 and 1 203
#'   pixels and differ in about 200 of them, as much as scikit-image's own
#'   axes from two seeds differ from each other. Pixels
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
#' With a `spacing` other than 1 the ridges are those of the distance in
#' real units, sqrt((row * dr)^2 + (col * dc)^2), and `distance` is in
#' those units.
#'
#' For the connected axis, pixels are removed in order of their distance in
#' pixels, so with square pixels (`spacing = c(s, s)`) its skeleton is the
#' same for any `s`; with other pixel shapes its path is still chosen on the
#' pixel grid, and only `distance` is in real units.
#'
#' @section Volumes:
#' On a volume (see [as_volume()]) `medial_axis()` gives a curve skeleton
#' with radii, by the connected method: voxels are visited in order of
#' their squared distance in voxels (whatever the spacing, as in 2-D),
#' then of the background voxels among
#' their 26 neighbours in the input (fewer first, so corners keep their
#' branch), then of their place in storage (rows fastest, then columns,
#' then slices). Each is deleted when it is simple (objects 26-connected,
#' background 6-connected: deleting it changes no object, tunnel or cavity)
#' and has at least two foreground neighbours (it does not end a curve).
#' Voxels kept are visited again, in the same order, until a pass deletes
#' none, so no voxel of the axis could still go: it is one voxel thin, has
#' one piece per object, and keeps every tunnel (a ring becomes a loop) and
#' every cavity. A closed surface cannot become a curve without opening the
#' cavity it holds, so a hollow object keeps a one-voxel shell around each
#' cavity. Outside the volume is background when deciding whether a voxel
#' may go. As in 2-D, a corner keeps a branch: on blocky surfaces, such as
#' a volume enlarged by repeating its voxels, every protruding corner of
#' the steps does, and the axis has many short branches. The `distance` is
#' the exact Euclidean distance in units of the spacing (the volume's own
#' by default), the local radius on the axis.
#' The ridge method takes matrices only. `plot()` draws a volume's axis as
#' [plot_distance()] draws a volume, by maximum projections: each pixel
#' shows the largest distance (radius) of the axis voxels behind it, 0
#' where there are none.
#'
#' A volume of one slice gives exactly the axis of its matrix. The 2-D axis
#' visits each pixel once; on very noisy images a pixel that a later
#' deletion made removable stays there, where the volume's passes would
#' take it.
#'
#' @param image A binary image (see [binary_images]): a matrix, or a volume
#'   (a 3-D array, see [as_volume()]).
#' @param spacing The size of a pixel, one positive number or `c(row, col)`;
#'   for a volume one number or `c(row, col, slice)`. By default the spacing
#'   a volume carries ([image_spacing()]), else 1. Very small and very large
#'   spacings are handled as the section Spacing of [distance_transform()]
#'   says.
#' @param method `"connected"` (the default) or `"ridge"`; see Details.
#' @return A list of class `"medial_axis"` (printed as a summary, drawn by
#'   `plot()` as the axis over the distance map) of two matrices of the
#'   shape of `image`, with its dimnames
#'   and no other attribute: `skeleton`, an integer matrix with 1 on the medial axis and
#'   0 elsewhere (whatever the foreground values were), and `distance`, the
#'   Euclidean distance map as `distance_transform(image, spacing = spacing)`
#'   gives it. The input is not modified. For a volume both are arrays of
#'   its shape with its dimnames and the attribute `"spacing"`; `skeleton`
#'   is marked as a volume, so that it goes on into the next call as one.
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
#' medial_axis(block, spacing = c(1, 0.5))$distance
#'
#' # A ring in a volume: its axis is a loop, with the radius of the ring.
#' ring <- array(0L, c(14, 14, 5))
#' centre <- (row(ring[, , 1]) - 7.5)^2 + (col(ring[, , 1]) - 7.5)^2
#' ring[, , 2:4][centre <= 36 & centre >= 9] <- 1L
#' axis <- medial_axis(as_volume(ring, spacing = c(1, 1, 2)))
#' axis
#' sum(axis$skeleton)
medial_axis <- function(image, method = c("connected", "ridge"), spacing = image_spacing(image)) {
  # The default reads the volume's spacing before check_image() drops it.
  force(spacing)
  method <- check_choice(method)
  volume <- is_volume(image)
  image <- check_image(image, volume = TRUE)
  spacing <- check_spacing(spacing, dim(image))
  if (volume) return(medial_axis_volume(image, method, spacing))
  unit <- all(spacing == 1)
  scale <- if (unit) 1 else spacing_unit(spacing, dim(image))
  axis <- switch(method,
    connected = if (unit) connected_medial_axis_cpp(image) else
      connected_medial_axis_with_spacing_cpp(image, spacing / scale),
    ridge = if (unit) medial_axis_cpp(image) else medial_axis_with_spacing_cpp(image, spacing / scale)
  )
  axis$distance <- in_unit(axis$distance, scale)
  structure(lapply(axis, with_dimnames_of, image), class = "medial_axis")
}

# The connected axis of a volume (a plain array from check_image()); one
# slice is the matrix's axis.
medial_axis_volume <- function(image, method, spacing) {
  if (method == "ridge") {
    vasko_abort(paste(
      "`method = \"ridge\"` takes two-dimensional images (matrices) only;",
      "for a volume use `method = \"connected\"`, or pass one slice, e.g. `image[, , 1]`."), "choice")
  }
  size <- dim(image)
  scale <- if (all(spacing == 1)) 1 else spacing_unit(spacing, size)
  axis <- if (size[[3]] == 1L) {
    plane <- array(image, size[1:2])
    flat <- if (all(spacing[1:2] == 1)) connected_medial_axis_cpp(plane) else
      connected_medial_axis_with_spacing_cpp(plane, spacing[1:2] / scale)
    lapply(flat, array, size)
  } else {
    connected_medial_axis_3d_cpp(image, spacing / scale)
  }
  structure(list(skeleton = volume_result(axis$skeleton, image, spacing, binary = TRUE),
                 distance = volume_result(in_unit(axis$distance, scale), image, spacing)),
            class = "medial_axis")
}

#' @rdname medial_axis
#' @param x A result of `medial_axis()`.
#' @param ... Passed on to [plot_distance()] by `plot()`; unused by `print()`.
#' @export
print.medial_axis <- function(x, ...) {
  skeleton <- x$skeleton
  distance <- x$distance[skeleton == 1L]
  size <- dim(skeleton)
  volume <- length(size) == 3L
  cat(sprintf("<medial_axis> %s %s, %s axis %s", paste(size, collapse = " x "),
              if (volume) "volume" else "image", format(sum(skeleton == 1L), big.mark = ","),
              if (volume) "voxels" else "pixels"))
  if (length(distance) > 0L) {
    cat(sprintf(", distance on the axis %s to %s",
                format(min(distance), digits = 3), format(max(distance), digits = 3)))
  }
  cat("\n")
  invisible(x)
}

#' @rdname medial_axis
#' @export
plot.medial_axis <- function(x, ...) {
  if (length(dim(x$skeleton)) != 3L) return(plot_distance(x, ...))
  # The radii on the axis, 0 elsewhere, drawn as the volume's projections.
  radii <- x$distance
  radii[unclass(x$skeleton) != 1L] <- 0
  plot_distance(radii, ...)
}
