#' Process many images on all cores
#'
#' Applies `fun` (by default [thin()]) to each image of a list, or to each
#' PNG or JPEG file of a folder or a vector of paths, spreading the images
#' over several R processes with the base package parallel. Each call is
#' independent, so the work scales with the cores available.
#'
#' On Unix-alikes the work is forked ([parallel::mclapply()]). On Windows,
#' which cannot fork, a socket cluster of `cores` R processes is started
#' for the call and stopped after it ([parallel::makePSOCKcluster()]); the
#' workers use the same library paths as this session. With `cores = 1`
#' everything runs in this session, one image after another.
#'
#' An image that fails does not stop the others: its element of the result
#' is the error condition, and a warning names the images that failed.
#'
#' @param images A list of images (matrices, or anything [as_binary()]
#'   takes), a character vector of PNG/JPEG file paths, or the path of one
#'   folder whose `.png`, `.jpg` and `.jpeg` files are all processed. Files
#'   are read in the workers with [read_binary()].
#' @param fun The function to apply; its first argument is the image.
#'   [thin()], [distance_transform()], [medial_axis()] or one of your own.
#' @param ... Further arguments to `fun`, such as `method = "guo_hall"`.
#' @param threshold,invert How files are turned into binary images, as in
#'   [read_binary()]. Not used for images given as matrices.
#' @param cores The number of processes. The default is the option
#'   `mc.cores` if set, else all cores that [parallel::detectCores()] finds
#'   (two at most under `R CMD check`), and never more than there are
#'   images.
#' @return A list with one element per image, in the order given, named as
#'   `images` is (by file name for files): the result of `fun`, or the error
#'   condition for an image that failed.
#' @seealso [thin()], [read_binary()].
#' @export
#' @examples
#' shapes <- list(word = word, holes = holes)
#' skeletons <- process_images(shapes, method = "zhang_suen", cores = 2)
#' sapply(skeletons, sum)
#'
#' # A folder of PNG files, thinned with Guo-Hall:
#' if (requireNamespace("png", quietly = TRUE)) {
#'   folder <- tempfile("shapes")
#'   dir.create(folder)
#'   png::writePNG(1 - word, file.path(folder, "word.png"))
#'   png::writePNG(1 - holes, file.path(folder, "holes.png"))
#'   skeletons <- process_images(folder, method = "guo_hall", invert = TRUE, cores = 2)
#'   str(skeletons)
#' }
process_images <- function(images, fun = thin, ..., threshold = 0.5, invert = FALSE,
                           cores = NULL) {
  fun <- match.fun(fun)
  check_threshold(threshold)
  check_flag(invert, "invert")
  images <- image_inputs(images)
  cores <- worker_count(cores, length(images))
  one <- image_job(fun, list(...), threshold, invert)
  results <- run_in_parallel(images, one, cores)
  names(results) <- names(images)
  failed <- vapply(results, inherits, logical(1), what = "error")
  if (any(failed)) {
    labels <- if (is.null(names(images))) which(failed) else names(images)[failed]
    warning(sprintf("%d of %d images failed: %s. Their elements hold the errors.",
                    sum(failed), length(images), paste(labels, collapse = ", ")),
            call. = FALSE)
  }
  results
}

# The work for one image, in a closure that holds only what it needs: a
# socket cluster sends it to every worker.
image_job <- function(fun, args, threshold, invert) {
  # Forced here so that no promise drags its calling frame along.
  force(fun); force(args); force(threshold); force(invert)
  function(image) {
    tryCatch({
      if (is.character(image)) {
        image <- read_binary(image, threshold = threshold, invert = invert)
      } else if (!is.matrix(image) || !(is.numeric(image) || is.logical(image))) {
        image <- as_binary(image, threshold = threshold, invert = invert)
      }
      do.call(fun, c(list(quote(image)), args))
    }, error = function(e) e)
  }
}

# A list of images or file paths, named.
image_inputs <- function(images) {
  if (is.character(images)) {
    if (length(images) == 1L && dir.exists(images)) {
      images <- list.files(images, pattern = "\\.(png|jpe?g)$", ignore.case = TRUE,
                           full.names = TRUE)
      if (length(images) == 0L) {
        stop("`images` is a folder without PNG or JPEG files.", call. = FALSE)
      }
    }
    missing <- !file.exists(images)
    if (any(missing)) {
      stop(sprintf("`images` names files that do not exist: %s",
                   paste(images[missing], collapse = ", ")), call. = FALSE)
    }
    return(stats::setNames(as.list(images), basename(images)))
  }
  if (is.matrix(images) || is.array(images) || !is.list(images)) {
    stop("`images` must be a list of images, a vector of file paths or a folder.",
         call. = FALSE)
  }
  images
}

worker_count <- function(cores, jobs) {
  if (is.null(cores)) cores <- default_cores()
  ok <- is.numeric(cores) && length(cores) == 1L && !is.na(cores) && cores >= 1 &&
    cores == trunc(cores)
  if (!ok) stop("`cores` must be a single whole number of at least 1.", call. = FALSE)
  as.integer(max(1, min(cores, jobs)))
}

default_cores <- function() {
  cores <- getOption("mc.cores", parallel::detectCores())
  if (is.na(cores)) cores <- 1L
  # R CMD check --as-cran allows two processes.
  if (nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_"))) cores <- min(cores, 2L)
  cores
}

# lapply() over `jobs` in `cores` processes: forked where the platform
# forks, a socket cluster elsewhere (Windows), this process for one core.
run_in_parallel <- function(jobs, fun, cores, backend = default_backend()) {
  if (cores <= 1L || length(jobs) <= 1L) return(lapply(jobs, fun))
  if (backend == "fork") {
    results <- parallel::mclapply(jobs, fun, mc.cores = cores, mc.preschedule = FALSE)
    # A worker that died leaves a "try-error" string; keep its condition.
    crashed <- vapply(results, inherits, logical(1), what = "try-error")
    results[crashed] <- lapply(results[crashed], attr, which = "condition")
    return(results)
  }
  cluster <- parallel::makePSOCKcluster(cores)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  parallel::clusterCall(cluster, set_library_paths, .libPaths())
  parallel::clusterEvalQ(cluster, loadNamespace("vasko"))
  parallel::parLapplyLB(cluster, jobs, fun)
}

# Defined here, not inside run_in_parallel(), so that sending it to the
# workers does not send the frame holding all the images along.
set_library_paths <- function(paths) invisible(.libPaths(paths))

default_backend <- function() if (.Platform$OS.type == "windows") "psock" else "fork"
