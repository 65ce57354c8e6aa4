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
#' Which backend: on 48 PNG files of 1024 x 1024 (read, thin, measure,
#' write to a folder), `future::multisession` with `"no-delay"` sockets
#' scaled as well under the future of Debian 12 (1.31) as under a current
#' one from CRAN (1.80), and `future.mirai::mirai_multisession` no better:
#' with the images shared out in shrinking chunks, on an otherwise quiet
#' machine, 4 workers were 3.5 to 3.7 times and 8 workers 5.5 to 7.0 times
#' faster than one, and none of the three was steadily the fastest. Without `"no-delay"`, 8 workers
#' took 15 to 25 % longer under either future. So the plan to use
#' is `future::plan(future::multisession, workers = n)` after
#' `options(socketOptions = "no-delay")`; future.mirai
#' (`install.packages("future.mirai")`, then
#' `future::plan(future.mirai::mirai_multisession, workers = n)`) is a
#' good choice too, and needs no socket option. vasko's own work per image
#' (the records, the summary's row, the measurements beyond the
#' skeleton's graph, writing files safely) takes 2 to 3 ms, little against
#' reading, thinning and writing an image of that size.
#'
#' To see where a batch's time goes, set the environment variable
#' `VASKO_BATCH_LOG` to a file name before the call, e.g.
#' `Sys.setenv(VASKO_BATCH_LOG = "batch-log.txt")`: the call then appends one
#' line per event, `time who event chunk` (the system clock in seconds;
#' `main` for this session or `worker<pid>`; `launch`, `launched`, `resolved`
#' and `collected` for this session's handling of a chunk's future, `begin`,
#' `image_<k>` and `end` for the worker's; the chunk by its first image), so
#' that waits between a worker's end and its next chunk's start show.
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
#' * A 0/1 volume (a 3-D skeleton, a mask) becomes a multi-page 8-bit TIFF
#'   of its slices (white for 1, deflate-compressed), which [read_volume()]
#'   and Fiji read as a stack, with the voxel size as ImageJ records it
#'   (the resolution along rows and columns, the slices' spacing and the
#'   unit in its description).
#' * Anything else, such as a distance map or the list of [medial_axis()],
#'   is saved as an `.rds` file (as by [saveRDS()]), which keeps doubles
#'   exactly; read it with [readRDS()]. For Fiji,
#'   `tiff::writeTIFF(d / max(d), ...)` writes a distance map `d` as a TIFF.
#'
#' A file is named after its input (`scan_01.png` gives `scan_01.png` or
#' `scan_01.rds`, `stack.tif` gives `stack.tif`); where two inputs would get the same name, the names are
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
#' @param images What to process: a list of images (matrices, volumes, or
#'   anything [as_binary()] takes, such as rasters and the arrays of
#'   `png::readPNG()`; an element that is a single string is a file path),
#'   a character vector of file paths, or the path of one folder, whose PNG,
#'   JPEG and TIFF files (by extension) are all processed. Files are read in
#'   the workers: a TIFF of more than one page (a stack) and a NIfTI file as
#'   a volume with [read_volume()], every other file with [read_binary()],
#'   which decides which formats it reads; other files of a folder are
#'   skipped, with a message that lists them. Folders are not searched
#'   recursively. A folder of stacks is processed as volumes, one per file.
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
#' @param chunk_size The number of images sent to a worker at a time, or
#'   `NULL` for chunks that shrink as the work goes on: on a plan of `n`
#'   workers ([future::nbrOfWorkers()]), a first round of `n` chunks holds
#'   about three quarters of the images, each later round of `n` chunks
#'   about half of what is left, and the last images go one at a time to
#'   whichever worker is free, so that the workers finish close together.
#'   A plan of one worker gets one chunk, a plan without a limit on its
#'   workers (a scheduler's) one image per chunk. Larger chunks cut the
#'   overhead per image, which matters most for schedulers, where every
#'   chunk is one job.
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
  chunk_size <- as_chunk_size(chunk_size)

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
    if (is.null(fun)) vasko_abort(sprintf("`fun` names no function that can be found: \"%s\".", name),
                                  "argument")
  } else if (!is.function(fun)) {
    vasko_abort(sprintf("`fun` must be a function or the name of one, not %s.", describe_input(fun)),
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

# Warnings and messages; errors go through vasko_abort().
batch_condition <- function(message, class) {
  structure(class = c(class, "condition"), list(message = message, call = NULL))
}


# Arguments -----------------------------------------------------------------

# NULL (sizes chosen by chunk_queue()) or a whole number of at least 1.
as_chunk_size <- function(chunk_size) {
  if (is.null(chunk_size)) return(NULL)
  ok <- is.numeric(chunk_size) && length(chunk_size) == 1L && !is.na(chunk_size) &&
    chunk_size >= 1 && chunk_size == trunc(chunk_size)
  if (!ok) vasko_abort("`chunk_size` must be NULL or a single whole number of at least 1.", "argument")
  as.integer(min(chunk_size, .Machine$integer.max))
}
