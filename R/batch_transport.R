# Masks travelling between the workers and this session.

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
