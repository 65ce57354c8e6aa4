# Clean-up of binary images before thinning: components, holes, small
# objects, and a local threshold for grey images.

as_connectivity <- function(connectivity, arg = "connectivity", dimensions = 2L) {
  table <- compiled_tables()$connectivities
  choices <- table$neighbours[table$dimensions == dimensions]
  ok <- is.numeric(connectivity) && length(connectivity) == 1L &&
    !is.na(connectivity) && connectivity %in% choices
  if (!ok) {
    # A connectivity of the other kind of image says which kind this is.
    other <- ok_value(connectivity) && connectivity %in% table$neighbours
    vasko_abort(sprintf("`%s` must be %s.%s", arg,
                        paste(paste(utils::head(choices, -1), collapse = ", "), utils::tail(choices, 1), sep = " or "),
                        if (other) c(" 6, 18 and 26 are for volumes; `image` is a matrix.",
                                     " 4 and 8 are for two-dimensional images; `image` is a volume.")[[dimensions - 1L]] else ""),
                "choice")
  }
  as.integer(connectivity)
}

ok_value <- function(x) is.numeric(x) && length(x) == 1L && !is.na(x)

# A number of pixels: non-negative, Inf allowed (no limit).
check_pixel_count <- function(value, arg) {
  ok <- is.numeric(value) && length(value) == 1L && !is.na(value) && value >= 0
  if (!ok) vasko_abort(sprintf("`%s` must be a single non-negative number.", arg), "number")
  as.double(value)
}

# The labelling keeps its union-find links in the result, as offsets that
# must fit an int.
check_labelling_size <- function(image, arg = "image") {
  if (length(image) >= .Machine$integer.max) {
    vasko_abort(sprintf(
      "`%s` has %.0f pixels; labelling handles images of fewer than %d.",
      arg, length(image), .Machine$integer.max), "size")
  }
}

#' Label the connected components of a binary image
#'
#' Gives every connected group of foreground pixels its own number. Two
#' foreground pixels belong to the same component when a path of foreground
#' pixels joins them, stepping to one of the four direct neighbours
#' (`connectivity = 4`) or to any of the eight neighbours, diagonals included
#' (`connectivity = 8`).
#'
#' Components are numbered 1, 2, ... in the order in which R stores the
#' matrix (column-major): the component holding the first foreground pixel
#' of the first column gets 1, and so on, component by component, in the
#' order of their first pixels down the columns. `max()` of the result is the
#' number of components. scikit-image's `label()` and EBImage's `bwlabel()`
#' number in the storage order of their own arrays, row by row for NumPy.
#'
#' The labelling is done in two passes over the runs of foreground pixels
#' down each column, joined in a union-find forest: time linear in the
#' number of pixels, no recursion, and memory beyond the result of one bit
#' per pixel and one integer per run, so it runs on images of hundreds of
#' millions of pixels (fewer than 2^31 - 1).
#'
#' @section Volumes:
#' In a volume (see [as_volume()]) voxels touch through their 6 faces
#' (`connectivity = 6`), also their 12 edges (18) or also their 8 corners
#' (26, the default, as 8 is for images). The partition is that of
#' `scipy.ndimage.label()` with the matching structure
#' (`generate_binary_structure(3, 1)`, `(3, 2)`, `(3, 3)`); components are
#' numbered in R's storage order as for matrices. Raw volumes (1 byte a
#' voxel) are read as they are.
#'
#' @inheritParams thin
#' @param connectivity For images 8 (the default: diagonal neighbours touch)
#'   or 4; for volumes 26 (the default), 18 or 6.
#' @return An integer matrix of the shape of `image`, with its dimnames:
#'   0 on background, the component's number on foreground. For a volume,
#'   an integer array of its shape with its dimnames and `"spacing"`.
#' @references
#' Wu, K., Otoo, E. and Suzuki, K. (2009). Optimizing two-pass
#' connected-component labeling algorithms. *Pattern Analysis and
#' Applications*, 12(2), 117–135. \doi{10.1007/s10044-008-0109-y}
#' @seealso [count_pieces()], [remove_small_objects()], [fill_holes()].
#' @export
#' @examples
#' img <- matrix(c(1, 1, 0, 0,
#'                 0, 0, 0, 1,
#'                 1, 0, 1, 0,
#'                 1, 0, 0, 0), nrow = 4, byrow = TRUE)
#' label_components(img)                   # diagonal steps join
#' label_components(img, connectivity = 4) # they do not
#' max(label_components(img))              # the number of components
label_components <- function(image, connectivity = if (is_volume(image)) 26 else 8) {
  if (three_dimensional(image)) {
    # The default reads the volume's class, which the checks take off.
    force(connectivity)
    spacing <- image_spacing(image)
    image <- volume_voxels(image)
    connectivity <- as_connectivity(connectivity, dimensions = 3L)
    check_labelling_size(image)
    return(volume_result(label_components_3d_cpp(image, connectivity, 0L), image, spacing))
  }
  image <- check_image(image)
  connectivity <- as_connectivity(connectivity)
  check_labelling_size(image)
  with_dimnames_of(label_components_cpp(image, connectivity, 0L), image)
}

# A 3-D array goes the way of volumes, whose checks say what to do with a
# colour image as well.
three_dimensional <- function(image) length(dim(image)) == 3L

# A volume's voxels as the compiled routines read them (every non-zero
# voxel is foreground there): an integer, logical or raw volume of 0/1 or
# 0/255 goes on as it is, class and spacing included, which spares a copy
# of the whole volume; anything else takes check_image()'s checks and
# messages, a 0/1 double volume coming back as integer.
volume_voxels <- function(image, arg = "image") {
  if (is_volume(image) && (is.integer(image) || is.logical(image) || is.raw(image))) {
    values <- pixel_values_cpp(image)
    if (values[["missing"]] == 0 && (values[["zero_one"]] == 1 || values[["zero_255"]] == 1)) {
      return(image)
    }
  }
  image <- check_image(image, arg, volume = TRUE)
  if (is.double(image)) storage.mode(image) <- "integer"
  image
}

# Whether a volume's voxels go to a compiled routine that checks them on its
# first pass (giving NULL unless they are 0/1 or 0/255 without NA, the
# volumes volume_voxels() passes on as they are), which spares a pass of
# its own over the volume.
voxels_checked_in_place <- function(image) {
  is_volume(image) && (is.integer(image) || is.logical(image) || is.raw(image))
}

#' Fill the holes of a binary image
#'
#' A hole is a connected group of background pixels that does not touch the
#' image's border: the inside of a ring, a bubble in a grain, the lumen of a
#' vessel. `fill_holes()` turns every hole into foreground and leaves the
#' background that reaches the border as it is.
#'
#' `connectivity` is that of the objects; holes are connected the other way
#' (4-connected for 8-connected objects, the default, and 8-connected for
#' 4-connected ones), so that a ring closed by a diagonal step still encloses
#' its hole. The default gives the same result as
#' `scipy.ndimage.binary_fill_holes()` with its default structure. Fill holes
#' before thinning to get a skeleton without loops around them.
#'
#' On photos the background between touching objects (grass blades, fibres,
#' a network of vessels) is often enclosed too, and filling every hole
#' turns the picture into one solid shape. `max_size` fills only the holes
#' of at most that many pixels: pores, bubbles and specks left by a
#' threshold. This is scikit-image's `remove_small_holes()`, with two
#' differences: its `area_threshold` fills holes *smaller* than it, so
#' `area_threshold = a` is `max_size = a - 1` here; and it also fills small
#' background pieces that touch the border, which are never holes here.
#'
#' @section Volumes:
#' In a volume (see [as_volume()]) the holes are cavities: background
#' components that do not reach the volume's border. Objects are
#' 26-connected by default (18 and 6 can be chosen), and the background is
#' then 6-connected (for 26 and 18) or 26-connected (for 6). The result is
#' `scipy.ndimage.binary_fill_holes()` with the background's structure
#' (`generate_binary_structure(3, 1)` for the default). `max_size` counts
#' voxels. Every voxel of a volume of one slice lies on its border, so such
#' a volume has no cavities: fill the holes of its matrix, `volume[, , 1]`,
#' for those of the image.
#'
#' A raw volume (1 byte a voxel) gives a raw result. Beyond the volume and
#' the result, the filling keeps a few bytes per line of voxels: the
#' record of which runs of background join is kept in the result until it
#' is written (in an integer result always; in a raw one unless the
#' background breaks into more than one run per four voxels, as in noise).
#'
#' @inheritParams label_components
#' @param connectivity The connectivity of the objects: for images 8 (the
#'   default) or 4; for volumes 26 (the default), 18 or 6.
#' @param max_size The largest hole that is filled, in pixels (voxels): a
#'   single non-negative number. `Inf` (the default) fills every hole.
#' @return An integer 0/1 matrix of the shape of `image`, with its
#'   dimnames: 1 on the foreground and on the filled holes. For a volume, a
#'   volume (see [as_volume()]) of its shape, dimnames and spacing, raw if
#'   `image` is raw and integer otherwise.
#' @seealso [count_holes()], [remove_small_objects()].
#' @export
#' @examples
#' ring <- matrix(1L, 5, 5)
#' ring[2:4, 2:4] <- 0L
#' ring
#' fill_holes(ring)
#'
#' # Only holes of at most 4 pixels: the 9-pixel hole stays open.
#' fill_holes(ring, max_size = 4)
#'
#' # A gap in the ring lets the background in: nothing to fill.
#' ring[1, 3] <- 0L
#' fill_holes(ring)
fill_holes <- function(image, connectivity = if (is_volume(image)) 26 else 8, max_size = Inf) {
  if (three_dimensional(image)) {
    # The default reads the volume's class, which the checks take off.
    force(connectivity)
    spacing <- image_spacing(image)
    checked <- voxels_checked_in_place(image)
    if (!checked) image <- volume_voxels(image)
    connectivity <- as_connectivity(connectivity, dimensions = 3L)
    max_size <- check_pixel_count(max_size, "max_size")
    check_labelling_size(image)
    filled <- fill_holes_3d_cpp(image, connectivity, max_size, checked)
    if (is.null(filled)) {
      image <- volume_voxels(image)
      filled <- fill_holes_3d_cpp(image, connectivity, max_size, FALSE)
    }
    return(volume_result(filled, image, spacing, binary = TRUE))
  }
  image <- check_image(image)
  connectivity <- as_connectivity(connectivity)
  max_size <- check_pixel_count(max_size, "max_size")
  check_labelling_size(image)
  with_dimnames_of(fill_holes_cpp(image, connectivity, max_size), image)
}

#' Remove small objects from a binary image
#'
#' Sets to background every connected component of foreground pixels with
#' fewer than `min_size` pixels: specks of noise, dust, stray pixels left by
#' a threshold. Components of `min_size` pixels or more are kept whole.
#'
#' This is scikit-image's `remove_small_objects()` on a binary image, with
#' the same `min_size` rule (strictly smaller objects go). Its default
#' connectivity is 4 (`connectivity=1`); here it is 8, as everywhere in
#' this package.
#'
#' @section Volumes:
#' In a volume (see [as_volume()]) objects are 26-connected by default, or
#' 18- or 6-connected, and `min_size` counts voxels: the result is
#' scikit-image's `remove_small_objects()` with `connectivity` 3, 2 or 1.
#' A raw volume gives a raw result; the memory beyond the volume and the
#' result is that of [fill_holes()] (a few bytes per line of voxels).
#'
#' @inheritParams label_components
#' @param min_size The smallest number of pixels (voxels) an object keeps:
#'   a single non-negative number (64 by default, as in scikit-image).
#' @return An integer 0/1 matrix of the shape of `image`, with its
#'   dimnames. For a volume, a volume (see [as_volume()]) of its shape,
#'   dimnames and spacing, raw if `image` is raw and integer otherwise.
#' @seealso [label_components()], [fill_holes()].
#' @export
#' @examples
#' img <- matrix(0L, 6, 8)
#' img[2:5, 2:4] <- 1L  # 12 pixels
#' img[2, 7] <- 1L      # a speck
#' img[5:6, 7] <- 1L    # 2 pixels
#' remove_small_objects(img, min_size = 3)
remove_small_objects <- function(image, min_size = 64, connectivity = if (is_volume(image)) 26 else 8) {
  if (three_dimensional(image)) {
    # The default reads the volume's class, which the checks take off.
    force(connectivity)
    spacing <- image_spacing(image)
    min_size <- check_pixel_count(min_size, "min_size")
    checked <- voxels_checked_in_place(image)
    if (!checked) image <- volume_voxels(image)
    connectivity <- as_connectivity(connectivity, dimensions = 3L)
    check_labelling_size(image)
    kept <- remove_small_objects_3d_cpp(image, min_size, connectivity, checked)
    if (is.null(kept)) {
      image <- volume_voxels(image)
      kept <- remove_small_objects_3d_cpp(image, min_size, connectivity, FALSE)
    }
    return(volume_result(kept, image, spacing, binary = TRUE))
  }
  image <- check_image(image)
  min_size <- check_pixel_count(min_size, "min_size")
  connectivity <- as_connectivity(connectivity)
  check_labelling_size(image)
  with_dimnames_of(remove_small_objects_cpp(image, min_size, connectivity), image)
}
