# The measure layer of process_images() and its summary table.

as_measure <- function(measure) {
  if (is.function(measure)) return(measure)
  # The standard measurements by name: the workers have the function.
  if (isTRUE(measure)) return("standard")
  if (isFALSE(measure)) return(NULL)
  vasko_abort("`measure` must be TRUE, FALSE or a function of (result, image).", "argument")
}

check_measures <- function(measures) {
  measures <- as.list(measures)
  ok <- length(measures) == 0L || (!is.null(names(measures)) && all(nzchar(names(measures))) &&
    all(vapply(measures, function(m) is.atomic(m) && length(m) == 1L, logical(1))))
  if (!ok) stop("`measure` must return a named list of single values.", call. = FALSE)
  reserved <- intersect(names(measures), summary_columns)
  if (length(reserved) > 0L) {
    stop(sprintf("`measure` must not return the summary's own columns: %s.",
                 paste(reserved, collapse = ", ")), call. = FALSE)
  }
  measures
}

# The standard measurements: the foreground given to `fun`, and the
# skeleton's or distance map's key numbers.
measure_result <- function(result, image) {
  values <- list(pixels_before = count_foreground(image))
  # The list of medial_axis() holds both.
  both <- is.list(result) && all(c("skeleton", "distance") %in% names(result))
  skeleton <- if (both) result$skeleton else result
  distance <- if (both) result$distance else result
  ones <- mask_ones(skeleton)
  if (!is.na(ones)) values <- c(values, skeleton_measures(skeleton, ones))
  if (length(dim(distance)) %in% 2:3 && is.double(distance)) {
    values$max_distance <- max(distance, 0, na.rm = TRUE)
  }
  values
}

# A double count, which stays exact past 2^31 pixels where sum() of a
# logical matrix would overflow.
count_foreground <- function(image) {
  ones <- mask_ones(image)
  if (!is.na(ones)) return(ones)
  as.numeric(length(which(image != 0)))
}

# The 1s of a 0/1 integer or logical matrix (or volume) without NA, counted
# in the pass that checks it; NA for anything else.
mask_ones <- function(x) {
  if (!length(dim(x)) %in% 2:3 || !(is.integer(x) || is.logical(x))) return(NA_real_)
  ones <- mask_ones_cpp(x)
  if (ones < 0) NA_real_ else ones
}

is_mask <- function(x) !is.na(mask_ones(x))

# Of a skeleton that mask_ones() has counted: skeleton_graph()'s numbers.
# A matrix, checked already, goes straight to the graph's compiled tables,
# without the data frames that skeleton_graph() builds around them.
skeleton_measures <- function(skeleton, ones) {
  tables <- if (is.matrix(skeleton) && !is.object(skeleton)) {
    skeleton_graph_spacing_cpp(skeleton, matrix(NA_real_, 0, 0), c(1, 1))
  } else {
    skeleton_graph(skeleton)
  }
  types <- tables$nodes$type
  list(pixels_after = ones,
       end_points = as.numeric(sum(types == "end")),
       junctions = as.numeric(sum(types == "junction")),
       branches = as.numeric(length(tables$branches$length)),
       branch_length = sum(tables$branches$length),
       # Every piece of a skeleton has a node (a cycle without ends or
       # junctions gets one), numbered by its piece.
       components = as.numeric(length(unique(tables$nodes$skeleton))))
}

# The summary --------------------------------------------------------------

summary_columns <- c("name", "input", "status", "message", "seconds", "output")

summary_table <- function(rows, jobs) {
  measured <- unique(unlist(lapply(rows, function(row) setdiff(names(row), summary_columns))))
  column <- function(field, convert, empty) {
    vapply(rows, function(row) if (is.null(row[[field]])) empty else convert(row[[field]]), empty)
  }
  table <- data.frame(name = jobs$name, input = jobs$input,
                      status = column("status", as.character, NA_character_),
                      message = column("message", as.character, NA_character_),
                      seconds = column("seconds", as.numeric, NA_real_),
                      output = column("output", as.character, NA_character_))
  for (field in measured) {
    values <- lapply(rows, function(row) if (is.null(row[[field]])) NA else row[[field]])
    table[[field]] <- unlist(values)
  }
  if (nrow(jobs$skipped) > 0L) {
    skipped <- data.frame(name = jobs$skipped$name, input = jobs$skipped$input, status = "skipped",
                          message = jobs$skipped$reason, seconds = NA_real_, output = NA_character_)
    for (field in measured) skipped[[field]] <- rep(NA, nrow(skipped))
    table <- rbind(table, skipped)
  }
  rownames(table) <- NULL
  table
}
