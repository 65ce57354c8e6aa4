# Local thickness summed up by object.

#' Thickness of every object: mean, SD, maximum and a histogram
#'
#' Sums up the [local_thickness()] of a binary image object by object, as
#' BoneJ's Thickness and Fiji's Local Thickness report it: the mean, the
#' standard deviation and the largest local thickness over each object's
#' pixels, and a histogram of the thickness of its pixels. Objects are the
#' connected components of [label_components()], numbered as it numbers
#' them.
#'
#' Thickness is taken as [local_thickness()] gives it: the diameter of the
#' largest disc inside the shape that covers the pixel, in the unit of
#' `spacing`; see there how it runs between pixel centres. Every pixel of
#' an object counts once, so the mean is the pixel-weighted mean thickness
#' of the object (BoneJ's Tb.Th Mean). The standard deviation divides by
#' the number of pixels less one, as [stats::sd()] does (`NA` for an object
#' of one pixel). An image without background has no finite thickness: its
#' pixels are `Inf`, and so are its mean and maximum.
#'
#' @inheritParams local_thickness
#' @param breaks The histogram's bins, as in [graphics::hist()]: a single
#'   whole number of equal bins from 0 to the largest finite thickness (the
#'   default, 10), or the increasing bin edges, which must span every
#'   finite thickness. Bins hold the values above their lower edge up to
#'   and including their upper one; the first also holds its lower edge.
#' @param connectivity 8 (the default: diagonal neighbours touch) or 4, as
#'   in [label_components()].
#' @return A list of two data frames and the bin edges:
#'   * `objects`: one row per object, `object` (its number), `pixels`,
#'     `mean_thickness`, `sd_thickness` and `max_thickness`;
#'   * `histogram`: one row per object and bin, `object`, `lower` and
#'     `upper` (the bin's edges), `pixels` (the object's pixels in the bin)
#'     and `fraction` (of the object's pixels), objects first;
#'   * `breaks`: the bin edges.
#' @seealso [local_thickness()] for the map itself, [label_components()].
#' @export
#' @examples
#' # A bar 3 pixels thick and a block 5 pixels thick, apart; an odd width n
#' # measures n + 1 between pixel centres (see local_thickness()).
#' img <- matrix(0L, 8, 14)
#' img[3:5, 2:6] <- 1L
#' img[2:6, 9:13] <- 1L
#' th <- thickness_summary(img, breaks = c(0, 2, 4, 6))
#' th$objects
#' th$histogram[th$histogram$pixels > 0, ]
thickness_summary <- function(image, spacing = 1, breaks = 10, connectivity = 8) {
  image <- check_image(image)
  connectivity <- as_connectivity(connectivity)
  check_labelling_size(image)
  spacing <- check_spacing(spacing)
  # The checked image goes straight to the compiled labelling and thickness.
  labels <- label_components_cpp(image, connectivity, 0L)
  unit <- spacing_unit(spacing, dim(image), reach = 2)
  thickness <- in_unit(local_thickness_cpp(image, spacing / unit), unit)
  on <- which(labels != 0L)
  object <- labels[on]
  value <- thickness[on]
  count <- if (length(object) > 0) max(object) else 0L
  finite <- value[is.finite(value)]
  breaks <- thickness_breaks(breaks, if (length(finite) > 0) max(finite) else 0)
  if (length(finite) > 0 && (min(finite) < breaks[1] || max(finite) > breaks[length(breaks)])) {
    vasko_abort(sprintf(
      "`breaks` must span every thickness, from %s to %s, but runs from %s to %s.",
      format(min(finite)), format(max(finite)), format(breaks[1]), format(breaks[length(breaks)])))
  }

  pixels <- tabulate(object, count)
  mean_thickness <- group_sums(value, object, count) / pixels
  deviation <- value - mean_thickness[object]
  sd_thickness <- sqrt(group_sums(deviation^2, object, count) / (pixels - 1))
  sd_thickness[pixels < 2 | !is.finite(mean_thickness)] <- NA_real_
  max_thickness <- numeric(count)
  ascending <- order(value)
  # Assigned in ascending order, so each object keeps its largest value.
  max_thickness[object[ascending]] <- value[ascending]

  bins <- length(breaks) - 1L
  bin <- findInterval(finite, breaks, left.open = TRUE, rightmost.closed = TRUE)
  in_bin <- tabulate((object[is.finite(value)] - 1L) * bins + bin, count * bins)
  histogram <- data.frame(
    object = rep(seq_len(count), each = bins),
    lower = rep(breaks[-length(breaks)], count),
    upper = rep(breaks[-1], count),
    pixels = as.numeric(in_bin),
    fraction = as.numeric(in_bin) / rep(pixels, each = bins)
  )
  list(
    objects = data.frame(object = seq_len(count), pixels = as.numeric(pixels),
                         mean_thickness = mean_thickness, sd_thickness = sd_thickness,
                         max_thickness = max_thickness),
    histogram = histogram,
    breaks = breaks
  )
}

thickness_breaks <- function(breaks, largest) {
  if (is.numeric(breaks) && length(breaks) == 1L && !is.na(breaks) && breaks >= 1 &&
      breaks == floor(breaks) && is.finite(breaks)) {
    top <- if (largest > 0) largest else 1
    return(seq(0, top, length.out = breaks + 1))
  }
  ok <- is.numeric(breaks) && length(breaks) >= 2L && all(is.finite(breaks)) &&
    all(diff(breaks) > 0)
  if (!ok) {
    vasko_abort(paste(
      "`breaks` must be a whole number of bins (at least 1) or increasing finite bin edges,",
      "at least two."))
  }
  as.double(breaks)
}

# Sums by group 1..count, 0 for a group without values.
group_sums <- function(values, group, count) {
  out <- numeric(count)
  if (length(values) == 0) return(out)
  sums <- rowsum(as.double(values), group, reorder = TRUE)
  out[as.integer(rownames(sums))] <- sums[, 1]
  out
}
