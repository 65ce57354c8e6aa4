#' Process many images, on whatever workers the future plan provides
#'
#' Applies `fun` (by default [thin()]) to each image of a list, or to each
#' image file of a folder or a vector of paths. The images are shared out
#' in chunks through the future framework, so the plan the user has set
#' with [future::plan()] decides where the work runs: in this session
#' (`sequential`, the default), on the cores of this machine
#' (`multisession`, `multicore`), on other machines (`cluster`) or as jobs
#' of a scheduler such as Slurm (through future.batchtools). vasko never
#' sets a plan itself.
#'
#' @section Using all cores, or a cluster:
#' Two lines spread the images over all cores of this machine:
#' ```
#' future::plan(future::multisession)
#' skeletons <- process_images("scans/", method = "k3m", invert = TRUE)
#' ```
#' On a Slurm cluster, with future.batchtools installed and a batchtools
#' template file `slurm.tmpl` (see the help of `future.batchtools::batchtools_slurm()`),
#' each chunk becomes one Slurm job; the results are best written to a
#' folder that every node sees:
#' ```
#' future::plan(future.batchtools::batchtools_slurm, template = "slurm.tmpl",
#'              resources = list(ncpus = 1, memory = 4000, walltime = 3600))
#' summary <- process_images("scans/", method = "k3m", invert = TRUE,
#'                           output = "skeletons/", chunk_size = 50)
#' ```
#' `future::plan(future::sequential)` goes back to working in this session.
#'
#' On Linux, the sockets between this session and `multisession` workers
#' may hold a short message back for up to 40 ms (Nagle's algorithm),
#' which adds up over many chunks of small images. Setting
#' `options(socketOptions = "no-delay")` before `future::plan()` starts the
#' workers avoids that wait.
#'
#' Images given in memory are copied to every worker that works on them,
#' and under `multisession` that copy costs about as much as thinning them
#' (some 30 ms for a 1024 x 1024 image): give file paths instead, which the
#' workers read themselves, or on Linux and macOS use `future::multicore`,
#' whose forked workers share this session's memory. Skeletons come back as
#' the positions of their pixels, which costs little.
#'
#' @section Progress:
#' Progress is reported through progressr, one step per image; how it shows
#' is the user's choice of handlers. For example, for a progress bar on
#' every call, `progressr::handlers(global = TRUE)` once per session, or
#' for one call `progressr::with_progress(process_images(...))`. Outside
#' an interactive session (under `Rscript`, in a scheduler's job) progressr
#' stays silent unless told otherwise: set
#' `options(progressr.enable = TRUE)` first, for example
#' ```
#' options(progressr.enable = TRUE)
#' progressr::handlers(global = TRUE)
#' summary <- process_images("scans/", output = "skeletons/")
#' ```
#'
#' @section Results on disk:
#' With `output`, the result of each image is written to that folder as soon
#' as it is done, under a temporary name first and then renamed, so that an
#' interrupted run never leaves half a file; nothing is kept in memory.
#' * A 0/1 integer or logical matrix (a skeleton, a mask) becomes a
#'   greyscale PNG (`png::writePNG()`), white for 1: `read_binary()` reads it
#'   back as it was.
#' * Anything else, such as a distance map or the list of [medial_axis()],
#'   is saved as an `.rds` file (as by [saveRDS()]), which keeps doubles
#'   exactly; read it with [readRDS()]. For Fiji,
#'   `tiff::writeTIFF(d / max(d), ...)` writes a distance map `d` as a TIFF.
#'
#' A file is named after its input (`scan_01.png` gives `scan_01.png` or
#' `scan_01.rds`); where two inputs would get the same name, the names are
#' made from their full paths. The summary table is written as
#' `summary.csv`, and a small record per image is kept in the subfolder
#' `.records`.
#'
#' Every file is checked to hold all that was written before it is renamed
#' into place: a result or record that cannot be written whole (a full
#' disk, a folder that became read-only) makes the image's row an
#' `"error"` that names the file and the cause, and a `summary.csv` that
#' cannot be written stops the call with an error of class
#' `"vasko_error_file"`, whose element `summary` holds the table.
#'
#' Running again with the same `output` resumes: images whose record says
#' `"ok"` and whose result file is still there, whole (of the size
#' recorded), are not processed again, and their rows come from the
#' records; failed images are tried again. Images are recognised by their
#' input: a file by its full path, an image given in memory by its position
#' and name in the list. Nothing checks that the files, `fun` or its
#' arguments are those of the first run: after changing them, use
#' `overwrite = TRUE`, which processes every image anew.
#'
#' Before any work, the folder is checked: it must be writable (else an
#' error of class `"vasko_error_file"`), and files there that vasko did not
#' write (such as a `summary.csv` or an `scan_01.png` of your own) are
#' never replaced: the call stops with an error of class
#' `"vasko_error_overwrite"` that lists them, unless `overwrite = TRUE`.
#'
#' @section One run per folder, and interruptions:
#' While it runs, a call holds a lock in `output` (the folder
#' `.records/.lock`, naming the R process and machine). A second call on
#' the same folder stops at once with an error of class
#' `"vasko_error_busy"`; a lock left by a process that no longer runs on
#' this machine, or untouched for 15 minutes by one on another machine, is
#' taken over. When the call ends, also by an interrupt (Ctrl-C, SIGINT) or
#' an error, the lock is removed, and the workers, which check it between
#' images and before renaming each file into place, stop: once the call
#' has returned nothing more is written to the folder, and a rerun can
#' start at once. A worker finishes computing the image it is on but
#' writes nothing of it. The future plan is left as it was.
#'
#' @section Failures:
#' An image that fails, or a worker process that dies while working on it,
#' does not stop the others: its row in the summary has the status
#' `"error"` and the error message, and a warning at the end names the
#' images that failed. Warnings raised while processing an image reach this
#' session, prefixed with the image's name. Inputs that cannot be images,
#' and arguments that are not valid (`fun` that is not a function or the
#' name of one, for example), stop the call with an error of class
#' `"vasko_error_input"` or `"vasko_error_argument"` before any work starts.
#'
#' @param images What to process: a list of images (matrices, or anything
#'   [as_binary()] takes, such as rasters and the arrays of
#'   `png::readPNG()`; an element that is a single string is a file path),
#'   a character vector of file paths, or the path of one folder, whose PNG,
#'   JPEG and TIFF files (by extension) are all processed. Files are read in
#'   the workers with [read_binary()], which decides which formats it
#'   reads; other files of a folder are skipped, with a message that lists
#'   them. Folders are not searched recursively.
#' @param fun The function to apply, or its name; its first argument is the image.
#'   [thin()], [distance_transform()], [medial_axis()] or one of your own.
#'   It runs in other R processes under most plans: packages it needs other
#'   than vasko should be called with `pkg::name()`.
#' @param ... Further arguments to `fun`, such as `method = "guo_hall"`.
#' @param output `NULL` to return the results in a list, or the path of a
#'   folder (created if needed) to write them to; see "Results on disk".
#' @param overwrite With `output`: `TRUE` processes every image again, even
#'   those done by an earlier run, and replaces files in the folder that
#'   vasko did not write where results or `summary.csv` go.
#' @param threshold,invert How files and images that are not numeric or
#'   logical matrices are turned into binary images, as in [as_binary()].
#'   Numeric and logical matrices are given to `fun` as they are.
#' @param measure `TRUE` for the standard measurements of each result (see
#'   "Value"), `FALSE` for none, or a function of `(result, image)` that
#'   returns a named list of single values, one column each.
#' @param chunk_size The number of images sent to a worker at a time. The
#'   default makes about two chunks per worker of the plan
#'   ([future::nbrOfWorkers()]), or one chunk for a plan of one worker. Larger chunks cut the overhead per image,
#'   which matters most for schedulers, where every chunk is one job.
#' @param cores Deprecated and ignored, with a warning: set a plan instead,
#'   such as `future::plan(future::multisession, workers = 4)`.
#' @return A data frame with one row per image (the summary), returned
#'   itself with `output`, else as the attribute `"summary"` of the list of
#'   results. The list has one element per image, in the order given, named
#'   as `images` is (by file name for files, by full path where file names
#'   collide): the result of `fun`, or the error condition for an image
#'   that failed.
#'
#'   The summary's columns are `name`, `input` (the file's full path, or
#'   `images[[k]]` for an image given in memory), `status` (`"ok"`,
#'   `"error"`, or `"skipped"` for a file of a folder that is not an
#'   image), `message` (the error, or why a file was skipped), `seconds`
#'   (the time the image took: reading, `fun`, measuring and writing) and
#'   `output` (the result file's name in the folder), then the measurements:
#'   `pixels_before` (foreground pixels of the binary image given to `fun`)
#'   and, for a skeleton (a 0/1 integer or logical matrix, or the `skeleton`
#'   of [medial_axis()]), `pixels_after`, `end_points`, `junctions`,
#'   `branches`, `branch_length` (total, as in [skeleton_graph()]) and
#'   `components` (8-connected pieces); for a distance map (a double
#'   matrix, or the `distance` of [medial_axis()]), `max_distance`.
#' @seealso [thin()], [read_binary()], [skeleton_graph()].
#' @export
#' @examples
#' shapes <- list(word = word, holes = holes)
#' skeletons <- process_images(shapes, method = "zhang_suen")
#' sapply(skeletons, sum)
#'
#' # A folder of PNG files, thinned with Guo-Hall, results written to disk:
#' if (requireNamespace("png", quietly = TRUE)) {
#'   folder <- tempfile("shapes")
#'   dir.create(folder)
#'   png::writePNG(1 - word, file.path(folder, "word.png"))
#'   png::writePNG(1 - holes, file.path(folder, "holes.png"))
#'   out <- file.path(folder, "skeletons")
#'   summary <- process_images(folder, method = "guo_hall", invert = TRUE, output = out)
#'   summary[, c("name", "status", "pixels_before", "pixels_after", "branches")]
#'   list.files(out)
#'   # Run again: both images are done already, nothing is redone.
#'   summary <- process_images(folder, method = "guo_hall", invert = TRUE, output = out)
#' }
process_images <- function(images, fun = thin, ..., output = NULL, overwrite = FALSE,
                           threshold = 0.5, invert = FALSE, measure = TRUE,
                           chunk_size = NULL, cores = NULL) {
  fun <- as_batch_fun(fun, parent.frame(), substitute(fun))
  args <- list(...)
  check_threshold(threshold)
  check_flag(invert, "invert")
  check_flag(overwrite, "overwrite")
  measure <- as_measure(measure)
  if (!is.null(cores)) {
    warning(batch_condition(
      paste("`cores` is deprecated and ignored: the future plan decides where the work runs,",
            "e.g. future::plan(future::multisession, workers = 4)."),
      c("vasko_warning_deprecated", "vasko_warning", "warning")))
  }
  jobs <- batch_jobs(images)
  count <- length(jobs$name)
  folder <- if (is.null(output)) NULL else output_folder(output, jobs)
  # The output folder may sit inside the folder of images.
  jobs$skipped <- jobs$skipped[!jobs$skipped$input %in% folder, ]
  chunk_size <- as_chunk_size(chunk_size, count)

  rows <- vector("list", count)
  results <- if (is.null(folder)) vector("list", count) else NULL
  todo <- seq_len(count)
  lock <- NULL
  if (!is.null(folder)) {
    # Released however the call ends: the workers stop once it is gone.
    lock <- take_lock(folder)
    on.exit(release_lock(lock), add = TRUE)
    records <- lapply(jobs$stem, read_record, folder = folder)
    jobs$written <- lapply(records, function(record) record$files)
    if (!overwrite) {
      rows <- lapply(seq_len(count), function(k) {
        if (is.null(records[[k]])) NULL else finished_row(folder, records[[k]], jobs$input[[k]])
      })
      todo <- which(vapply(rows, is.null, logical(1)))
      check_in_the_way(folder, jobs$stem[todo], records[todo])
    }
  }
  tell_skipped(jobs$skipped, images)
  # Skeletons travel back from other processes as the positions of their
  # pixels: a few kilobytes in place of 4 bytes per pixel.
  compact <- is.null(folder) && !inherits(future::plan("next"), "sequential")
  task <- list(threshold = threshold, invert = invert, measure = measure, folder = folder,
               compact = compact, lock = lock)
  seeds <- image_seeds(count)
  progress <- progressr::progressor(steps = length(todo))
  done <- run_jobs(todo, jobs, seeds, fun, args, task, chunk_size, progress)
  for (k in todo) {
    rows[[k]] <- done[[k]]$row
    if (is.null(folder)) results[k] <- list(expand_mask(done[[k]]$result))
  }

  summary <- summary_table(rows, jobs)
  failed <- summary$status == "error"
  if (any(failed)) {
    warning(batch_condition(
      sprintf("%d of %d images failed: %s. See the summary's `message` column.",
              sum(failed), count, paste(summary$name[failed], collapse = ", ")),
      c("vasko_warning_failed", "vasko_warning", "warning")))
  }
  if (!is.null(folder)) {
    tryCatch(write_summary(summary, folder), vasko_error_file = function(e) {
      e$message <- paste0(conditionMessage(e), ". The results and records of the images are in ",
                          "the folder; this error's `summary` holds the summary table.")
      e$summary <- summary
      stop(e)
    })
    return(summary)
  }
  names(results) <- jobs$result_name
  attr(results, "summary") <- summary
  results
}

# `fun` as a function: a function, or the name of one seen from the caller.
# A function of a package given by its name (`thin`, `vasko::thin`,
# `"thin"`) travels to the workers as that name (see function_reference()).
as_batch_fun <- function(fun, envir, expression = NULL) {
  name <- NULL
  if (is.character(fun) && length(fun) == 1L && !is.na(fun) && nzchar(fun)) {
    name <- fun
    fun <- get0(fun, envir = envir, mode = "function")
    if (is.null(fun)) batch_abort(sprintf("`fun` names no function that can be found: \"%s\".", name),
                                  "argument")
  } else if (!is.function(fun)) {
    batch_abort(sprintf("`fun` must be a function or the name of one, not %s.", describe_object(fun)),
                "argument")
  } else if (is.name(expression)) {
    name <- as.character(expression)
  } else if (is.call(expression) && length(expression) == 3L &&
             as.character(expression[[1]]) %in% c("::", ":::") && is.name(expression[[3]])) {
    name <- as.character(expression[[3]])
  }
  function_reference(fun, name)
}

# A function of a package namespace as its package and name, which the
# workers look up in their own copy of the package: sending the function
# itself sends its body and, as globals, the package's functions it calls,
# each a message to every worker (and under future 1.31's multisession,
# each message may wait 40 ms for the socket).
function_reference <- function(fun, name) {
  where <- environment(fun)
  if (is.null(name) || is.null(where) || !isNamespace(where)) return(fun)
  package <- getNamespaceName(where)
  if (!identical(get0(name, envir = where, inherits = FALSE), fun)) return(fun)
  structure(list(package = package, name = name), class = "vasko_function_reference")
}

resolve_function <- function(fun) {
  if (!inherits(fun, "vasko_function_reference")) return(fun)
  get(fun$name, envir = asNamespace(fun$package), inherits = FALSE)
}

# Conditions ----------------------------------------------------------------

batch_condition <- function(message, class) {
  structure(class = c(class, "condition"), list(message = message, call = NULL))
}

batch_abort <- function(message, kind) {
  stop(batch_condition(message, c(paste0("vasko_error_", kind), "vasko_error", "error")))
}

# Inputs --------------------------------------------------------------------

# The extensions of the files a folder contributes; read_binary() decides
# which of them it can read.
image_extensions <- c("png", "jpg", "jpeg", "tif", "tiff")

# One entry per image: `source` (a file path or the image itself), `name`
# (for people), `input` (where it came from), `stem` (its result file's name
# without extension), `result_name` (the element name of the returned list)
# and `skipped` (files of a folder that are not images, with the reason).
batch_jobs <- function(images) {
  skipped <- data.frame(name = character(0), input = character(0), reason = character(0))
  if (is.character(images) && !inherits(images, "raster")) {
    if (anyNA(images)) batch_abort("`images` must not contain NA.", "input")
    if (length(images) == 1L && dir.exists(images)) {
      listing <- folder_images(images)
      sources <- as.list(listing$files)
      skipped <- listing$skipped
    } else {
      sources <- as.list(images)
    }
    given_names <- NULL
  } else if (is.list(images) && !is.data.frame(images) && !is.object(images)) {
    sources <- images
    given_names <- names(images)
  } else {
    batch_abort(paste0("`images` must be a list of images, a vector of file paths or a folder, not ",
                       describe_object(images), ". For one image, use list(image)."), "input")
  }
  check_sources(sources)
  is_file <- vapply(sources, is_path_source, logical(1))
  paths <- rep(NA_character_, length(sources))
  paths[is_file] <- normalizePath(as.character(unlist(sources[is_file])), mustWork = TRUE)
  sources[is_file] <- as.list(paths[is_file])

  file_names <- basename(paths)
  clash <- is_file & duplicated_any(tolower(file_names))
  file_names[clash] <- paths[clash]
  name <- if (is.null(given_names)) rep("", length(sources)) else given_names
  name[is.na(name)] <- ""
  unnamed <- name == ""
  name[unnamed & is_file] <- file_names[unnamed & is_file]
  name[unnamed & !is_file] <- sprintf("image_%d", which(unnamed & !is_file))
  input <- ifelse(is_file, paths, sprintf("images[[%d]]", seq_along(sources)))

  result_name <- NULL
  if (!is.null(given_names) || any(is_file)) result_name <- ifelse(unnamed & !is_file, "", name)
  list(source = sources, name = name, input = input, stem = result_stems(name, paths),
       result_name = result_name, skipped = skipped)
}

# The image files of a folder, and the other entries with why they are left out.
folder_images <- function(folder) {
  entries <- list.files(folder, full.names = TRUE)
  is_folder <- dir.exists(entries)
  extension <- tolower(sub("^.*\\.", "", ifelse(grepl(".", basename(entries), fixed = TRUE),
                                                 basename(entries), "")))
  is_image <- !is_folder & extension %in% image_extensions
  reason <- ifelse(is_folder, "a folder: folders are not searched",
                   "not a PNG, JPEG or TIFF file by its extension")[!is_image]
  skipped <- data.frame(name = basename(entries[!is_image]),
                        input = normalizePath(entries[!is_image]), reason = reason)
  if (!any(is_image)) {
    batch_abort(sprintf("`images` is a folder without PNG, JPEG or TIFF files: %s", folder),
                "input")
  }
  list(files = entries[is_image], skipped = skipped)
}

tell_skipped <- function(skipped, folder) {
  if (nrow(skipped) == 0L) return(invisible())
  shown <- utils::head(sprintf("%s (%s)", skipped$name, skipped$reason), 10L)
  more <- if (nrow(skipped) > 10L) sprintf(" and %d more", nrow(skipped) - 10L) else ""
  message(batch_condition(
    sprintf("Skipping %d %s of %s: %s%s.\n", nrow(skipped),
            if (nrow(skipped) == 1L) "entry" else "entries", folder,
            paste(shown, collapse = ", "), more),
    c("vasko_message_skipped", "message")))
}

# Every element must be a file path that exists or something that could be
# an image; all are checked before any work starts.
check_sources <- function(sources) {
  is_path <- vapply(sources, is_path_source, logical(1))
  bad_path <- is_path & !vapply(sources, function(x) length(x) == 1L && !is.na(x), logical(1))
  if (any(bad_path)) {
    batch_abort(sprintf("`images[[%d]]` must be a single file path or an image.",
                        which(bad_path)[[1]]), "input")
  }
  paths <- as.character(unlist(sources[is_path]))
  missing <- !file.exists(paths)
  if (any(missing)) {
    batch_abort(sprintf("`images` names files that do not exist: %s",
                        paste(paths[missing], collapse = ", ")), "input")
  }
  folders <- dir.exists(paths)
  if (any(folders)) {
    batch_abort(sprintf("`images` names folders among its files: %s. Give one folder alone.",
                        paste(paths[folders], collapse = ", ")), "input")
  }
  not_image <- which(!is_path & !vapply(sources, could_be_image, logical(1)))
  if (length(not_image) > 0L) {
    k <- not_image[[1]]
    batch_abort(sprintf(
      "`images[[%d]]` is %s, not an image: a matrix, a raster, an array of height x width x channels or a file path.",
      k, describe_object(sources[[k]])), "input")
  }
  invisible(sources)
}

# A string is a file path; a raster, though made of strings, is an image.
is_path_source <- function(x) is.character(x) && !inherits(x, "raster")

could_be_image <- function(x) {
  if (inherits(x, c("raster", "nativeRaster", "magick-image", "cimg", "Image"))) return(TRUE)
  !is.object(x) && (is.numeric(x) || is.logical(x)) && length(dim(x)) %in% 2:3
}

describe_object <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.object(x)) return(sprintf("an object of class \"%s\"", class(x)[[1]]))
  what <- if (is.matrix(x)) paste(typeof(x), "matrix") else
    sprintf("%s of length %d", if (is.list(x)) "list" else paste(typeof(x), "vector"), length(x))
  paste(if (grepl("^[aeiou]", what)) "an" else "a", what)
}

duplicated_any <- function(x) duplicated(x) | duplicated(x, fromLast = TRUE)

# File names for the results, unique also on file systems that ignore case:
# a file's name without its extension; where two files share it, with the
# extension (`scan_png`), then with as many of the folders above it as it
# takes (`day1_scan_png`).
result_stems <- function(name, paths) {
  clean <- function(x) gsub("[^[:alnum:]._-]+", "_", x)
  stem <- clean(ifelse(is.na(paths), name, sub("\\.[[:alnum:]]+$", "", basename(paths))))
  parts <- lapply(paths, function(path) {
    if (is.na(path)) return(character(0))
    rev(c(gsub(".", "_", basename(path), fixed = TRUE), basename_chain(dirname(path))))
  })
  for (depth in 1:64) {
    clash <- which(duplicated_any(tolower(stem)) & !is.na(paths))
    clash <- clash[vapply(parts[clash], length, integer(1)) >= depth]
    if (length(clash) == 0L) break
    stem[clash] <- vapply(parts[clash], function(p) {
      clean(paste(utils::tail(p, depth), collapse = "_"))
    }, character(1))
  }
  stem[stem %in% c("", ".", "..")] <- "image"
  hidden <- startsWith(stem, ".")
  stem[hidden] <- paste0("_", stem[hidden])
  make.unique(stem, sep = "_")
}

# The folder names of a path, innermost first.
basename_chain <- function(folder) {
  chain <- character(0)
  while (!identical(dirname(folder), folder)) {
    chain <- c(chain, basename(folder))
    folder <- dirname(folder)
  }
  chain
}

# Arguments -----------------------------------------------------------------

as_measure <- function(measure) {
  if (is.function(measure)) return(measure)
  # The standard measurements by name: the workers have the function.
  if (isTRUE(measure)) return("standard")
  if (isFALSE(measure)) return(NULL)
  batch_abort("`measure` must be TRUE, FALSE or a function of (result, image).", "argument")
}

as_chunk_size <- function(chunk_size, count) {
  if (is.null(chunk_size)) {
    workers <- future::nbrOfWorkers()
    # Two chunks per worker balance the load without drowning small images
    # in the overhead of each future (tens of milliseconds of this
    # session's time under multisession); one worker takes all.
    chunks <- if (workers == 1) 1 else if (is.finite(workers)) 2 * workers else count
    return(max(1L, as.integer(ceiling(count / max(1, chunks)))))
  }
  ok <- is.numeric(chunk_size) && length(chunk_size) == 1L && !is.na(chunk_size) &&
    chunk_size >= 1 && chunk_size == trunc(chunk_size)
  if (!ok) batch_abort("`chunk_size` must be NULL or a single whole number of at least 1.", "argument")
  as.integer(min(chunk_size, .Machine$integer.max))
}

# Random numbers: one L'Ecuyer-CMRG stream per image, drawn from the
# session's generator, so that a `fun` that draws random numbers gives the
# same results whatever the plan and the chunks.
image_seeds <- function(count) {
  if (count == 0L) return(list())
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  kind <- RNGkind()
  start <- sample.int(.Machine$integer.max, 1L)
  after_draw <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit({
    RNGkind(kind[[1]], kind[[2]], kind[[3]])
    assign(".Random.seed", after_draw, envir = globalenv())
  })
  set.seed(start, kind = "L'Ecuyer-CMRG")
  seeds <- vector("list", count)
  seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  for (k in seq_len(count)) {
    seed <- parallel::nextRNGStream(seed)
    seeds[[k]] <- seed
  }
  seeds
}

# Scheduling ----------------------------------------------------------------

# Runs the jobs `todo` in chunks, one future per chunk, with no more futures
# at a time than the plan has workers, collecting whichever is done first.
# A chunk whose future fails as a whole (its worker died, its data could not
# be sent) is queued again one image per future, so that only the image at
# fault gets an error.
run_jobs <- function(todo, jobs, seeds, fun, args, task, chunk_size, progress) {
  done <- vector("list", length(jobs$name))
  queue <- split(todo, ceiling(seq_along(todo) / chunk_size))
  names(queue) <- NULL
  limit <- max(1, min(future::nbrOfWorkers(), length(queue)))
  template <- chunk_template(fun, args, task, progress)
  running <- list()
  dead_worker <- FALSE
  touched <- proc.time()[["elapsed"]]
  while (length(queue) > 0L || length(running) > 0L) {
    while (length(queue) > 0L && length(running) < limit && !dead_worker) {
      chunk <- queue[[1]]
      queue <- queue[-1]
      running[[length(running) + 1L]] <- list(chunk = chunk,
                                              future = launch_chunk(chunk, jobs, seeds, template))
    }
    finished <- which(vapply(running, function(r) chunk_resolved(r$future), logical(1)))
    if (length(finished) == 0L) {
      if (proc.time()[["elapsed"]] - touched > 60) {
        touch_lock(task$lock)
        touched <- proc.time()[["elapsed"]]
      }
      Sys.sleep(0.005)
      next
    }
    for (r in running[finished]) {
      outcome <- chunk_value(r$future)
      if (!inherits(outcome, "error")) {
        stopped <- vapply(outcome, function(o) isTRUE(o$cancelled), logical(1))
        outcome[stopped] <- rep(list(cancelled_job()), sum(stopped))
        done[r$chunk] <- outcome
        next
      }
      dead_worker <- dead_worker || inherits(outcome, "FutureError")
      if (length(r$chunk) > 1L) {
        queue <- c(as.list(r$chunk), queue)
        next
      }
      j <- r$chunk
      finished_row <- if (is.null(task$folder)) NULL else
        finished_record(task$folder, jobs$stem[[j]], jobs$input[[j]])
      done[[j]] <- if (is.null(finished_row)) lost_job(outcome, jobs, j, task, progress) else
        list(row = finished_row)
    }
    running <- running[-finished]
    if (dead_worker && length(running) == 0L) {
      restart_workers()
      dead_worker <- FALSE
    }
  }
  done
}

# Under a cluster plan (multisession, cluster) a worker that died stays in
# the pool and fails every future sent to it. Setting the user's own plan
# again starts a full set of workers, once no future is running.
restart_workers <- function() {
  if (!inherits(future::plan("next"), "cluster")) return(invisible(FALSE))
  warning(batch_condition(
    "A worker process died; the workers of the current future plan were started again.",
    c("vasko_warning_worker", "vasko_warning", "warning")))
  strategies <- future::plan("list")
  future::plan(strategies)
  invisible(TRUE)
}

chunk_resolved <- function(f) {
  if (inherits(f, "error")) return(TRUE)
  # A cluster future waits for its worker up to a timeout: poll without waiting.
  tryCatch(future::resolved(f, timeout = 0), error = function(e) TRUE)
}

# The future's expression with its globals and packages, found once: only
# the images (`work`) change from chunk to chunk, and searching `fun` for
# the globals it needs takes longer than a small image.
chunk_template <- function(fun, args, task, progress) {
  work <- list()
  template <- future::getGlobalsAndPackages(
    quote(utils::getFromNamespace("process_chunk", "vasko")(work, fun, args, task, progress)),
    envir = environment())
  if (inherits(fun, "vasko_function_reference")) {
    template$packages <- unique(c(template$packages, fun$package))
  }
  template
}

launch_chunk <- function(chunk, jobs, seeds, template) {
  work <- lapply(chunk, function(j) {
    list(source = jobs$source[[j]], name = jobs$name[[j]], input = jobs$input[[j]],
         stem = jobs$stem[[j]], seed = seeds[[j]], written = jobs$written[[j]])
  })
  globals <- template$globals
  globals$work <- work
  tryCatch(
    future::future(template$expr, substitute = FALSE, globals = globals,
                   packages = unique(c("vasko", template$packages)), seed = work[[1]]$seed,
                   label = sprintf("vasko-%s", jobs$stem[[chunk[[1]]]])),
    error = function(e) e
  )
}

chunk_value <- function(f) {
  if (inherits(f, "error")) return(f)
  tryCatch(future::value(f), error = function(e) e)
}

# The row of an image whose worker never reported back.
lost_job <- function(error, jobs, j, task, progress) {
  message <- conditionMessage(error)
  if (inherits(error, "FutureError")) {
    # future adds the sizes of the data sent, which say nothing about the cause.
    message <- paste0("the R process working on this image stopped: ",
                      sub(" The total size of the .*$", "", message))
  }
  row <- list(status = "error", message = message,
              seconds = NA_real_, output = NA_character_)
  if (!is.null(task$folder)) {
    tryCatch(write_record(task$folder, jobs$stem[[j]], jobs$input[[j]], row, jobs$written[[j]]),
             vasko_error_file = function(e) {
               row$message <<- paste0(row$message, "; and its record: ", conditionMessage(e))
             })
  }
  progress()
  list(row = row, result = simpleError(row$message))
}

# The row of an image a worker left because the run was stopped under it.
cancelled_job <- function() {
  row <- list(status = "error", message = paste(
    "not processed: the run's lock in the output folder's .records was removed while it ran"),
    seconds = NA_real_, output = NA_character_)
  list(row = row, result = simpleError(row$message))
}

# Work (in the workers) -----------------------------------------------------

# Between images, a worker stops if the run was stopped (the call ended or
# was interrupted) and keeps the lock fresh for runs on other machines.
process_chunk <- function(work, fun, args, task, progress) {
  fun <- resolve_function(fun)
  if (identical(task$measure, "standard")) task$measure <- measure_result
  out <- vector("list", length(work))
  touched <- proc.time()[["elapsed"]]
  for (k in seq_along(work)) {
    if (run_cancelled(task$lock)) break
    if (proc.time()[["elapsed"]] - touched > 60) {
      touch_lock(task$lock)
      touched <- proc.time()[["elapsed"]]
    }
    out[[k]] <- process_image(work[[k]], fun, args, task, progress)
    if (isTRUE(out[[k]]$cancelled)) break
  }
  cancelled <- vapply(out, is.null, logical(1))
  out[cancelled] <- list(list(cancelled = TRUE))
  out
}

process_image <- function(job, fun, args, task, progress) {
  started <- proc.time()[["elapsed"]]
  assign(".Random.seed", job$seed, envir = globalenv())
  result <- NULL
  staged <- NULL
  cancelled <- FALSE
  row <- withCallingHandlers(
    tryCatch({
      image <- load_image(job$source, task$threshold, task$invert)
      result <- do.call(fun, c(list(image), args))
      measures <- if (is.null(task$measure)) list() else check_measures(task$measure(result, image))
      file <- NA_character_
      if (!is.null(task$folder)) {
        staged <- stage_result(result, task$folder, job$stem, task$lock)
        file <- basename(staged$target)
        result <- NULL
      }
      c(list(status = "ok", message = NA_character_), measures, list(output = file))
    }, vasko_cancelled = function(e) {
      cancelled <<- TRUE
      NULL
    }, error = function(e) {
      result <<- e
      list(status = "error", message = conditionMessage(e), output = NA_character_)
    }),
    warning = function(w) {
      w$message <- sprintf("%s: %s", job$name, conditionMessage(w))
      w$call <- NULL
      warning(w)
      invokeRestart("muffleWarning")
    }
  )
  if (cancelled || run_cancelled(task$lock)) {
    discard_file(staged)
    return(list(cancelled = TRUE))
  }
  row$seconds <- proc.time()[["elapsed"]] - started
  if (!is.null(task$folder)) {
    row <- file_result(row, job, staged, task$folder)
    result <- NULL
  }
  progress()
  if (isTRUE(task$compact)) result <- compact_mask(result)
  list(row = row, result = result)
}

# Writes the record, then renames the staged result into place: a result
# file is never there without a record that names it as vasko's. A result
# or record that cannot be written whole makes the image's row an error.
file_result <- function(row, job, staged, folder) {
  files <- job$written
  bytes <- NA_real_
  if (!is.null(staged)) {
    files <- c(files, row$output)
    bytes <- staged$bytes
  }
  failed <- function(e) {
    discard_file(staged)
    staged <<- NULL
    row$message <<- if (identical(row$status, "error")) {
      paste0(row$message, "; and its record: ", conditionMessage(e))
    } else {
      conditionMessage(e)
    }
    row$status <<- "error"
    row$output <<- NA_character_
  }
  tryCatch(write_record(folder, job$stem, job$input, row, files, bytes), error = failed)
  if (!is.null(staged)) {
    tryCatch(commit_file(staged), error = function(e) {
      failed(e)
      # Not to be trusted by a rerun: the record said "ok".
      try(write_record(folder, job$stem, job$input, row, files), silent = TRUE)
    })
  }
  row
}

# A 0/1 integer or logical matrix with no attributes but its dimensions and
# names, as its type, shape and the positions of its 1s; anything else as it is.
compact_mask <- function(x) {
  plain <- all(names(attributes(x)) %in% c("dim", "dimnames"))
  if (!plain || !is_mask(x)) return(x)
  structure(list(type = typeof(x), dim = dim(x), dimnames = dimnames(x), ones = which(x != 0)),
            class = "vasko_compact_mask")
}

expand_mask <- function(x) {
  if (!inherits(x, "vasko_compact_mask")) return(x)
  mask <- vector(x$type, prod(x$dim))
  mask[x$ones] <- if (x$type == "logical") TRUE else 1L
  dim(mask) <- x$dim
  if (!is.null(x$dimnames)) dimnames(mask) <- x$dimnames
  mask
}

load_image <- function(source, threshold, invert) {
  if (is_path_source(source)) {
    return(read_binary(source, threshold = threshold, invert = invert))
  }
  if (is.matrix(source) && !is.object(source) && (is.numeric(source) || is.logical(source))) {
    return(source)
  }
  as_binary(source, threshold = threshold, invert = invert)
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
    if (is.matrix(result$distance) && is.double(result$distance)) {
      values$max_distance <- max(result$distance, 0, na.rm = TRUE)
    }
  } else if (is.matrix(result) && is.double(result)) {
    values$max_distance <- max(result, 0, na.rm = TRUE)
  }
  values
}

# A double count, which stays exact past 2^31 pixels where sum() of a
# logical matrix would overflow. A 0/1 matrix is summed, without the
# comparison's copy.
count_foreground <- function(image) {
  if (length(image) <= .Machine$integer.max && is_mask(image)) return(as.numeric(sum(image)))
  as.numeric(length(which(image != 0)))
}

# A 0/1 integer or logical matrix without NA, checked in one compiled pass.
is_mask <- function(x) {
  if (!is.matrix(x) || !(is.integer(x) || is.logical(x))) return(FALSE)
  values <- pixel_values_cpp(x)
  values[["missing"]] == 0 && values[["zero_one"]] == 1
}

skeleton_measures <- function(skeleton) {
  graph <- skeleton_graph(skeleton)
  types <- graph$nodes$type
  list(pixels_after = count_foreground(skeleton),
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
