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
# repositories into ./lib, as root on Debian after the system libraries that
# its source build needs (libtiff, Magick++). A package only suggested that
# cannot be had is reported and left out: the tests that need it skip. Run
# again, it installs nothing.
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

# Debian's packages, as root: R packages prebuilt where R's Debian site
# library is in use, and otherwise at least the system libraries that
# source builds need.
can_apt <- .Platform$OS.type == "unix" && nzchar(Sys.which("apt-get")) &&
  identical(unname(Sys.info()[["effective_user"]]), "root")
has_candidate <- function(name) {
  policy <- suppressWarnings(system2("apt-cache", c("policy", name), stdout = TRUE, stderr = FALSE))
  any(grepl("Candidate: [^(]", policy))
}
is_deb_installed <- function(name) {
  status <- suppressWarnings(system2("dpkg-query", c("-W", "-f='${Status}'", name),
                                     stdout = TRUE, stderr = FALSE))
  any(grepl("install ok installed", status))
}
apt_updated <- FALSE
apt_install <- function(names) {
  if (!apt_updated && !all(vapply(names, has_candidate, logical(1)))) {
    system2("apt-get", c("update", "-qq"))
    apt_updated <<- TRUE
  }
  names <- names[vapply(names, has_candidate, logical(1))]
  if (length(names) == 0) return(FALSE)
  status <- system2("apt-get", c("install", "-y", "-qq", "--no-install-recommends", names),
                    env = "DEBIAN_FRONTEND=noninteractive", stdout = FALSE)
  status == 0
}

debian_library <- "/usr/lib/R/site-library"
use_apt <- can_apt &&
  normalizePath(debian_library, mustWork = FALSE) %in% normalizePath(.libPaths(), mustWork = FALSE)
if (use_apt) {
  names <- paste0("r-cran-", tolower(missing))
  if (!apt_install(names)) cat("setup: apt-get could not install", paste(names, collapse = " "), "\n")
  missing <- Filter(Negate(is_installed), missing)
}

if (length(missing) > 0 && can_apt) {
  # Built from source, these need a system library's development files.
  system_headers <- c(tiff = "libtiff-dev", magick = "libmagick++-dev",
                      curl = "libcurl4-openssl-dev")
  needed <- unname(system_headers[intersect(c(missing, if ("magick" %in% missing) "curl"),
                                            names(system_headers))])
  needed <- needed[!vapply(needed, is_deb_installed, logical(1))]
  if (length(needed) > 0) {
    cat("setup: installing", paste(needed, collapse = ", "), "with apt-get\n")
    if (!apt_install(needed)) cat("setup: apt-get could not install", paste(needed, collapse = " "), "\n")
  }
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
