# Every registered routine, every argument position, hundreds of R values:
# each call ends in a result of the right type and shape or in one of the
# library's own errors, and never changes the caller's object.

good_image <- image_rows(
  c(0, 0, 0, 0, 0, 0),
  c(0, 1, 1, 1, 1, 0),
  c(0, 1, 1, 1, 1, 0),
  c(0, 1, 1, 1, 1, 0),
  c(0, 0, 0, 0, 0, 0)
)

# Each routine's arguments, in order: what Rcpp converts it to, and a valid
# value for when another position is probed. Rcpp converts them from the
# second on, then the image.
routine_arguments <- list(
  zhang_suen = list(image = good_image, int = 1L),
  guo_hall = list(image = good_image, int = 1L),
  hilditch = list(image = good_image, int = 1L),
  k3m = list(image = good_image, int = 1L),
  lee = list(image = good_image, int = 1L),
  holt = list(image = good_image, int = 1L),
  opta = list(image = good_image, int = 1L),
  distance_transform = list(image = good_image, int = 1L),
  medial_axis = list(image = good_image),
  skeleton_classes = list(image = good_image),
  skeleton_graph = list(image = good_image, distance = good_image * 1.5),
  prune_skeleton = list(image = good_image, double = 2, int = 3L, int = 0L),
  skeleton_graph_spacing = list(image = good_image, distance = good_image * 1.5,
                                spacing = c(1, 0.5)),
  prune_skeleton_spacing = list(image = good_image, double = 2, int = 3L, int = 0L,
                                spacing = c(0.5, 2)),
  longest_shortest_paths = list(branch_nodes = c(1, 2), branch_nodes = c(2, 3),
                                branch_lengths = c(1, 2.5), node_skeleton = c(1, 1, 1)),
  skeleton_graph_classes = list(image = good_image, distance = good_image * 1.5,
                                spacing = c(1, 0.5)),
  skeleton_summary = list(
    node_table = list(skeleton = c(1, 1, 1), type = c("end", "junction", "end"),
                      pixels = c(1, 1, 1), degree = c(1, 2, 1)),
    branch_table = list(from = c(1, 2), to = c(2, 3), length = c(1, 2.5), pixels = c(2, 3),
                        from_row = c(1L, 1L), from_col = c(1L, 2L), to_row = c(1L, 1L),
                        to_col = c(2L, 4L))),
  connected_medial_axis = list(image = good_image),
  label_components = list(image = good_image, int = 8L, int = 0L),
  fill_holes = list(image = good_image, int = 8L, double = Inf),
  remove_small_objects = list(image = good_image, double = 2, int = 8L),
  local_threshold = list(distance = good_image * 0.5, int = 3L, int = 3L, int = 1L,
                         double = 0.2, double = 0.5, double = 0),
  pixel_values = list(byte_values = good_image),
  otsu_threshold = list(byte_values = good_image * 0.5),
  luminance = list(channels = array(good_image * 0.5, c(dim(good_image), 3))),
  threshold = list(grey_array = good_image * 0.5, double = 0.25, int = 0L),
  euclidean_distance = list(image = good_image, pixel_spacing = c(1, 1.5)),
  medial_axis_with_spacing = list(image = good_image, pixel_spacing = c(2, 0.5)),
  connected_medial_axis_with_spacing = list(image = good_image, pixel_spacing = c(2, 0.5)),
  nearest_background = list(image = good_image, pixel_spacing = c(1, 1)),
  local_thickness = list(image = good_image, pixel_spacing = c(0.5, 1)),
  local_thickness_unboxed = list(image = good_image, pixel_spacing = c(0.5, 1)),
  euclidean_distance_3d = list(volume = array(good_image, c(dim(good_image), 2)),
                               volume_spacing = c(1, 1.5, 2))
)

# Internal routines left out of the probe, with the reason: their arguments
# are strings or they take none, and only package code calls them.
unprobed_routines <- c(
  chamfer_distance_3d = "internal door to the volume chamfer distances by metric name; probed in test-chamfer-distance-3d.R",
  euclidean_distance_3d_path = "internal door to one way of the volume EDT by name, for the tests; probed in test-euclidean-distance-3d.R",
  label_components_3d = "internal: takes volumes, which the probe's image positions do not; probed in test-label-components-3d.R",
  fill_holes_3d = "internal: takes volumes, raw ones giving raw; probed in test-volume-cleanup.R",
  remove_small_objects_3d = "internal: takes volumes, raw ones giving raw; probed in test-volume-cleanup.R",
  local_thickness_3d = "internal: reads the volume uncoerced (integer, logical or raw); probed in test-local-thickness-3d.R",
  local_thickness_3d_lines = "internal reference painting of local_thickness_3d, for the tests; probed in test-local-thickness-3d.R",
  nearest_background_3d_path = "internal door to one way of the volume feature transform by name, for the tests; probed in test-nearest-background-3d.R",
  nearest_background_3d = "internal: reads integer, logical, raw and double volumes as they are, not through Rcpp's conversion; probed in test-nearest-background-3d.R",
  connected_medial_axis_3d = "internal: reads integer, logical, raw or double volumes uncoerced; probed in test-medial-axis-3d.R",
  skeleton_classes_3d = "internal: reads skeleton volumes uncoerced (raw too); probed in test-skeleton-graph-3d.R",
  skeleton_graph_3d = "internal: reads skeleton volumes uncoerced (raw too); probed in test-skeleton-graph-3d.R",
  prune_skeleton_3d = "internal: reads skeleton volumes uncoerced (raw too); probed in test-skeleton-graph-3d.R",
  skeleton_class_projection = "internal: reads skeleton volumes uncoerced, for pictures; probed in test-skeleton-graph-3d.R",
  mask_ones = "internal: reads any R value uncoerced and gives -1 for what is not a 0/1 mask; tested in test-batch.R",
  checked_access = "internal: one checked read and write at an offset, for the tests",
  thinning_method_names = "takes no argument",
  thinning_path = "internal door to one path of a thinning method",
  volume_thinning_path = "internal door to one path of a volume thinning method by name; probed in test-thin-3d.R",
  thinning_rule_tables = "internal: a method's rule in both forms, for the tests",
  distance_map = "internal door to the distance transform by metric name; reads the image uncoerced, with a status; probed in test-distance-input.R",
  thin_image = "internal door to thinning by method name and border, with a status; probed in test-thin-one-read.R",
  vasko_tables = "takes no argument",
  block_levels = "internal: reads any R matrix uncoerced, for pictures; probed in test-picture-blocks.R",
  block_distance = "internal: reads any R matrix uncoerced, for pictures; probed in test-picture-blocks.R",
  block_skeleton = "internal: reads any R matrix uncoerced, for pictures; probed in test-picture-blocks.R",
  skeleton_thinness = "internal: reads any R matrix uncoerced, for compare_methods(); probed in test-picture-blocks.R",
  volume_projections = "internal: reads any R volume uncoerced, for pictures; probed in test-plot-volume.R",
  block_slice = "internal: reads any R volume uncoerced, for pictures; probed in test-plot-volume.R"
)

# The analysis routines' own checks of values that pass the boundary, in
# the order the routine makes them: NULL when the call should succeed.
analysis_message <- function(name, args) {
  values <- unname(Map(as_converted, args, names(args)))
  if (name %in% c("skeleton_graph_spacing", "skeleton_graph_classes", "prune_skeleton_spacing")) {
    spacing <- values[[length(values)]]
    if (length(spacing) != 2 || !all(is.finite(spacing) & spacing > 0)) return("The spacing must be one positive finite number per dimension of the image.")
    return(NULL)
  }
  if (name != "longest_shortest_paths") return(NULL)
  from <- values[[1]]; to <- values[[2]]; len <- values[[3]]; skeleton <- values[[4]]
  if (length(from) != length(to) || length(from) != length(len)) {
    return("`from`, `to` and `length` must have one value per branch.")
  }
  n <- length(skeleton)
  node_ok <- function(v) !is.na(v) & v >= 1 & v <= n & v == floor(v)
  ok <- node_ok(from) & node_ok(to) & !is.na(len) & len >= 0 & is.finite(len)
  if (!all(ok)) return(sprintf("Branch %d has a bad node number or length.", which(!ok)[1]))
  bad_node <- !node_ok(skeleton)
  if (any(bad_node)) return(sprintf("Node %d has a bad skeleton number.", which(bad_node)[1]))
  NULL
}

routine_of <- function(name) get(paste0(name, "_cpp"), envir = asNamespace("vasko"))

# The pixel classes as skeleton_classes_cpp() gives them, with only a dim.
skeleton_classes_cpp_of <- function(image) {
  array(as.vector(vasko:::skeleton_classes_cpp(image), "integer"), dim(image)[1:2])
}

# The values R can hand to .Call, built from a few prototypes of every kind.
probe_values <- function() {
  probe_classes <- new.env()
  methods::setClass("vasko_probe", methods::representation(x = "numeric"),
                    where = probe_classes)
  methods::setClass("vasko_probe_matrix", contains = "matrix", where = probe_classes)

  scalars <- list(
    logical = c(TRUE, FALSE, NA),
    integer = c(0L, 1L, -1L, 2L, 7L, NA, .Machine$integer.max, -.Machine$integer.max),
    double = c(0, 1, 2.9, -0.5, NA, NaN, Inf, -Inf, 2^31, -2^31 - 1, 1e300, -1e300,
               .Machine$double.xmax, 5e-324),
    complex = c(0+0i, 1+0i, 1+1i, NA, complex(real = Inf, imaginary = 0)),
    character = c("0", "1", "5", NA, ""),
    raw = as.raw(c(0, 1, 255))
  )
  values <- list()
  add <- function(name, value) values[name] <<- list(value)

  for (type in names(scalars)) {
    pool <- scalars[[type]]
    add(paste(type, "empty"), vector(type, 0))
    for (i in seq_along(pool)) add(paste(type, "scalar", i), pool[i])
    add(paste(type, "pair"), pool[1:2])
    add(paste(type, "vector"), rep_len(pool, 9))
    add(paste(type, "1-d array"), array(rep_len(pool, 4), 4))
    add(paste(type, "3-d array"), array(rep_len(pool, 8), c(2, 2, 2)))
    add(paste(type, "0 x 3"), matrix(vector(type, 0), 0, 3))
    add(paste(type, "3 x 0"), matrix(vector(type, 0), 3, 0))
    add(paste(type, "1 x 1"), matrix(pool[length(pool)], 1, 1))
    add(paste(type, "1 x 7"), matrix(rep_len(pool, 7), 1, 7))
    add(paste(type, "7 x 1"), matrix(rep_len(pool, 7), 7, 1))
    # Mostly 0/1 with every odd value of the type sprinkled in.
    shape <- matrix(rep_len(pool[c(2, 2, 1, 2, 2)], 64), 8, 8)
    shape[sample.int(64, length(pool))] <- pool
    add(paste(type, "8 x 8"), shape)
    add(paste(type, "8 x 8 all first"), matrix(pool[1], 8, 8))
    add(paste(type, "8 x 8 all second"), matrix(pool[2], 8, 8))
    decorated <- shape
    dimnames(decorated) <- list(letters[1:8], LETTERS[1:8])
    attr(decorated, "note") <- list(1, "a")
    class(decorated) <- c("vasko_odd", "matrix")
    add(paste(type, "8 x 8 with class and attributes"), decorated)
    for (i in 1:6) {
      nr <- sample(3:12, 1)
      nc <- sample(3:12, 1)
      add(sprintf("%s %d x %d random", type, nr, nc),
          matrix(sample(pool, nr * nc, replace = TRUE, prob = c(4, 4, rep(1, length(pool) - 2))), nr, nc))
    }
    named <- pool[1]
    names(named) <- "n"
    attr(named, "extra") <- TRUE
    add(paste(type, "named scalar"), named)
  }

  big <- matrix(0L, 40, 30)
  big[5:35, 4:26] <- 1L
  add("integer 40 x 30 block", big)
  add("double 40 x 30 block", big * 1)
  add("logical 40 x 30 block", big == 1L)
  add("integer 1 x 200", matrix(rep(c(0L, 1L, 1L), length.out = 200), 1))
  add("integer 200 x 1", matrix(rep(c(1L, 0L, 1L), length.out = 200), 200))
  add("double 8 x 8 random", matrix(runif(64, -3, 3), 8, 8))
  add("ALTREP sequence", 1:9)
  add("ALTREP scalar", 3:3)
  add("ALTREP sequence with dim", structure(1:16, dim = c(4L, 4L)))
  add("deferred string", as.character(1:9))

  add("NULL", NULL)
  add("list", list(1, 2))
  add("list of one", list(1L))
  add("empty list", list())
  add("list matrix", matrix(list(1, 0, 1, 0), 2, 2))
  add("data frame", data.frame(a = 1:3, b = c(0, 1, 0)))
  add("empty data frame", data.frame())
  add("factor", factor(c("a", "b", "a")))
  add("factor scalar", factor("a"))
  add("factor matrix", structure(factor(c("a", "b", "a", "b")), dim = c(2L, 2L)))
  add("Date", as.Date("2026-12-20"))
  add("POSIXct", as.POSIXct("2026-12-20 03:00:00", tz = "UTC"))
  add("POSIXlt", as.POSIXlt("2026-12-20 03:00:00", tz = "UTC"))
  add("difftime matrix", structure(matrix(c(0, 1, 1, 0), 2), class = "difftime", units = "secs"))
  add("table", table(c(1, 1, 2), c(1, 2, 2)))
  add("ts matrix", ts(matrix(c(0, 1, 1, 0, 1, 1), 3, 2)))
  add("formula", y ~ x)
  add("symbol", quote(x))
  add("call", quote(f(1)))
  add("expression", expression(1, 2))
  add("pairlist", pairlist(a = 1))
  add("closure", function(x) x)
  add("builtin", sum)
  add("special", `if`)
  add("empty environment", new.env())
  env <- new.env()
  assign("x", 1, envir = env)
  add("environment with one object", env)
  add("global environment", globalenv())
  add("external pointer", methods::new("externalptr"))
  add("S4 object", methods::new("vasko_probe", x = 1))
  add("S4 integer matrix", methods::new("vasko_probe_matrix", matrix(c(0L, 1L), 4, 4)))
  add("S4 class representation", methods::getClass("vasko_probe", where = probe_classes))
  values
}

# The outcome the boundary promises for a value converted to `kind`: the
# library's message (it must be one of its own), or NULL for a result.
boundary_message <- function(value, kind) {
  coercible <- c("logical", "integer", "double", "complex", "raw")
  target <- if (kind %in% c("image", "int", "volume")) "integer" else "double"
  if (kind %in% c("int", "double")) {
    # R's Rf_length: objects in an environment, 1 for a function or symbol.
    extent <- if (isS4(value) || is.environment(value) || is.function(value) ||
                  is.symbol(value)) length(value) else length(unclass(value))
    if (extent != 1) return(sprintf("Expecting a single value: [extent=%d].", extent))
  }
  # Raw volumes are read as they are, one byte a voxel.
  if (kind == "byte_values") kind <- if (is.raw(value)) return(NULL) else "values"
  # Grey matrices and volumes to threshold; raw ones read as they are.
  if (kind == "grey_array") {
    if (!typeof(value) %in% c("logical", "integer", "double", "raw")) {
      return(sprintf("Expecting a logical, integer or double vector: [type=%s].", typeof(value)))
    }
    return(if (!length(dim(value)) %in% 2:3) "Not a matrix.")
  }
  if (kind %in% c("values", "matrix", "channels")) {
    if (!typeof(value) %in% c("logical", "integer", "double")) {
      return(sprintf("Expecting a logical, integer or double vector: [type=%s].", typeof(value)))
    }
    if (kind == "channels" && (length(dim(value)) != 3 || !dim(value)[3] %in% 1:4)) {
      return("Expecting an array of height x width x 1 to 4 channels.")
    }
    if (kind == "matrix" && length(dim(value)) != 2) return("Not a matrix.")
    return(NULL)
  }
  if (kind %in% c("node_table", "branch_table")) {
    return(table_message(value, kind))
  }
  if (!typeof(value) %in% coercible) {
    return(sprintf("Not compatible with requested type: [type=%s; target=%s].",
                   typeof(value), target))
  }
  if (kind %in% c("image", "distance") && length(dim(value)) != 2) return("Not a matrix.")
  if (kind == "volume" && !length(dim(value)) %in% 2:3) {
    return("The image must be a matrix or a three-dimensional array.")
  }
  if (kind == "volume_spacing") {
    spacing <- suppressWarnings(as.vector(unclass(value), "double"))
    if (length(spacing) != 3 || !all(is.finite(spacing) & spacing > 0)) {
      return("The spacing must be one positive finite number per dimension of the image.")
    }
  }
  if (kind == "pixel_spacing") {
    spacing <- suppressWarnings(as.vector(unclass(value), "double"))
    if (length(spacing) != 2 || !all(is.finite(spacing) & spacing > 0)) {
      return("The spacing must be one positive finite number per dimension of the image.")
    }
  }
  NULL
}

# skeleton_summary_cpp() reads a graph's tables: lists of named columns.
table_message <- function(value, kind) {
  numbers <- if (kind == "node_table") c("skeleton", "pixels", "degree") else
    c("from", "to", "length", "pixels", "from_row", "from_col", "to_row", "to_col")
  is_number <- function(name) {
    column <- value[[match(name, names(value))]]
    typeof(column) %in% c("logical", "integer", "double") && !is.factor(column)
  }
  ok <- typeof(value) == "list" && !is.null(names(value)) && all(numbers %in% names(value)) &&
    all(vapply(numbers, is_number, logical(1))) && (kind == "branch_table" || "type" %in% names(value))
  if (ok) return(NULL)
  if (kind == "node_table") {
    "The node table must be a list with the numeric columns skeleton, pixels and degree, and type."
  } else {
    paste("The branch table must be a list with the numeric columns from, to, length, pixels,",
          "from_row, from_col, to_row and to_col.")
  }
}

library_messages <- c(
  "^The (node|branch) table must be a list with the numeric columns [a-z_, ]+\\.$",
  "^Expecting a single value: \\[extent=[0-9]+\\]\\.$",
  "^Not compatible with requested type: \\[type=[a-zA-Z0-9]+; target=(integer|double)\\]\\.$",
  "^Not a matrix\\.$",
  "^Unknown metric code passed to distance_transform_cpp\\.$",
  "^`from`, `to` and `length` must have one value per branch\\.$",
  "^Branch [0-9]+ has a bad node number or length\\.$",
  "^Node [0-9]+ has a bad skeleton number\\.$",
  "^Connectivity must be 4 or 8\\.$",
  "^Unknown local threshold method\\.$",
  "^The window must have an odd number of rows and of columns\\.$",
  "^Expecting a logical, integer or double vector: \\[type=[a-zA-Z0-9]+\\]\\.$",
  "^Expecting an array of height x width x 1 to 4 channels\\.$",
  "^The spacing must be one positive finite number per dimension of the image\\.$",
  "^The image must be a matrix or a three-dimensional array\\.$"
)

# R's own coercion warnings are part of the contract; anything else is not.
coercion_warnings <- c(
  "NAs introduced by coercion to integer range",
  "imaginary parts discarded in coercion"
)

run_routine <- function(name, args) {
  warnings <- character(0)
  outcome <- withCallingHandlers(
    tryCatch(list(value = do.call(routine_of(name), args, quote = TRUE)),
             error = function(e) list(error = e)),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
  )
  outcome$warnings <- warnings
  outcome
}

# An argument as the routine sees it after R's coercion, attributes kept.
as_converted <- function(value, kind) {
  type <- if (kind %in% c("image", "int", "volume")) "integer" else "double"
  if (kind %in% c("int", "double")) return(suppressWarnings(as.vector(value, type)))
  if (kind %in% c("pixel_spacing", "volume_spacing")) return(suppressWarnings(as.vector(unclass(value), type)))
  if (kind == "grey_array" && is.raw(value)) return(value)
  if (typeof(value) == type) return(value)
  converted <- suppressWarnings(as.vector(unclass(value), type))
  # A distance map's values are all a routine reads of it (and R refuses
  # some classes, such as factor, on doubles).
  attributes(converted) <- if (kind %in% c("image", "volume")) attributes(value) else list(dim = dim(value))
  converted
}

# Each check gives the problems it finds, so that thousands of calls cost a
# handful of expectations and a failure lists every offending call.
result_problems <- function(name, image, result) {
  image <- as_converted(image, "image")
  shape <- list(dim = dim(image))
  # Values compared without the class, which may be a factor's.
  pixels <- as.vector(unclass(image))
  # The copy routines may only clear pixels: thinning clears pixels holding
  # exactly 1, pruning any skeleton (non-zero) pixel.
  cleared_only <- function(clearable) {
    out <- as.vector(unclass(result))
    kept <- (is.na(pixels) & is.na(out)) | (!is.na(pixels) & !is.na(out) & pixels == out)
    cleared <- clearable & !is.na(out) & out == 0L
    c(if (typeof(result) != "integer") "type",
      if (!identical(attributes(result), attributes(image))) "attributes",
      if (!all(kept | cleared)) "a pixel changed in a way the routine never changes one")
  }
  plain_map <- function(type, values_ok) c(
    if (typeof(result) != type) "type",
    if (!identical(attributes(result), shape)) "attributes",
    if (!values_ok(as.vector(result))) "values"
  )
  switch(name,
    label_components = plain_map("integer", function(v) all(v >= 0L)),
    fill_holes = plain_map("integer", function(v) all(v %in% 0:1)),
    remove_small_objects = plain_map("integer", function(v) all(v %in% 0:1)),
    local_threshold = plain_map("double", function(v) TRUE),
    connected_medial_axis = ,
    connected_medial_axis_with_spacing = ,
    medial_axis = ,
    medial_axis_with_spacing = c(
      if (!identical(names(result), c("skeleton", "distance"))) "list names",
      if (!identical(attributes(result$skeleton), shape)) "skeleton attributes",
      if (!identical(attributes(result$distance), shape)) "distance attributes",
      if (typeof(result$skeleton) != "integer" || !all(result$skeleton %in% 0:1)) "skeleton values",
      if (typeof(result$distance) != "double" || !all(result$distance >= 0)) "distance values"
    ),
    distance_transform = ,
    euclidean_distance = ,
    euclidean_distance_3d = ,
    local_thickness_unboxed = ,
    local_thickness = c(
      if (!identical(attributes(result), shape)) "attributes",
      if (typeof(result) != "double" || !all(result >= 0)) "values"
    ),
    nearest_background = c(
      if (!identical(names(result), c("row", "col"))) "list names",
      if (!identical(lapply(result, attributes), list(row = shape, col = shape))) "attributes",
      if (!all(vapply(result, typeof, "") == "integer")) "type",
      if (!all(is.na(result$row) | result$row %in% seq_len(nrow(image))) ||
          !all(is.na(result$col) | result$col %in% seq_len(ncol(image)))) "values"
    ),
    skeleton_classes = c(
      if (typeof(result) != "integer") "type",
      if (!identical(attributes(result), attributes(image))) "attributes",
      if (!all(unclass(result) %in% 0:4) ||
          !all((unclass(result) == 0L) == (!is.na(pixels) & pixels == 0L))) "classes"
    ),
    skeleton_graph_spacing = ,
    skeleton_graph_classes = c(
      if (!is.list(result) || is.object(result)) "not a plain list",
      if (!all(vapply(result[c("nodes", "branches", "paths")],
                      function(t) is.list(t) && all(vapply(t, is.atomic, logical(1))),
                      logical(1)))) "not lists of columns",
      if (name == "skeleton_graph_classes" &&
          !identical(result$classes, unclass(skeleton_classes_cpp_of(image)))) "classes"
    ),
    skeleton_graph = ,
    longest_shortest_paths = ,
    skeleton_summary = c(
      if (!is.list(result) || is.object(result)) "not a plain list",
      if (!all(vapply(result, is.atomic, logical(1)))) "not a list of vectors"
    ),
    prune_skeleton = ,
    prune_skeleton_spacing = cleared_only(is.na(pixels) | pixels != 0L),
    pixel_values = if (typeof(result) != "double" || length(result) != 5L) "summary",
    otsu_threshold = if (typeof(result) != "double" || length(result) != 1L) "cut",
    luminance = if (typeof(result) != "double" || !identical(attributes(result), list(dim = dim(image)[1:2]))) "grey",
    threshold = c(
      if (!identical(attributes(result), shape)) "attributes",
      # Raw (for raw values) or integer.
      if (!typeof(result) %in% c("integer", "raw") || !all(as.integer(result) %in% 0:1)) "values"
    ),
    cleared_only(!is.na(pixels) & pixels == 1L)
  )
}

call_problems <- function(name, args, position) {
  value <- args[[position]]
  kind <- names(args)[position]
  before <- serialize(value, NULL)
  outcome <- run_routine(name, unname(args))
  problems <- c(
    if (!identical(serialize(value, NULL), before)) "argument changed",
    if (!all(outcome$warnings %in% coercion_warnings)) {
      paste("warned:", paste(outcome$warnings, collapse = "; "))
    }
  )
  expected <- boundary_message(value, kind)
  if (name == "distance_transform" && is.null(expected) && kind == "int" &&
      !(as_converted(value, kind) %in% 0:2)) {
    expected <- "Unknown metric code passed to distance_transform_cpp."
  }
  if (is.null(expected)) expected <- analysis_message(name, args)
  # The settings each routine checks, in the order it checks them.
  connectivity_at <- c(label_components = 2L, fill_holes = 2L, remove_small_objects = 3L)
  if (is.null(expected) && identical(position, connectivity_at[name][[1]]) &&
      !(as_converted(value, kind) %in% c(4L, 8L))) {
    expected <- "Connectivity must be 4 or 8."
  }
  if (is.null(expected) && name == "local_threshold" && position %in% 2:4) {
    converted <- as_converted(value, kind)
    if (position == 4L && !(converted %in% 0:1)) {
      expected <- "Unknown local threshold method."
    } else if (position %in% 2:3 && (is.na(converted) || converted < 1L || converted %% 2L == 0L)) {
      expected <- "The window must have an odd number of rows and of columns."
    }
  }
  if (is.null(expected)) {
    if (!is.null(outcome$error)) {
      return(c(problems, paste("failed:", conditionMessage(outcome$error))))
    }
    # A coerced argument behaves exactly like its coercion.
    coerced <- unname(Map(as_converted, args, names(args)))
    return(c(problems, result_problems(name, args[[1]], outcome$value),
             if (!identical(outcome$value, do.call(routine_of(name), coerced, quote = TRUE))) {
               "differs from the result for the coerced arguments"
             }))
  }
  if (is.null(outcome$error)) return(c(problems, paste("returned a result instead of:", expected)))
  message <- conditionMessage(outcome$error)
  c(problems,
    if (!any(vapply(library_messages, grepl, logical(1), x = message))) {
      paste("raised a message not of the library:", message)
    } else if (!identical(message, expected)) {
      paste("raised", message, "instead of", expected)
    },
    if (!identical(class(outcome$error)[-1], c("C++Error", "error", "condition"))) {
      paste("condition class", paste(class(outcome$error), collapse = "/"))
    })
}

test_that("every registered routine is probed", {
  registered <- sub("^_vasko_", "", names(getDLLRegisteredRoutines("vasko")$.Call))
  expect_setequal(paste0(c(names(routine_arguments), names(unprobed_routines)), "_cpp"),
                  registered)
})

test_that("registered routines give a result or their own error for any R value in any position", {
  set.seed(20261221)
  values <- probe_values()
  expect_gt(length(values), 200)
  tried <- 0L
  for (name in names(routine_arguments)) {
    defaults <- routine_arguments[[name]]
    for (position in seq_along(defaults)) {
      problems <- character(0)
      for (value_name in names(values)) {
        args <- defaults
        args[position] <- list(values[[value_name]])
        found <- call_problems(name, args, position)
        if (length(found) > 0) problems <- c(problems, paste0(value_name, ": ", found))
        tried <- tried + 1L
      }
      expect_identical(problems, character(0), label = sprintf("%s, argument %d", name, position))
    }
  }
  expect_gt(tried, 4000)
})

test_that("registered routines refuse a long vector for a single value without touching it", {
  skip_on_cran()
  available <- tryCatch({
    meminfo <- readLines("/proc/meminfo")
    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^MemAvailable", meminfo, value = TRUE))) * 1024
  }, error = function(e) 0, warning = function(w) 0)
  skip_if(length(available) != 1 || available < 6 * 2^30, "not enough free memory for a long vector")
  long <- raw(2^31)
  for (name in names(routine_arguments)) {
    args <- routine_arguments[[name]]
    for (position in which(names(args) %in% c("int", "double"))) {
      probed <- unname(args)
      probed[position] <- list(long)
      outcome <- run_routine(name, probed)
      expect_s3_class(outcome$error, "Rcpp::not_compatible")
      expect_identical(conditionMessage(outcome$error), "Expecting a single value: [extent=2147483648].",
                       label = paste(name, "argument", position))
    }
  }
  expect_identical(length(long), 2^31)
  expect_identical(long[c(1, 2^30, 2^31)], as.raw(c(0, 0, 0)))
})
