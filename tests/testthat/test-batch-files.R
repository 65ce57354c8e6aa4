# The output folder of process_images(): what is written there, what is
# trusted on a rerun, what is left alone, and who may write there.

# A counter that works under any plan in this process: an environment is
# shared, where a variable set with `<<-` from a future's copy of a
# function is not.
counting <- function(fun = thin) {
  counter <- new.env()
  counter$calls <- 0
  counter$fun <- function(image, ...) {
    counter$calls <- counter$calls + 1
    fun(image, ...)
  }
  counter
}

random_images <- function(count, size, seed = 1) {
  set.seed(seed)
  images <- lapply(seq_len(count), function(k) {
    image <- matrix(stats::rbinom(size * size, 1, 0.5), size)
    image[c(1, size), ] <- 0
    image[, c(1, size)] <- 0
    image
  })
  names(images) <- sprintf("img_%02d", seq_len(count))
  images
}

# A tmpfs of `size` mounted for the test (unmount() it on exit), or a skip
# where mounting is not allowed (not root, not Linux).
mount_tmpfs <- function(size) {
  skip_on_cran()
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(Sys.which("mount") == "", "no mount command")
  folder <- tempfile("tmpfs")
  dir.create(folder)
  status <- suppressWarnings(system2("mount", c("-t", "tmpfs", "-o", paste0("size=", size), "tmpfs",
                                                folder), stdout = FALSE, stderr = FALSE))
  if (!identical(status, 0L)) {
    unlink(folder, recursive = TRUE)
    skip("a tmpfs cannot be mounted here")
  }
  folder
}

unmount <- function(folder) {
  system2("umount", folder, stdout = FALSE, stderr = FALSE)
  unlink(folder, recursive = TRUE)
}

remount <- function(folder, mode) {
  status <- system2("mount", c("-o", paste0("remount,", mode), folder), stdout = FALSE, stderr = FALSE)
  if (!identical(status, 0L)) skip("the tmpfs cannot be remounted")
}

# Every file of a folder with its size, hidden ones and .records included.
listing <- function(folder) {
  files <- list.files(folder, all.files = TRUE, recursive = TRUE, no.. = TRUE)
  stats::setNames(file.size(file.path(folder, files)), files)
}

# Runs process_images() and returns its summary, also where writing
# summary.csv failed (the error carries the summary).
summary_of <- function(...) {
  tryCatch(suppressWarnings(process_images(...)), vasko_error_file = function(e) {
    expect_match(conditionMessage(e), "summary.csv", fixed = TRUE)
    e$summary
  })
}

test_that("process_images() on a full disk reports each result it could not write, and a rerun redoes those", {
  folder <- mount_tmpfs("160k")
  on.exit(unmount(folder), add = TRUE)
  out <- file.path(folder, "out")
  images <- random_images(12, 200)
  # About 14 kB per distance map: the disk fills after some images.
  counter <- counting(distance_transform)
  summary <- summary_of(images, counter$fun, output = out)
  ok <- summary$status == "ok"
  expect_true(any(ok) && any(!ok))
  for (k in which(ok)) {
    expect_identical(readRDS(file.path(out, summary$output[[k]])), distance_transform(images[[k]]))
  }
  expect_true(all(grepl("^Could not write .*img_[0-9]+\\.rds: .*(disk|space)", summary$message[!ok])))
  expect_identical(summary$output[!ok], rep(NA_character_, sum(!ok)))
  # No half-written files are left, and nothing is claimed that is not there.
  files <- names(listing(out))
  expect_false(any(grepl("-", basename(files), fixed = TRUE)))
  expect_setequal(grep("^img", files, value = TRUE), summary$output[ok])

  # With the disk full but for a few kB, no PNG result fits.
  unlink(out, recursive = TRUE)
  skeletons <- file.path(folder, "skeletons")
  dir.create(skeletons)
  filler <- file.path(folder, "filler")
  con <- file(filler, "wb")
  suppressWarnings(try(writeBin(raw(154 * 1024), con), silent = TRUE))
  suppressWarnings(try(close(con), silent = TRUE))
  summary <- summary_of(images, method = "guo_hall", output = skeletons)
  expect_identical(summary$status, rep("error", 12))
  expect_true(all(grepl("^Could not write .*img_[0-9]+\\.png: ", summary$message)))
  expect_false(any(grepl("^img", names(listing(skeletons)))))

  # Once there is room, only the images that failed are done again.
  unlink(filler)
  counter <- counting()
  summary <- process_images(images, counter$fun, method = "guo_hall", output = skeletons)
  expect_identical(counter$calls, 12)
  expect_identical(summary$status, rep("ok", 12))
  expected <- lapply(images, thin, method = "guo_hall")
  expect_identical(lapply(file.path(skeletons, summary$output), read_binary), unname(expected))
  expect_identical(utils::read.csv(file.path(skeletons, "summary.csv"))$status, rep("ok", 12))
})

test_that("process_images() resumes only images whose record and result file are whole", {
  skip_if_not_installed("png")
  images <- random_images(4, 30)
  out <- tempfile("whole")
  first <- process_images(images, output = out)
  damage <- list(
    # A result cut short, a result replaced by one of another size, a record
    # that is not an R data file.
    function() writeBin(readBin(file.path(out, "img_01.png"), "raw", 40), file.path(out, "img_01.png")),
    function() png::writePNG(matrix(0, 3, 3), file.path(out, "img_02.png")),
    function() writeLines("garbage", file.path(out, ".records", "img_03.rds"))
  )
  for (d in damage) d()
  counter <- counting()
  again <- process_images(images, counter$fun, output = out)
  expect_identical(counter$calls, 3)
  expect_identical(again$status, rep("ok", 4))
  expect_identical(lapply(file.path(out, again$output), read_binary), unname(lapply(images, thin)))
  expect_identical(again[, -5], first[, -5])

  # The size check itself: a gzip file whose last bytes do not count what
  # was written is not whole, nor is a short plain file.
  bytes <- serialize(images, NULL)
  file <- tempfile()
  write_atomically(file, bytes, compress = TRUE)
  expect_true(holds_bytes(file, length(bytes), compress = TRUE))
  expect_false(holds_bytes(file, length(bytes) + 1, compress = TRUE))
  expect_identical(readRDS(file), images)
  writeBin(readBin(file, "raw", 100), file)
  expect_false(holds_bytes(file, length(bytes), compress = TRUE))
  expect_false(holds_bytes(file, 101, compress = FALSE))
  expect_true(holds_bytes(file, 100, compress = FALSE))
})

test_that("process_images() stops before any work where it would replace files it did not write", {
  skip_if_not_installed("png")
  images <- random_images(3, 20)
  fresh <- function() {
    folder <- tempfile("way")
    dir.create(folder)
    folder
  }
  cases <- list(
    list(file = "summary.csv", listed = "summary.csv"),
    list(file = "img_02.png", listed = "img_02.png"),
    list(file = "img_03.rds", listed = "img_03.rds")
  )
  for (case in cases) {
    out <- fresh()
    writeLines("the user's own", file.path(out, case$file))
    counter <- counting()
    expect_error(process_images(images, counter$fun, output = out),
                 sprintf("files that vasko did not write and that this run would replace: %s ",
                         case$listed), fixed = TRUE, class = "vasko_error_overwrite")
    expect_identical(counter$calls, 0)
    expect_identical(readLines(file.path(out, case$file)), "the user's own")
    expect_false(any(startsWith(names(listing(out)), "img_01")))
    # overwrite = TRUE is the user's word that they may go.
    summary <- process_images(images, output = out, overwrite = TRUE)
    expect_identical(summary$status, rep("ok", 3))
  }

  # Files of earlier runs are vasko's, also that of an image that failed
  # since; a summary.csv the user edited is not.
  out <- fresh()
  process_images(images, output = out)
  fails_on_2 <- function(image) if (identical(image, images[[2]])) stop("no") else thin(image)
  expect_warning(process_images(images, fails_on_2, output = out, overwrite = TRUE), "1 of 3")
  expect_true(file.exists(file.path(out, "img_02.png")))
  counter <- counting()
  summary <- process_images(images, counter$fun, output = out)
  expect_identical(counter$calls, 1)
  expect_identical(summary$status, rep("ok", 3))
  cat("a note\n", file = file.path(out, "summary.csv"), append = TRUE)
  expect_error(process_images(images, output = out), "summary.csv", class = "vasko_error_overwrite")

  # A folder of an earlier version: records of input and row only, no mark
  # of the summary's size. Its files are vasko's, and it resumes.
  out <- fresh()
  process_images(images, output = out)
  unlink(file.path(out, ".records", ".summary.rds"))
  for (stem in names(images)) {
    path <- file.path(out, ".records", paste0(stem, ".rds"))
    record <- readRDS(path)
    saveRDS(record[c("input", "row")], path)
  }
  unlink(file.path(out, "img_03.png"))
  counter <- counting()
  summary <- process_images(images, counter$fun, output = out)
  expect_identical(counter$calls, 1)
  expect_identical(summary$status, rep("ok", 3))
})

test_that("process_images() checks that the output folder can be written before any work", {
  folder <- mount_tmpfs("1m")
  on.exit(unmount(folder), add = TRUE)
  out <- file.path(folder, "out")
  images <- random_images(2, 20)
  process_images(images, output = out)
  before <- listing(out)
  remount(folder, "ro")
  counter <- counting()
  cases <- list(
    list(output = out, message = "`output` is not writable: "),
    list(output = file.path(folder, "new"), message = "`output` could not be created: ")
  )
  for (case in cases) {
    expect_error(process_images(images, counter$fun, output = case$output, overwrite = TRUE),
                 paste0(case$message, case$output), fixed = TRUE, class = "vasko_error_file")
  }
  expect_identical(counter$calls, 0)
  expect_identical(listing(out), before)
})

test_that("process_images() keeps one run at a time on a folder and takes over locks left behind", {
  images <- random_images(2, 20)
  out <- tempfile("locked")
  process_images(images, output = out)
  lock <- file.path(out, ".records", ".lock")
  expect_false(dir.exists(lock))
  # A run stopped by a condition from `fun` leaves no lock either.
  stopping <- function(image) stop(structure(class = c("stop_now", "condition"), list(message = "")))
  expect_null(tryCatch(process_images(images, stopping, output = out, overwrite = TRUE),
                       stop_now = function(e) NULL))
  expect_false(dir.exists(lock))

  holder <- function(pid, host, age = 0) {
    unlink(lock, recursive = TRUE)
    dir.create(lock)
    file <- file.path(lock, "run")
    writeLines(c(paste("pid:", pid), paste("host:", host), "start: NA", "since: earlier"), file)
    Sys.setFileTime(file, Sys.time() - age)
  }
  dead_pid <- 4194304 - 7
  while (file.exists(sprintf("/proc/%d", dead_pid))) dead_pid <- dead_pid - 1
  other_host <- paste0(Sys.info()[["nodename"]], "-elsewhere")
  cases <- list(
    list(pid = Sys.getpid(), host = Sys.info()[["nodename"]], age = 0, busy = TRUE),
    list(pid = dead_pid, host = Sys.info()[["nodename"]], age = 0, busy = FALSE),
    list(pid = 1, host = other_host, age = 60, busy = TRUE),
    list(pid = 1, host = other_host, age = 7200, busy = FALSE)
  )
  for (case in cases) {
    holder(case$pid, case$host, case$age)
    if (case$busy) {
      expect_error(process_images(images, output = out),
                   sprintf("in use by another run of process_images() (process %s on %s, since earlier)",
                           case$pid, case$host), fixed = TRUE, class = "vasko_error_busy")
      expect_true(dir.exists(lock))
    } else {
      expect_identical(process_images(images, output = out)$status, c("ok", "ok"))
      expect_false(dir.exists(lock))
    }
  }
})

test_that("process_images() interrupted from outside stops its workers and writes nothing more", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("png")
  out <- tempfile("interrupted")
  started <- tempfile("started")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(vasko)",
    "future::plan(future::multisession, workers = 2)",
    "slow <- function(image) { Sys.sleep(0.2); thin(image) }",
    "images <- rep(list(word), 40)",
    "names(images) <- sprintf('img_%02d', 1:40)",
    sprintf("process_images(images, slow, output = '%s', chunk_size = 20)", out)
  ), script)
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  pid_file <- tempfile("pid")
  system2("sh", c("-c", shQuote(sprintf("R_LIBS=%s %s --vanilla %s >/dev/null 2>&1 & echo $! > %s",
                                         shQuote(libraries), shQuote(file.path(R.home("bin"), "Rscript")),
                                         shQuote(script), pid_file))), wait = TRUE)
  pid <- as.integer(readLines(pid_file))
  alive <- function() file.exists(sprintf("/proc/%d", pid)) ||
    isTRUE(tools::pskill(pid, 0L))
  waited <- 0
  while (!file.exists(file.path(out, "img_02.png")) && waited < 60) {
    Sys.sleep(0.05)
    waited <- waited + 0.05
  }
  expect_true(file.exists(file.path(out, "img_02.png")))
  # A second run on the folder meanwhile is turned away.
  expect_error(process_images(list(img_01 = word), output = out), class = "vasko_error_busy")

  tools::pskill(pid, tools::SIGINT)
  waited <- 0
  while (alive() && waited < 30) {
    Sys.sleep(0.05)
    waited <- waited + 0.05
  }
  expect_false(alive())
  stopped <- listing(out)
  Sys.sleep(1.5)
  expect_identical(listing(out), stopped)
  expect_false(dir.exists(file.path(out, ".records", ".lock")))
  done <- grep("^img_[0-9]+\\.png$", names(stopped), value = TRUE)
  expect_lt(length(done), 40)

  # The rerun does the rest.
  images <- rep(list(word), 40)
  names(images) <- sprintf("img_%02d", 1:40)
  counter <- counting()
  summary <- process_images(images, counter$fun, output = out)
  expect_identical(counter$calls, 40 - length(done))
  expect_identical(summary$status, rep("ok", 40))
})

test_that("process_images()'s result names are those of the literal rule on random clashing paths", {
  # The rule as first written: every path's folders found up front.
  literal_stems <- function(name, paths) {
    clean <- function(x) gsub("[^[:alnum:]._-]+", "_", x)
    stem <- clean(ifelse(is.na(paths), name, sub("\\.[[:alnum:]]+$", "", basename(paths))))
    parts <- lapply(paths, function(path) {
      if (is.na(path)) return(character(0))
      rev(c(gsub(".", "_", basename(path), fixed = TRUE), basename_chain(dirname(path))))
    })
    for (depth in 1:64) {
      clash <- which(duplicated_any(tolower(stem)) & !is.na(paths))
      clash <- clash[vapply(parts[clash], length, integer(1)) >= depth]
      if (length(clash) == 0L) break
      stem[clash] <- vapply(parts[clash], function(p) clean(paste(utils::tail(p, depth), collapse = "_")),
                            character(1))
    }
    stem[stem %in% c("", ".", "..")] <- "image"
    hidden <- startsWith(stem, ".")
    stem[hidden] <- paste0("_", stem[hidden])
    make.unique(stem, sep = "_")
  }
  set.seed(32)
  pieces <- c("a", "A", "b", "scan", "scan_png", ".x", "day 1")
  for (trial in 1:300) {
    n <- sample(1:8, 1)
    paths <- vapply(seq_len(n), function(k) {
      paste0("/", paste(sample(pieces, sample(1:3, 1), replace = TRUE), collapse = "/"), "/",
             sample(pieces, 1), sample(c(".png", ".PNG", ".tif", ""), 1))
    }, character(1))
    paths[runif(n) < 0.2] <- NA
    name <- ifelse(is.na(paths), sprintf("image_%d", seq_len(n)), basename(paths))
    expect_identical(result_stems(name, paths), literal_stems(name, paths))
  }
})
