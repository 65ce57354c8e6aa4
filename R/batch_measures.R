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
  if (is_mask(result)) {
    values <- c(values, skeleton_measures(result))
  } else if (is.list(result) && all(c("skeleton", "distance") %in% names(result))) {
    if (is_mask(result$skeleton)) values <- c(values, skeleton_measures(result$skeleton))
    if (length(dim(result$distance)) %in% 2:3 && is.double(result$distance)) {
      values$max_distance <- max(result$distance, 0, na.rm = TRUE)
    }
  } else if (length(dim(result)) %in% 2:3 && is.double(result)) {
    values$max_distance <- max(result, 0, na.rm = TRUE)
  }
  values
}

# A double count, which stays exact past 2^31 pixels where sum() of a
# logical matrix would overflow.
count_foreground <- function(image) {
  if (is_mask(image)) return(count_mask(image))
  as.numeric(length(which(image != 0)))
}

# The 1s of a matrix known to be a mask, summed without the comparison's copy.
count_mask <- function(mask) {
  if (length(mask) <= .Machine$integer.max) return(as.numeric(sum(mask)))
  as.numeric(length(which(mask != 0)))
}

# A 0/1 integer or logical matrix (or volume) without NA, checked in one
# compiled pass.
is_mask <- function(x) {
  if (!length(dim(x)) %in% 2:3 || !(is.integer(x) || is.logical(x))) return(FALSE)
  values <- pixel_values_cpp(x)
  values[["missing"]] == 0 && values[["zero_one"]] == 1
}

# Of a skeleton that is_mask() has passed.
skeleton_measures <- function(skeleton) {
  graph <- skeleton_graph(skeleton)
  types <- graph$nodes$type
  list(pixels_after = count_mask(skeleton),
       end_points = as.numeric(sum(types == "end")),
       junctions = as.numeric(sum(types == "junction")),
       branches = as.numeric(nrow(graph$branches)),
       branch_length = sum(graph$branches$length),
       # Every piece of a skeleton has a node (a cycle without ends or
       # junctions gets one), numbered by its piece.
       components = as.numeric(length(unique(graph$nodes$skeleton))))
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
