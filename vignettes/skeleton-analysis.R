## ----setup, include = FALSE---------------------------------------------------
knitr::opts_chunk$set(collapse = TRUE, comment = "#>", fig.width = 7, fig.height = 2.4)
library(vasko)

## ----skeleton-----------------------------------------------------------------
skeleton <- thin(word)
classes <- skeleton_classify(skeleton)
table(factor(classes[classes > 0], levels = 1:4,
             labels = c("end", "path", "junction", "isolated")))

## ----helpers------------------------------------------------------------------
show_image <- function(m, colours = c("white", "grey75"), main = "") {
  op <- par(mar = c(0, 0, if (nzchar(main)) 1.2 else 0, 0))
  on.exit(par(op))
  image(seq_len(ncol(m)), seq_len(nrow(m)), t(m[nrow(m):1, , drop = FALSE]),
        col = colours, axes = FALSE, xlab = "", ylab = "", asp = 1, main = main,
        useRaster = TRUE)
}
mark <- function(m, at, ...) points(at$col, nrow(m) - at$row + 1, ...)

## ----points, fig.cap = "The skeleton of `word` over the letters: end points in red, junctions in blue."----
tips_and_forks <- skeleton_points(skeleton)
head(tips_and_forks)
show_image(word + skeleton, colours = c("white", "grey85", "black"))
mark(word, tips_and_forks[tips_and_forks$type == "end", ], pch = 19, col = "red", cex = 0.8)
mark(word, tips_and_forks[tips_and_forks$type == "junction", ], pch = 15, col = "blue", cex = 0.9)

## ----graph--------------------------------------------------------------------
g <- skeleton_graph(skeleton)
g
table(g$branches$type)

## ----branches, fig.cap = "Every branch of the skeleton in its own colour."----
show_image(word, colours = c("white", "grey90"))
colours <- grDevices::hcl.colors(nrow(g$branches), "Dark 3")
for (b in g$branches$branch) {
  p <- g$paths[g$paths$branch == b, ]
  lines(p$col, nrow(word) - p$row + 1, col = colours[b], lwd = 2)
}

## ----widths-------------------------------------------------------------------
g_width <- skeleton_graph(skeleton, distance_transform(word))
head(g_width$branches[c("branch", "type", "length", "mean_distance", "min_distance")])

## ----medial-axis--------------------------------------------------------------
axis <- medial_axis(word)
g_axis <- skeleton_graph(axis$skeleton, axis$distance)
table(g_axis$branches$type)

## ----bumpy--------------------------------------------------------------------
set.seed(3)
bumpy <- word
near_letters <- word == 0 & (rbind(word[-1, ], 0) + rbind(0, word[-nrow(word), ]) +
                               cbind(word[, -1], 0) + cbind(0, word[, -ncol(word)])) > 0
outline <- which(near_letters, arr.ind = TRUE)
for (i in sample(nrow(outline), 50)) {
  rows <- max(1, outline[i, 1] - 2):min(nrow(word), outline[i, 1] + 2)
  cols <- max(1, outline[i, 2] - 2):min(ncol(word), outline[i, 2] + 2)
  bumpy[rows, cols] <- 1L
}
spurred <- thin(bumpy)
table(skeleton_graph(spurred)$branches$type)

## ----prune, fig.height = 4.6, fig.cap = "Top: the skeleton of the bumpy letters. Bottom: pruned with `min_length = 10` until nothing changes; removed pixels in red."----
pruned <- skeleton_prune(spurred, min_length = 10, max_iter = Inf)
table(skeleton_graph(pruned)$branches$type)
op <- par(mfrow = c(2, 1))
show_image(bumpy + spurred, colours = c("white", "grey85", "black"), main = "unpruned")
show_image(spurred + pruned, colours = c("white", "red", "black"), main = "pruned")
par(op)

## ----staircase----------------------------------------------------------------
staircase <- matrix(c(1, 1, 0, 0,
                      0, 1, 1, 0,
                      0, 0, 1, 1), nrow = 3, byrow = TRUE)
skeleton_classify(staircase)

## ----block--------------------------------------------------------------------
block_in_line <- matrix(c(0, 0, 1, 1, 0, 0,
                          1, 1, 1, 1, 1, 1), nrow = 2, byrow = TRUE)
skeleton_classify(block_in_line)
skeleton_graph(block_in_line)$nodes

## ----loops--------------------------------------------------------------------
loop_with_tail <- matrix(c(0, 1, 1, 0, 0, 0,
                           1, 0, 0, 1, 1, 1,
                           1, 0, 0, 1, 0, 0,
                           0, 1, 1, 0, 0, 0), nrow = 4, byrow = TRUE)
skeleton_graph(loop_with_tail)$branches

## ----igraph, eval = requireNamespace("igraph", quietly = TRUE)----------------
ig <- skeleton_igraph(g)
igraph::count_components(ig)
# The longest of the shortest paths along the skeleton, in pixels.
igraph::diameter(ig, weights = igraph::E(ig)$length)

