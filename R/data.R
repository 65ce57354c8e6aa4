#' Example binary image: the word "vasko"
#'
#' The word "vasko" in a bold sans-serif face, as a binary image with a
#' background margin: strokes about six pixels thick, a good first test of
#' every thinning method.
#'
#' @format An integer matrix of 53 rows and 197 columns, 1 on the letters and
#'   0 elsewhere. Row 1 is the top of the image.
#' @source Drawn by `data-raw/word.R` in the package sources.
#' @examples
#' dim(word)
#' sum(word)
"word"
