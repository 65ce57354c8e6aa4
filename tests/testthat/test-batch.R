# Shapes small enough for a quick batch: the bundled images and a bar.
batch_shapes <- function() {
  bar <- matrix(0L, 7, 9)
  bar[2:6, 2:8] <- 1L
  list(word = word, holes = holes, bar = bar)
}

# A folder holding the shapes as black-on-white PNG files.
shape_folder <- function(shapes = batch_shapes()) {
  folder <- tempfile("shapes")
  dir.create(folder)
  for (name in names(shapes)) png::writePNG(1 - shapes[[name]], file.path(folder, paste0(name, ".png")))
  folder
}

# The summary without its timings, which differ from run to run.
untimed <- function(summary) {
  summary$seconds <- NULL
  summary
}

without_summary <- function(results) {
  attr(results, "summary") <- NULL
  results
}

with_plan <- function(strategy, code, ...) {
  old <- future::plan(strategy, ...)
  on.exit(future::plan(old), add = TRUE)
  code
}

test_that("process_images() gives the same results under sequential, multisession and batchtools plans", {
  skip_if_not_installed("png")
  shapes <- batch_shapes()
  folder <- shape_folder(shapes)
  expected <- lapply(shapes, thin, method = "guo_hall")[sort(names(shapes))]
  names(expected) <- paste0(names(expected), ".png")
  run_all <- function(label, random = TRUE) {
    runs <- list(memory = without_summary(process_images(folder, method = "guo_hall", invert = TRUE)),
                 disk = process_images(folder, method = "guo_hall", invert = TRUE,
                                       output = file.path(tempdir(), paste0("batch-", label))))
    if (random) {
      set.seed(7)
      runs$random <- without_summary(process_images(shapes, function(x) stats::runif(1), chunk_size = 2))
      # Chunks of the default sizes, unequal under two workers.
      many <- rep(shapes, 4)
      names(many) <- paste0(names(many), rep(1:4, each = 3))
      runs$guided <- without_summary(process_images(many, function(x) c(sum(x), stats::runif(1))))
    }
    runs
  }
  sequential <- with_plan(future::sequential, run_all("sequential"))
  expect_identical(sequential$memory, expected)
  expect_identical(sequential$disk$status, rep("ok", 3))
  expect_identical(sequential$disk$pixels_after, vapply(expected, sum, numeric(1), USE.NAMES = FALSE))
  written <- file.path(tempdir(), "batch-sequential", sequential$disk$output)
  expect_identical(lapply(written, read_binary), unname(expected))

  multisession <- with_plan(future::multisession, workers = 2, {
    runs <- run_all("multisession")
    # A worker that dies takes only its own image with it, and the plan
    # works afterwards.
    dies_on_bar <- function(image) if (length(image) == 63L) quit(save = "no") else thin(image)
    # Two deaths: the chunk of three, then the image alone.
    restarts <- 0
    withCallingHandlers(
      expect_warning(dead <- process_images(shapes, dies_on_bar, chunk_size = 3),
                     "1 of 3 images failed: bar.", fixed = TRUE),
      vasko_warning_worker = function(w) {
        restarts <<- restarts + 1
        invokeRestart("muffleWarning")
      })
    expect_identical(restarts, 2)
    expect_identical(attr(dead, "summary")$status, c("ok", "ok", "error"))
    expect_match(attr(dead, "summary")$message[[3]], "the R process working on this image stopped")
    expect_identical(without_summary(dead)[1:2], lapply(shapes[1:2], thin))
    expect_identical(without_summary(process_images(shapes[3])), list(bar = thin(shapes$bar)))
    # Masks come back from the workers with their type, names and attributes.
    named_mask <- function(image) {
      mask <- thin(image) == 1L
      dimnames(mask) <- list(NULL, paste0("c", seq_len(ncol(mask))))
      mask
    }
    tagged <- function(image) structure(thin(image), source = "test")
    for (f in list(named_mask, tagged)) {
      expect_identical(without_summary(process_images(shapes, f)), lapply(shapes, f))
    }
    runs
  })
  for (part in c("memory", "random", "guided")) expect_identical(multisession[[part]], sequential[[part]])
  expect_identical(untimed(multisession$disk), untimed(sequential$disk))

  # Every chunk is a batchtools job of a few seconds.
  skip_on_cran()
  skip_if_not_installed("future.batchtools")
  old <- options(future.cache.path = tempfile("future"))
  on.exit(options(old), add = TRUE)
  batchtools <- with_plan(future.batchtools::batchtools_local, run_all("batchtools", random = FALSE))
  expect_identical(batchtools$memory, sequential$memory)
  expect_identical(untimed(batchtools$disk), untimed(sequential$disk))
})

test_that("process_images() resumes an interrupted run to the summary of an uninterrupted one", {
  skip_if_not_installed("png")
  shapes <- c(batch_shapes(), list(ring = 1L - diag(6L)))
  complete_folder <- tempfile("complete")
  complete <- process_images(shapes, method = "k3m", output = complete_folder)

  # The user's function stops the run (as Ctrl-C would) after two images.
  # The count is kept in an environment, which a future's copy of the
  # function shares.
  count <- new.env()
  interrupting <- function(image, limit, ...) {
    count$calls <- count$calls + 1
    if (count$calls > limit) stop(structure(class = c("batch_interrupt", "condition"),
                                            list(message = "interrupted", call = NULL)))
    thin(image, ...)
  }
  count$calls <- 0
  folder <- tempfile("resumed")
  stopped <- tryCatch(process_images(shapes, interrupting, limit = 2, method = "k3m", output = folder),
                      batch_interrupt = function(e) "stopped")
  expect_identical(stopped, "stopped")
  expect_setequal(list.files(folder), c("word.png", "holes.png"))

  count$calls <- 0
  resumed <- process_images(shapes, interrupting, limit = Inf, method = "k3m", output = folder)
  expect_identical(count$calls, 2)
  expect_identical(untimed(resumed), untimed(complete))
  read_summary <- function(folder) untimed(utils::read.csv(file.path(folder, "summary.csv")))
  expect_identical(read_summary(folder), read_summary(complete_folder))
  for (file in complete$output) {
    expect_identical(read_binary(file.path(folder, file)), read_binary(file.path(complete_folder, file)))
  }

  # A result file that is gone is made again; overwrite = TRUE redoes all.
  unlink(file.path(folder, "bar.png"))
  count$calls <- 0
  again <- process_images(shapes, interrupting, limit = Inf, method = "k3m", output = folder)
  expect_identical(count$calls, 1)
  expect_identical(untimed(again), untimed(complete))
  count$calls <- 0
  process_images(shapes, interrupting, limit = Inf, method = "k3m", output = folder, overwrite = TRUE)
  expect_identical(count$calls, 4)
})

test_that("process_images() keeps going past an image that fails, and relays warnings", {
  images <- list(good = word, bad = matrix(0, 2, 2), also_good = holes)
  picky <- function(image) {
    if (length(image) == 4L) stop("too small to thin")
    if (sum(image) > 10000) warning("a big one")
    thin(image)
  }
  expect_warning(
    expect_warning(results <- process_images(images, picky), "also_good: a big one", fixed = TRUE),
    "1 of 3 images failed: bad.", fixed = TRUE)
  expect_identical(results$good, thin(word))
  expect_s3_class(results$bad, "error")
  expect_identical(conditionMessage(results$bad), "too small to thin")
  summary <- attr(results, "summary")
  expect_identical(summary$status, c("ok", "error", "ok"))
  expect_identical(summary$message, c(NA, "too small to thin", NA))
  # With a folder, the row is all that is left of the failure.
  expect_warning(
    expect_warning(summary <- process_images(images, picky, output = tempfile("failing")), "1 of 3"),
    "a big one")
  expect_identical(summary$output, c("good.png", NA, "also_good.png"))
})

test_that("process_images() reads folders, names colliding files by their paths and says what it skips", {
  skip_if_not_installed("png")
  root <- tempfile("collide")
  dir.create(file.path(root, "day1"), recursive = TRUE)
  dir.create(file.path(root, "day2"))
  png::writePNG(1 - word, file.path(root, "day1", "scan.png"))
  png::writePNG(1 - holes, file.path(root, "day2", "scan.png"))
  png::writePNG(1 - holes, file.path(root, "day1", "scan.PNG.png"))
  files <- c(file.path(root, "day1", "scan.png"), file.path(root, "day2", "scan.png"),
             file.path(root, "day1", "scan.PNG.png"))
  summary <- process_images(files, invert = TRUE, output = file.path(root, "out"))
  paths <- normalizePath(files)
  expect_identical(summary$name, c(paths[1:2], "scan.PNG.png"))
  expect_identical(summary$input, paths)
  expect_identical(summary$output, c("day1_scan_png.png", "day2_scan_png.png", "scan.PNG.png"))
  expect_identical(read_binary(file.path(root, "out", summary$output[[2]])), thin(holes))
  results <- process_images(files[1:2], invert = TRUE)
  expect_identical(names(results), paths[1:2])

  # In a folder, other files and sub-folders are listed as skipped; TIFF files
  # go to read_binary(), which reads them or says why not.
  folder <- file.path(root, "day1")
  writeLines("not an image", file.path(folder, "notes.txt"))
  file.copy(file.path(folder, "scan.png"), file.path(folder, "scan.tif"))
  dir.create(file.path(folder, "old"))
  expect_message(
    summary <- suppressWarnings(process_images(folder, invert = TRUE, output = file.path(folder, "out"))),
    "Skipping 2 entries of .*: notes.txt \\(not a PNG, JPEG or TIFF file by its extension\\), old \\(a folder")
  status <- stats::setNames(summary$status, summary$name)
  expect_identical(status[c("scan.png", "scan.PNG.png", "notes.txt", "old")],
                   c(scan.png = "ok", scan.PNG.png = "ok", notes.txt = "skipped", old = "skipped"))
  tiff <- summary[summary$name == "scan.tif", ]
  expect_true(tiff$status == "ok" || grepl("scan.tif", tiff$message, fixed = TRUE))
})

test_that("process_images() takes rasters and arrays as images and measures skeletons and distance maps", {
  skip_if_not_installed("png")
  raster <- grDevices::as.raster(1 - word)
  rgb <- array(1 - as.numeric(holes), c(dim(holes), 3))
  results <- process_images(list(raster, rgb), invert = TRUE)
  expect_identical(without_summary(results), list(thin(word), thin(holes)))

  summary <- attr(results, "summary")
  expect_identical(summary$name, c("image_1", "image_2"))
  expect_identical(summary$input, c("images[[1]]", "images[[2]]"))
  for (k in 1:2) {
    skeleton <- results[[k]]
    points <- table(skeleton_points(skeleton)$type)
    expect_identical(summary$pixels_before[[k]], sum(list(word, holes)[[k]]) + 0)
    expect_identical(summary$pixels_after[[k]], sum(skeleton) + 0)
    expect_identical(summary$end_points[[k]], points[["end"]] + 0)
    expect_identical(summary$junctions[[k]], points[["junction"]] + 0)
    expect_identical(summary$components[[k]], count_pieces(skeleton) + 0)
  }

  # Distance maps are kept as doubles on disk.
  folder <- tempfile("distances")
  summary <- process_images(list(holes = holes), distance_transform, output = folder)
  expect_identical(summary$output, "holes.rds")
  expect_identical(readRDS(file.path(folder, "holes.rds")), distance_transform(holes))
  expect_identical(summary$max_distance, max(distance_transform(holes)))
  summary <- process_images(list(holes = holes), medial_axis, measure = function(result, image) {
    list(axis_pixels = sum(result$skeleton))
  })
  expect_identical(attr(summary, "summary")$axis_pixels, sum(medial_axis(holes)$skeleton))
})

test_that("process_images() counts the pieces of random skeletons as count_pieces() does", {
  set.seed(31)
  images <- lapply(1:40, function(k) {
    image <- matrix(stats::rbinom(30 * 30, 1, stats::runif(1, 0.2, 0.7)), 30, 30)
    image[c(1, 30), ] <- 0
    image[, c(1, 30)] <- 0
    image
  })
  summary <- attr(process_images(images, method = "guo_hall"), "summary")
  pieces <- vapply(images, function(image) count_pieces(thin(image, "guo_hall")), integer(1))
  expect_identical(summary$components, as.numeric(pieces))
})

test_that("process_images()'s standard measurements are skeleton_graph()'s numbers", {
  set.seed(32)
  images <- lapply(1:60, function(k) {
    size <- sample(c(1:3, 20, 41), 2, replace = TRUE)
    image <- matrix(stats::rbinom(prod(size), 1, stats::runif(1, 0.1, 0.9)), size[[1]], size[[2]])
    if (k %% 2 == 0) image == 1 else image
  })
  # The skeleton as a result, as the skeleton of a list, and as a logical.
  funs <- list(function(image) thin(image, "guo_hall"),
               function(image) list(skeleton = thin(image) == 1L, distance = distance_transform(image)))
  reference <- function(image, skeleton) {
    graph <- skeleton_graph(skeleton)
    list(pixels_before = sum(image) + 0, pixels_after = sum(skeleton) + 0,
         end_points = sum(graph$nodes$type == "end") + 0,
         junctions = sum(graph$nodes$type == "junction") + 0,
         branches = nrow(graph$branches) + 0, branch_length = sum(graph$branches$length),
         components = length(unique(graph$nodes$skeleton)) + 0)
  }
  for (fun in funs) {
    summary <- attr(process_images(images, fun), "summary")
    for (k in seq_along(images)) {
      result <- fun(images[[k]])
      skeleton <- if (is.list(result)) result$skeleton else result
      expect_identical(as.list(summary[k, names(reference(1, skeleton))]),
                       reference(images[[k]], skeleton))
    }
  }
  # Not masks: no skeleton's numbers; NA, 2s and doubles are no pixels.
  odd <- list(a = matrix(c(0L, 2L, 1L, 0L), 2), b = matrix(c(NA, 1L, 0L, 1L), 2), c = matrix(c(0, 1), 1))
  summary <- attr(process_images(odd, function(image) image, measure = TRUE), "summary")
  expect_identical(summary$pixels_before, c(2, 2, 1))
  expect_null(summary$pixels_after)
  expect_identical(summary$max_distance, c(NA, NA, 1))
})

test_that("process_images() refuses what cannot be images before any work", {
  empty <- tempfile("empty")
  dir.create(empty)
  writeLines("x", file.path(empty, "notes.txt"))
  count <- new.env()
  count$calls <- 0
  counting <- function(image) {
    count$calls <- count$calls + 1
    thin(image)
  }
  input_cases <- list(
    list(word, "`images` must be a list of images, a vector of file paths or a folder, not an integer matrix"),
    list(data.frame(a = 1:3), "not an object of class \"data.frame\". For one image, use list(image)."),
    list(list(word, data.frame(a = 1)), "`images[[2]]` is an object of class \"data.frame\", not an image"),
    list(list(word, list(1)), "`images[[2]]` is a list of length 1, not an image"),
    list(list(word, NULL), "`images[[2]]` is NULL, not an image"),
    list(list(word, 1:3), "`images[[2]]` is an integer vector of length 3, not an image"),
    list(list(word, c("a.png", "b.png")), "`images[[2]]` must be a single file path or an image."),
    list(list(word, "no such file.png"), "`images` names files that do not exist: no such file.png"),
    list(c("a.png", NA), "`images` must not contain NA."),
    list(c(empty, empty), "`images` names folders among its files"),
    list(empty, "`images` is a folder without PNG, JPEG or TIFF files")
  )
  for (case in input_cases) {
    expect_error(process_images(case[[1]], counting), case[[2]], fixed = TRUE,
                 class = "vasko_error_input")
  }
  file <- tempfile()
  writeLines("x", file)
  argument_cases <- list(
    list(list(output = file), "`output` is a file, not a folder"),
    list(list(output = c("a", "b")), "`output` must be NULL or the path of a folder."),
    list(list(chunk_size = 0), "`chunk_size` must be NULL or a single whole number of at least 1."),
    list(list(measure = "yes"), "`measure` must be TRUE, FALSE or a function"),
    list(list(fun = "no_such_function"), "`fun` names no function that can be found: \"no_such_function\"."),
    list(list(fun = NULL), "`fun` must be a function or the name of one, not NULL."),
    list(list(fun = 1), "`fun` must be a function or the name of one, not 1.")
  )
  for (case in argument_cases) {
    arguments <- c(list(images = list(word)), case[[1]])
    if (!"fun" %in% names(arguments)) arguments$fun <- counting
    expect_error(do.call(process_images, arguments), case[[2]], fixed = TRUE,
                 class = "vasko_error_argument")
  }
  expect_error(process_images(list(word), threshold = "x"), "`threshold` must be")
  expect_error(process_images(list(word), overwrite = NA), "`overwrite` must be TRUE or FALSE.")
  expect_identical(count$calls, 0)
  # A function's name is looked up from the caller.
  local_thin <- function(image) thin(image, method = "holt")
  expect_identical(without_summary(process_images(list(word), "local_thin")),
                   list(thin(word, method = "holt")))

  # Results must not overwrite their inputs.
  skip_if_not_installed("png")
  folder <- shape_folder()
  expect_error(process_images(folder, invert = TRUE, output = folder),
               "`output` would overwrite input files", class = "vasko_error_argument")
})

test_that("process_images() reports progress, one step per image, and warns about `cores`", {
  old <- options(progressr.enable = TRUE)
  on.exit(options(old))
  steps <- character(0)
  withCallingHandlers(process_images(batch_shapes()),
                      progression = function(p) steps <<- c(steps, p$type))
  expect_identical(sum(steps == "update"), 3L)
  expect_warning(results <- process_images(batch_shapes(), cores = 2),
                 class = "vasko_warning_deprecated")
  expect_identical(without_summary(results), lapply(batch_shapes(), thin))
  expect_identical(without_summary(process_images(list())), list())
})

test_that("process_images()'s mask test and pixel count agree with their literal definitions", {
  literal_mask <- function(x) {
    is.matrix(x) && (is.integer(x) || is.logical(x)) && !anyNA(x) && all(x == 0 | x == 1)
  }
  cases <- list(
    matrix(c(0L, 1L, 1L, 0L), 2), matrix(c(TRUE, FALSE), 1), matrix(c(0L, 2L), 1),
    matrix(c(0L, NA), 1), matrix(c(TRUE, NA), 1), matrix(c(0L, -1L), 1), matrix(c(1L, 255L), 1),
    matrix(c(0, 1), 1), matrix(integer(0), 0, 3), 1:3, structure(matrix(1L, 2, 2), class = "tagged"),
    thin(word), thin(word) == 1L, matrix(c(0, 255, 0.5, NA), 2),
    # Past the counting blocks of 2^16 values: all 1s, and a 2 or an NA at the end.
    matrix(1L, 300, 300), replace(matrix(1L, 300, 300), 90000, 2L),
    replace(matrix(TRUE, 300, 300), 90000, NA)
  )
  for (x in cases) {
    expect_identical(is_mask(x), literal_mask(x))
    expect_identical(count_foreground(x), as.numeric(length(which(x != 0))))
  }
})

test_that("process_images() sends a package's function by name only where the name is that function", {
  local_thin <- function(image, ...) thin(image, ...)
  cases <- list(
    list(fun = thin, name = "thin", reference = TRUE),
    list(fun = stats::median, name = "median", reference = TRUE),
    list(fun = thin, name = "medial_axis", reference = FALSE),
    list(fun = local_thin, name = "local_thin", reference = FALSE),
    list(fun = sum, name = "sum", reference = FALSE),
    list(fun = thin, name = NULL, reference = FALSE)
  )
  for (case in cases) {
    sent <- function_reference(case$fun, case$name)
    expect_identical(inherits(sent, "vasko_function_reference"), case$reference)
    expect_identical(resolve_function(sent), case$fun)
  }
  # What the call names decides: a symbol, pkg::name, or a string.
  expect_s3_class(as_batch_fun(vasko::thin, globalenv(), quote(vasko::thin)), "vasko_function_reference")
  expect_s3_class(as_batch_fun("thin", asNamespace("vasko")), "vasko_function_reference")
  expect_identical(as_batch_fun(local_thin, environment(), quote(local_thin)), local_thin)
  # What the workers are asked to attach: nothing for vasko's own function
  # with plain arguments, another package itself, and for anything that
  # needs a search for globals, vasko and what the search finds.
  task <- list(measure = "standard")
  packages <- function(fun, args = list(), task = list()) {
    chunk_template(fun, args, task, function(...) NULL)$packages
  }
  expect_identical(packages(function_reference(thin, "thin"), list(method = "k3m"), task), character(0))
  expect_identical(packages(function_reference(stats::median, "median")), "stats")
  expect_identical(packages(function_reference(thin, "thin"), list(method = factor("k3m"))), "vasko")
  expect_identical(packages(function_reference(thin, "thin"), task = list(measure = function(r, i) list())),
                   "vasko")
  expect_true("vasko" %in% packages(local_thin))
})

test_that("process_images() shares the images out in chunks that keep their order", {
  # Hand-worked: a first round of large chunks, then single images.
  cases <- list(
    list(count = 48, chunk_size = NULL, workers = 8, sizes = c(rep(5, 8), rep(1, 8))),
    list(count = 48, chunk_size = NULL, workers = 4, sizes = c(rep(10, 4), rep(1, 8))),
    list(count = 16, chunk_size = NULL, workers = 4, sizes = c(3, 3, 3, 3, 1, 1, 1, 1)),
    list(count = 7, chunk_size = NULL, workers = 3, sizes = rep(1, 7)),
    list(count = 5, chunk_size = NULL, workers = 8, sizes = rep(1, 5)),
    list(count = 48, chunk_size = NULL, workers = 1, sizes = 48),
    list(count = 4, chunk_size = NULL, workers = Inf, sizes = rep(1, 4)),
    list(count = 12, chunk_size = 5L, workers = 4, sizes = c(5, 5, 2)),
    list(count = 3, chunk_size = 5L, workers = 4, sizes = 3),
    list(count = 0, chunk_size = NULL, workers = 4, sizes = numeric(0))
  )
  for (case in cases) {
    expect_identical(chunk_sizes(case$count, case$chunk_size, case$workers), as.integer(case$sizes))
  }
  # Any count on any number of workers: every image once and in order, the
  # sizes never growing and ending in a single image, and few chunks: one
  # round per halving of what is left.
  for (workers in c(2, 3, 4, 8, 15, 64)) {
    for (count in c(1:40, 97, 1000, 12345)) {
      todo <- sort(sample.int(3L * count, count))
      queue <- chunk_queue(todo, NULL, workers)
      sizes <- lengths(queue)
      expect_identical(unlist(queue), todo)
      expect_true(all(diff(sizes) <= 0) && sizes[[length(sizes)]] == 1L)
      expect_lte(length(queue), min(count, workers * (2 + ceiling(log2(max(1, count / workers))))))
      expect_gte(sum(sizes[seq_len(min(workers, length(sizes)))]), 0.7 * count - 2 * workers)
    }
  }
})

test_that("process_images() logs each chunk's launch, collection and work where VASKO_BATCH_LOG says", {
  log <- tempfile(fileext = ".txt")
  old <- Sys.getenv("VASKO_BATCH_LOG", NA)
  Sys.setenv(VASKO_BATCH_LOG = log)
  on.exit(if (is.na(old)) Sys.unsetenv("VASKO_BATCH_LOG") else Sys.setenv(VASKO_BATCH_LOG = old))
  with_plan(future::sequential, process_images(batch_shapes(), chunk_size = 2))
  events <- utils::read.table(log, col.names = c("time", "who", "event", "chunk"))
  expect_identical(events$event[events$who == "main"],
                   c("start", rep(c("launch", "launched", "resolved", "collected"), 2), "end"))
  worker <- events[events$who != "main", ]
  expect_identical(worker$event, c("begin", "image_1", "image_2", "end", "begin", "image_1", "end"))
  expect_identical(worker$chunk, c(1L, 1L, 1L, 1L, 3L, 3L, 3L))
  expect_true(all(diff(events$time[events$who == "main"]) >= 0))
  # A log that cannot be written leaves the results as they are.
  Sys.setenv(VASKO_BATCH_LOG = file.path(tempfile(), "no-folder", "log.txt"))
  expect_warning(results <- with_plan(future::sequential, process_images(batch_shapes())),
                 class = "vasko_warning_file")
  expect_identical(without_summary(results), lapply(batch_shapes(), thin))
})
