#' Compare thinning methods on one image
#'
#' Thins `image` with each method and measures what usually decides between
#' them: how many pixels are left, whether the skeleton is one pixel wide,
#' whether it keeps the shape's connected pieces and holes, and how long it
#' took.
#'
#' A skeleton counts as one pixel wide when no 2 x 2 block of it is all
#' foreground. Pieces are 8-connected groups of foreground pixels; holes are
#' 4-connected groups of background pixels that do not touch the image's
#' border. A method keeps the topology when both counts are those of the
#' input. Counting is done in R and suits images up to about a million
#' pixels.
#'
#' @inheritParams thin
#' @param methods The methods to compare, by default all of
#'   [thinning_methods()].
#' @return A data frame with one row per method and the columns `method`,
#'   `pixels` (foreground pixels left), `one_pixel_wide`, `pieces`,
#'   `holes`, `pieces_kept`, `holes_kept` and `seconds` (elapsed time of
#'   the thinning alone). Its attribute `"input"` holds the input's
#'   `pixels`, `pieces` and `holes`.
#' @seealso [thin()], [count_pieces()].
#' @export
#' @examples
#' compare_methods(holes, c("zhang_suen", "guo_hall"))
compare_methods <- function(image, methods = thinning_methods(), max_iter = Inf) {
  check_image(image)
  if (!is.character(methods) || length(methods) == 0L ||
      !all(methods %in% thinning_methods())) {
    stop(sprintf("`methods` must be a character vector of thinning methods: %s.",
                 paste(sprintf("\"%s\"", thinning_methods()), collapse = ", ")), call. = FALSE)
  }
  foreground <- is.na(image) | image != 0
  input <- c(pixels = sum(foreground), pieces = count_pieces(image),
             holes = count_holes(image))
  rows <- lapply(methods, function(method) {
    seconds <- system.time(skeleton <- thin(image, method, max_iter))[["elapsed"]]
    pieces <- count_pieces(skeleton)
    holes <- count_holes(skeleton)
    data.frame(method = method, pixels = sum(is.na(skeleton) | skeleton != 0),
               one_pixel_wide = !has_full_block(skeleton),
               pieces = pieces, holes = holes,
               pieces_kept = pieces == input[["pieces"]],
               holes_kept = holes == input[["holes"]],
               seconds = seconds, stringsAsFactors = FALSE)
  })
  result <- do.call(rbind, rows)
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
#' @inheritParams thin
#' @return A single integer.
#' @seealso [compare_methods()].
#' @export
#' @examples
#' ring <- matrix(1L, 5, 5)
#' ring[3, 3] <- 0L
#' count_pieces(ring)
#' count_holes(ring)
#' count_pieces(diag(3))  # one piece: diagonal neighbours touch
count_pieces <- function(image) {
  check_image(image)
  count_groups(is.na(image) | image != 0, diagonal = TRUE)
}

#' @rdname count_pieces
#' @export
count_holes <- function(image) {
  check_image(image)
  if (length(image) == 0L) return(0L)
  background <- !is.na(image) & image == 0
  labels <- label_groups(background, diagonal = FALSE)
  edge <- c(labels[1, ], labels[nrow(labels), ], labels[, 1], labels[, ncol(labels)])
  length(setdiff(unique(labels[!is.na(labels)]), edge))
}

count_groups <- function(mask, diagonal) {
  labels <- label_groups(mask, diagonal)
  length(unique(labels[!is.na(labels)]))
}

# Labels each group of connected TRUE pixels with the smallest index in
# it (NA elsewhere): every pixel takes the smallest label among itself and
# its neighbours, then follows labels to their own labels (pointer
# jumping), until nothing changes.
label_groups <- function(mask, diagonal) {
  size <- dim(mask)
  labels <- matrix(NA_integer_, size[[1]], size[[2]])
  if (!any(mask)) return(labels)
  labels[mask] <- which(mask)
  steps <- rbind(c(-1, 0), c(1, 0), c(0, -1), c(0, 1))
  if (diagonal) steps <- rbind(steps, c(-1, -1), c(-1, 1), c(1, -1), c(1, 1))
  inside <- which(mask)
  repeat {
    smallest <- labels
    for (k in seq_len(nrow(steps))) {
      neighbour <- shift_matrix(labels, steps[k, 1], steps[k, 2])
      smallest[inside] <- pmin(smallest[inside], neighbour[inside], na.rm = TRUE)
    }
    repeat {
      jumped <- smallest
      jumped[inside] <- smallest[smallest[inside]]
      if (identical(jumped, smallest)) break
      smallest <- jumped
    }
    if (identical(smallest, labels)) return(labels)
    labels <- smallest
  }
}

# m[r + dr, c + dc] at [r, c], NA where that falls outside.
shift_matrix <- function(m, dr, dc) {
  out <- matrix(NA_integer_, nrow(m), ncol(m))
  rows <- seq_len(nrow(m)); cols <- seq_len(ncol(m))
  from_rows <- rows + dr; from_cols <- cols + dc
  keep_rows <- from_rows >= 1 & from_rows <= nrow(m)
  keep_cols <- from_cols >= 1 & from_cols <= ncol(m)
  out[rows[keep_rows], cols[keep_cols]] <- m[from_rows[keep_rows], from_cols[keep_cols]]
  out
}

# Whether some 2 x 2 block is all foreground.
has_full_block <- function(image) {
  if (nrow(image) < 2L || ncol(image) < 2L) return(FALSE)
  on <- is.na(image) | image != 0
  n <- nrow(on); m <- ncol(on)
  any(on[-n, -m] & on[-1, -m] & on[-n, -1] & on[-1, -1])
}
