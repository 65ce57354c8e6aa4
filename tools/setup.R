# Installs the R packages that vasko needs and are missing, and says in one
# line what it installs. Run from the repository root:
#
#   Rscript tools/setup.R run     what building and running vasko needs
#   Rscript tools/setup.R check   that, plus what the tests, examples,
#                                 vignettes and R CMD check need
#
# The list comes from DESCRIPTION, so it never drifts from it. On Debian as
# root, with R's Debian site library in use, packages come prebuilt from
# apt (r-cran-*); anything else is installed from the configured R
# repositories into ./lib. A package only suggested that cannot be had is
# reported and left out: the tests that need it skip. Run again, it installs
# nothing.
args <- commandArgs(trailingOnly = TRUE)
purpose <- if (length(args) == 0) "check" else args[[1]]
if (!purpose %in% c("run", "check")) stop("usage: Rscript tools/setup.R [run|check]", call. = FALSE)

library_dir <- file.path(getwd(), "lib")
dir.create(library_dir, showWarnings = FALSE)
.libPaths(c(library_dir, .libPaths()))

description <- read.dcf("DESCRIPTION")
packages_in <- function(field) {
  if (!field %in% colnames(description)) return(character(0))
  entries <- trimws(strsplit(description[, field], ",")[[1]])
  names <- trimws(sub("\\(.*", "", entries))
  setdiff(names[nzchar(names)], c("R", rownames(installed.packages(priority = "base"))))
}
required <- unique(c(packages_in("LinkingTo"), packages_in("Imports"),
                     if (purpose == "check") c("testthat", packages_in("VignetteBuilder"), "markdown")))
# Reading a user's PNG or JPEG is part of the main job, though suggested.
wanted <- if (purpose == "run") {
  unique(c(required, intersect(c("png", "jpeg"), packages_in("Suggests"))))
} else {
  unique(c(required, packages_in("Suggests"), packages_in("VignetteBuilder")))
}

is_installed <- function(pkg) nzchar(system.file(package = pkg))
missing <- Filter(Negate(is_installed), wanted)
if (length(missing) == 0) {
  cat("setup: nothing to install\n")
  quit(save = "no", status = 0)
}
cat("setup: installing", paste(missing, collapse = ", "), "\n")

debian_library <- "/usr/lib/R/site-library"
use_apt <- .Platform$OS.type == "unix" && nzchar(Sys.which("apt-get")) &&
  identical(unname(Sys.info()[["effective_user"]]), "root") &&
  normalizePath(debian_library, mustWork = FALSE) %in% normalizePath(.libPaths(), mustWork = FALSE)
if (use_apt) {
  debian_name <- function(pkg) paste0("r-cran-", tolower(pkg))
  has_candidate <- function(name) {
    policy <- suppressWarnings(system2("apt-cache", c("policy", name), stdout = TRUE, stderr = FALSE))
    any(grepl("Candidate: [^(]", policy))
  }
  names <- debian_name(missing)
  if (!all(vapply(names, has_candidate, logical(1)))) {
    system2("apt-get", c("update", "-qq"))
  }
  available <- names[vapply(names, has_candidate, logical(1))]
  if (length(available) > 0) {
    status <- system2("apt-get", c("install", "-y", "-qq", "--no-install-recommends", available),
                      env = "DEBIAN_FRONTEND=noninteractive", stdout = FALSE)
    if (status != 0) cat("setup: apt-get could not install", paste(available, collapse = " "), "\n")
  }
  missing <- Filter(Negate(is_installed), missing)
}

if (length(missing) > 0) {
  # fs, which testthat needs, otherwise wants libuv's development files.
  if (!nzchar(Sys.getenv("USE_BUNDLED_LIBUV"))) Sys.setenv(USE_BUNDLED_LIBUV = "1")
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) utils::chooseCRANmirror(ind = 1)
  utils::install.packages(missing, lib = library_dir, quiet = TRUE,
                          Ncpus = max(1L, parallel::detectCores(), na.rm = TRUE))
  missing <- Filter(Negate(is_installed), missing)
}

unavailable_required <- intersect(missing, required)
if (length(unavailable_required) > 0) {
  cat("setup: could not install", paste(unavailable_required, collapse = ", "), "\n")
  quit(save = "no", status = 1)
}
if (length(missing) > 0) {
  cat("setup: left out (suggested only; their tests skip):", paste(missing, collapse = ", "), "\n")
}
