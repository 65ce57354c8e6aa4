#' Example binary image: the word "vasko"
#'
#' The word "vasko" in a bold sans-serif face, as a binary image with a
#' background margin: strokes about six pixels thick, a good first test of
#' every thinning method.
#'
#' @format An integer matrix of 53 rows and 197 columns, 1 on the letters and
#'   0 elsewhere. Row 1 is the top of the image.
#' @source Drawn by `data-raw/word.R` in the package sources.
#' @family example images
#' @examples
#' dim(word)
#' sum(word)
"word"

#' Example binary image: a branching network
#'
#' A tree of vessels or roots: a trunk 13 pixels wide that forks five times,
#' each branch narrower and shorter than its parent, down to two-pixel
#' twigs. One connected shape without holes, so a good skeleton is one tree
#' with one end per twig.
#'
#' @format An integer matrix of 189 rows and 206 columns, 1 on the network
#'   and 0 elsewhere. Row 1 is the top of the image.
#' @source Drawn by `data-raw/shapes.R` in the package sources.
#' @family example images
#' @examples
#' dim(vessels)
#' plot_binary(vessels, thin(vessels))
"vessels"

#' Example binary image: a plate with holes
#'
#' A rounded plate with five holes (round ones of several sizes and a
#' slot), and in the largest hole a loose ring with a hole of its own: two
#' connected shapes and six holes in all. Thinning must keep both shapes
#' and one loop round each hole.
#'
#' @format An integer matrix of 120 rows and 160 columns, 1 on the plate and
#'   0 elsewhere. Row 1 is the top of the image.
#' @source Drawn by `data-raw/shapes.R` in the package sources.
#' @family example images
#' @examples
#' dim(holes)
#' plot_binary(holes, thin(holes))
"holes"

#' Example binary image: thick and thin together
#'
#' Four shapes of very different widths: a disc 57 pixels across joined by a
#' one-pixel line to a bar nine pixels wide, a wedge that narrows from 23
#' pixels to a point, and a thin zigzag. Shows how a method treats lines
#' that are already thin next to shapes that need many iterations.
#'
#' @format An integer matrix of 110 rows and 200 columns, 1 on the shapes
#'   and 0 elsewhere. Row 1 is the top of the image.
#' @source Drawn by `data-raw/shapes.R` in the package sources.
#' @family example images
#' @examples
#' dim(mixed)
#' plot_binary(mixed, thin(mixed))
"mixed"

#' Example binary image: a handwritten word
#'
#' The word "skeleton" in a cursive script, written with a broad pen:
#' strokes about five pixels wide with loops, crossings and joins, as in a
#' scanned handwriting sample.
#'
#' @format An integer matrix of 65 rows and 236 columns, 1 on the ink and 0
#'   elsewhere. Row 1 is the top of the image.
#' @source Drawn by `data-raw/shapes.R` in the package sources, from R's
#'   Hershey script face.
#' @family example images
#' @examples
#' dim(handwriting)
#' sketch(handwriting, thin(handwriting), width = 80)
"handwriting"
