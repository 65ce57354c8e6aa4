# Masks travelling between the workers and this session.

# A 0/1 integer or logical matrix, or a volume of them, with no attributes
# but its dimensions, names and (a volume's) class and spacing, as its type,
# attributes and the positions of its 1s; anything else as it is.
compact_mask <- function(x) {
  plain <- all(names(attributes(x)) %in% c("dim", "dimnames")) || is_volume(x)
  if (!plain || !is_mask(x)) return(x)
  structure(list(type = typeof(x), attributes = attributes(x), ones = which(unclass(x) != 0)),
            class = "vasko_compact_mask")
}

expand_mask <- function(x) {
  if (!inherits(x, "vasko_compact_mask")) return(x)
  mask <- vector(x$type, prod(x$attributes$dim))
  mask[x$ones] <- if (x$type == "logical") TRUE else 1L
  attributes(mask) <- x$attributes
  mask
}
