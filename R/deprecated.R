# Old names kept working for a while, each pointing to its new one.

# Warns that `old` is deprecated in favour of `new`. The classes are those of
# the other deprecation warnings ("vasko_warning_deprecated"), plus
# "vasko_deprecated" and base R's "deprecatedWarning".
vasko_deprecated <- function(old, new) {
  deprecation_warning(sprintf("`%s()` is deprecated; use `%s()` instead.", old, new))
}

# The value of the argument `new` of `fun()` given by its old name `old`:
# warns as deprecated, or refuses both names at once (`new_given`). `what`
# says what the argument holds, for the error.
vasko_renamed_argument <- function(fun, old, new, value, new_given, what) {
  if (new_given) {
    vasko_abort(sprintf("Give %s as `%s` only; `%s` is its old name.", what, new, old))
  }
  deprecation_warning(sprintf("`%s(%s = )` is deprecated; use `%s(%s = )` instead.",
                              fun, old, fun, new))
  value
}

# The warning, with the call of the function that took the old name.
deprecation_warning <- function(message) {
  warning(structure(
    class = c("vasko_warning_deprecated", "vasko_deprecated", "deprecatedWarning",
              "vasko_warning", "warning", "condition"),
    list(message = message, call = sys.call(-2))
  ))
}

#' Deprecated functions in vasko
#'
#' @description
#' These functions still work but will be removed in a later version. Each
#' warns with a condition of class `"vasko_deprecated"` (also
#' `"vasko_warning_deprecated"` and `"deprecatedWarning"`) and then calls its new name with the same
#' arguments, so results are unchanged:
#'
#' * `classify_skeleton()`: use [skeleton_classify()].
#' * `prune_skeleton()`: use [skeleton_prune()]. Its `max_iter` default of 1
#'   is kept.
#' * The argument `distance` of [plot_distance()]: use `image`, the first
#'   argument's name wherever a function takes an image.
#' * The argument `x` of [threshold_local()]: use `image`, likewise.
#'
#' The new names put the noun first, like [skeleton_points()],
#' [skeleton_graph()], [skeleton_summary()] and [skeleton_igraph()].
#'
#' @param image,min_length,max_iter,short_components,spacing As for the
#'   new function.
#' @return What the new function returns.
#' @name vasko-deprecated
#' @keywords internal
#' @examples
#' y <- matrix(c(1, 0, 1,
#'               0, 1, 0,
#'               0, 1, 0), nrow = 3, byrow = TRUE)
#' suppressWarnings(classify_skeleton(y), classes = "vasko_deprecated")
#' skeleton_classify(y)
NULL

#' @rdname vasko-deprecated
#' @export
classify_skeleton <- function(image) {
  vasko_deprecated("classify_skeleton", "skeleton_classify")
  skeleton_classify(image)
}

#' @rdname vasko-deprecated
#' @export
prune_skeleton <- function(image, min_length, max_iter = 1,
                           short_components = c("keep", "drop"),
                           spacing = image_spacing(image)) {
  vasko_deprecated("prune_skeleton", "skeleton_prune")
  skeleton_prune(image, min_length, max_iter, short_components, spacing)
}
