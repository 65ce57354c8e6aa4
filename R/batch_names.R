# The names of process_images()'s result files.

# File names for the results, unique also on file systems that ignore case:
# a file's name without its extension; where two files share it, with the
# extension (`scan_png`), then with as many of the folders above it as it
# takes (`day1_scan_png`).
result_stems <- function(name, paths) {
  clean <- function(x) gsub("[^[:alnum:]._-]+", "_", x)
  stem <- clean(ifelse(is.na(paths), name, sub("\\.[[:alnum:]]+$", "", basename(paths))))
  # The folders of a path, outermost first, found only for names that clash.
  parts <- vector("list", length(paths))
  for (depth in 1:64) {
    clash <- which(duplicated_any(tolower(stem)) & !is.na(paths))
    new <- clash[vapply(parts[clash], is.null, logical(1))]
    parts[new] <- lapply(paths[new], function(path) {
      rev(c(gsub(".", "_", basename(path), fixed = TRUE), basename_chain(dirname(path))))
    })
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
