#' Errors and warnings of vasko
#'
#' Every error that a user can cause, and every warning, is a condition
#' with classes of its own, so that code can catch exactly what it expects:
#' an error has the classes `c("vasko_error_<kind>", "vasko_error",
#' "error", "condition")`, a warning `c("vasko_warning_<kind>",
#' "vasko_warning", "warning", "condition")`. Catch one kind with, for
#' example, `tryCatch(read_binary(file), vasko_error_file = function(e) NULL)`,
#' or every error of vasko with `vasko_error`. Each condition has a
#' `message` that names the argument or the file at fault and a `call` of
#' `NULL`; the fields beyond those are listed with the class.
#'
#' @section Errors:
#' \describe{
#'   \item{`vasko_error_argument`}{An argument that is not valid, where no
#'     more specific class below applies: a `graph` that is not a
#'     skeleton graph, a `fun`, `output`, `measure` or `chunk_size` of
#'     [process_images()] that is not valid, the settings of a local
#'     threshold given with a global one.}
#'   \item{`vasko_error_number`}{A number that is missing, not finite, of
#'     the wrong length or out of its range (`max_iter`, `threshold`,
#'     `window`, `k`, `offset`, `page`, ...).}
#'   \item{`vasko_error_flag`}{A flag that is not `TRUE` or `FALSE`
#'     (`invert`, `overwrite`, ...).}
#'   \item{`vasko_error_choice`}{A string that is not one of the choices of
#'     its argument (`method`, `metric`, `connectivity`'s names, ...), or a
#'     choice that does not apply to the image: a 2-D thinning method, the
#'     ridge axis, a local threshold or a 2-D connectivity for a volume,
#'     a 3-D connectivity for a matrix.}
#'   \item{`vasko_error_spacing`}{A `spacing` (the size of a pixel) that is
#'     not one or two positive finite numbers, whose two sizes differ too
#'     much, or that is not 1 for a metric that counts steps.}
#'   \item{`vasko_error_image`}{An image that is not what the function
#'     takes: not binary (see [binary_images]), with `NA` pixels, of a
#'     class or shape that [as_binary()] does not read, with infinite
#'     values where a local threshold needs finite ones, a volume given to
#'     a function that takes two-dimensional images only, or a 3-D array
#'     of 1 to 4 planes that is not marked as a volume (see [as_volume()]).}
#'   \item{`vasko_error_size`}{An image too large: more pixels than the
#'     compiled code indexes, or a file of more pixels than the option
#'     `vasko.max_pixels` or more estimated memory than `vasko.max_memory`.}
#'   \item{`vasko_error_memory`}{The machine ran out of memory while a
#'     decoder read a file.}
#'   \item{`vasko_error_file`}{A file that cannot be read (missing, a
#'     folder, empty, truncated, damaged, of an unknown format or layout)
#'     or that cannot be written whole (a full disk, a folder that became
#'     read-only), and a stack whose slices differ in size. Raised by
#'     [read_binary()], [read_grey()], [read_volume()], [count_pages()]
#'     and [process_images()]. When [process_images()]
#'     cannot write `summary.csv`, the error has the field `summary`, the
#'     summary table.}
#'   \item{`vasko_error_package`}{A suggested package that the call needs
#'     is not installed (png, jpeg, tiff, magick, igraph, sf, RNifti).}
#'   \item{`vasko_error_input`}{`images` of [process_images()] that cannot
#'     be images: not a list, files or a folder, files that do not exist,
#'     a folder without image files.}
#'   \item{`vasko_error_overwrite`}{The `output` folder of
#'     [process_images()] holds files that vasko did not write and that the
#'     run would replace.}
#'   \item{`vasko_error_busy`}{Another run of [process_images()] holds the
#'     `output` folder's lock.}
#' }
#'
#' @section Warnings:
#' \describe{
#'   \item{`vasko_warning_threshold`}{A threshold left an image with
#'     contrast all background or all foreground ([as_binary()],
#'     [read_binary()], [read_volume()]).}
#'   \item{`vasko_warning_file`}{A decoder's warning, or libjpeg's note on
#'     corrupt or missing data, while reading a file; also a JPEG without
#'     its end-of-image marker.}
#'   \item{`vasko_warning_failed`}{Some images of [process_images()]
#'     failed; the summary's `message` column says why.}
#'   \item{`vasko_warning_worker`}{A worker process of [process_images()]
#'     died, and the workers of the future plan were started again.}
#'   \item{`vasko_warning_deprecated`}{A deprecated argument (`cores` of
#'     [process_images()]) or function. The old names of functions (see
#'     [vasko-deprecated]) warn with the classes
#'     `c("vasko_warning_deprecated", "vasko_deprecated",
#'     "deprecatedWarning", "warning", "condition")`.}
#' }
#'
#' @section Messages:
#' [process_images()] tells which entries of a folder it skips with a
#' message of class `"vasko_message_skipped"`, which
#' `suppressMessages(classes = "vasko_message_skipped")` silences.
#'
#' @name vasko_conditions
#' @seealso [binary_images] for what counts as an image.
#' @examples
#' result <- tryCatch(thin(matrix(0.5, 3, 3)), vasko_error_image = function(e) {
#'   conditionMessage(e)
#' })
#' result
#'
#' # Every error of vasko at once:
#' inherits(tryCatch(as_binary(word, threshold = NA), error = identity), "vasko_error")
NULL
