# Every exported function that takes an image applies one input rule.
image_takers <- list(
  thin = function(x) thin(x),
  distance_transform = function(x) distance_transform(x),
  medial_axis = function(x) medial_axis(x),
  count_pieces = function(x) count_pieces(x),
  count_holes = function(x) count_holes(x),
  compare_methods = function(x) compare_methods(x, "zhang_suen")[, c("pixels", "pieces", "holes")],
  skeleton_classify = function(x) skeleton_classify(x),
  skeleton_points = function(x) skeleton_points(x),
  skeleton_graph = function(x) unclass(skeleton_graph(x)),
  skeleton_prune = function(x) skeleton_prune(x, 2),
  sketch = function(x) utils::capture.output(sketch(x)),
  plot_binary = function(x) {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    plot_binary(x)
  }
)

test_that("exported functions take 0/1, logical and 0/255 images alike", {
  image <- image_rows(c(0, 0, 0, 0, 0, 0),
                      c(0, 1, 1, 1, 1, 0),
                      c(0, 1, 1, 1, 1, 0),
                      c(0, 1, 0, 0, 1, 0),
                      c(0, 0, 0, 0, 0, 0))
  same <- list(double = image * 1, logical = image == 1L, mask = image * 255L, mask_double = image * 255)
  for (name in names(image_takers)) {
    expected <- image_takers[[name]](image)
    for (kind in names(same)) {
      expect_identical(image_takers[[name]](same[[kind]]), expected, info = paste(name, kind))
    }
  }
})

test_that("exported functions refuse anything else with a classed error naming the argument", {
  grey <- matrix(c(0.1, 0.9, 0.6, 0.2), 2)
  refused <- list(
    grey = list(grey, "values run from 0.1 to 0.9"),
    two = list(matrix(c(0L, 2L, 1L, 0L), 2), "values run from 0 to 2"),
    mask_and_one = list(matrix(c(0, 255, 1, 0), 2), "values run from 0 to 255"),
    na = list(matrix(c(0L, NA, 1L, 1L), 2), "has 1 NA pixel"),
    nan = list(matrix(c(0, NaN, NA, 1), 2), "has 2 NA pixels"),
    inf = list(matrix(c(0, Inf, 1, 1), 2), "values run from 0 to Inf"),
    native = list(structure(matrix(-1L, 2, 2), class = "nativeRaster"), "a nativeRaster"),
    raster = list(grDevices::as.raster(grey), "a raster of colours"),
    colour = list(array(0, c(2, 2, 3)), "a 2 x 2 x 3 array with 3 channels"),
    vector = list(c(0, 1, 1), "an object of class \"numeric\""),
    text = list(matrix("1", 2, 2), "a character matrix"),
    frame = list(data.frame(a = 0:1), "an object of class \"data.frame\"")
  )
  for (name in names(image_takers)) {
    for (case in names(refused)) {
      err <- expect_error(image_takers[[name]](refused[[case]][[1]]), class = "vasko_error_image",
                          info = paste(name, case))
      expect_match(conditionMessage(err), "`image`", fixed = TRUE, info = paste(name, case))
      expect_match(conditionMessage(err), refused[[case]][[2]], fixed = TRUE, info = paste(name, case))
      expect_s3_class(err, "error")
    }
  }
  # The advice given works.
  expect_identical(thin(as_binary(grey)), thin(grey > 0.5))
})

test_that("vasko_abort() raises conditions of its kind, and check helpers name the argument", {
  err <- tryCatch(vasko:::vasko_abort("`x` is wrong.", "file"), error = identity)
  expect_identical(class(err), c("vasko_error_file", "vasko_error", "error", "condition"))
  expect_identical(conditionMessage(err), "`x` is wrong.")
  f <- function(metric = c("euclidean", "cityblock")) vasko:::check_choice(metric)
  expect_identical(f(), "euclidean")
  expect_identical(f("cityblock"), "cityblock")
  cases <- list(
    list(quote(f("city")), "vasko_error_choice",
         "`metric` must be one of \"euclidean\", \"cityblock\", not \"city\"."),
    list(quote(f(c("euclidean", "x"))), "vasko_error_choice", "`metric` must be one of"),
    list(quote(f(NA_character_)), "vasko_error_choice", "`metric` must be one of"),
    list(quote(vasko:::check_number(-1, "size", lower = 0)), "vasko_error_number",
         "`size` must be a single non-negative number."),
    list(quote(vasko:::check_number(Inf, "size")), "vasko_error_number",
         "`size` must be a single finite number."),
    list(quote(vasko:::check_number(2.5, "n", lower = 1, whole = TRUE)), "vasko_error_number",
         "`n` must be a single whole number of at least 1."),
    list(quote(vasko:::check_number(7, "p", lower = 0, upper = 1)), "vasko_error_number",
         "`p` must be a single number from 0 to 1."),
    list(quote(vasko:::check_number(factor(1), "n")), "vasko_error_number", "`n` must be"),
    list(quote(vasko:::check_flag(c(TRUE, FALSE), "legend")), "vasko_error_flag",
         "`legend` must be TRUE or FALSE.")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[3]], fixed = TRUE, class = case[[2]])
  }
  expect_identical(vasko:::check_number(Inf, "max_iter", lower = 0, whole = TRUE, infinite = TRUE), Inf)
})

test_that("check_image() names a value that is neither 0 nor 1 when the range does not show it", {
  image <- matrix(c(0, 1, 1, 0, 0.5, 1), 2)
  expect_error(thin(image), "values run from 0 to 1 and include 0.5 (row 1, column 3).", fixed = TRUE,
               class = "vasko_error_image")
  expect_error(thin(replace(image, 5, 0.25) * 1L), "and include", class = "vasko_error_image")
  # Where the range shows it, the message stays as it was.
  expect_error(thin(matrix(c(0, 2, 1, 0), 2)), "values run from 0 to 2. Binarise", fixed = TRUE)
})

test_that("check_spacing() takes one number or one per dimension, with one message and class", {
  ok <- list(
    list(1, NULL, c(1, 1)), list(c(2, 3), c(5L, 6L), c(2, 3)), list(2L, c(4L, 4L, 3L), c(2, 2, 2)),
    list(c(1, 2, 3), c(4L, 4L, 3L), c(1, 2, 3)), list(1e-200, NULL, c(1e-200, 1e-200))
  )
  for (case in ok) {
    expect_identical(vasko:::check_spacing(case[[1]], case[[2]]), case[[3]])
  }
  matrix_message <- "`spacing` must be one positive number or two, c(row, col): the size of a pixel."
  volume_message <- "`spacing` must be one positive number or three, c(row, col, slice): the size of a pixel."
  bad <- list(
    list(c(1, 2, 3), NULL, matrix_message), list(c(1, 2), c(4L, 4L, 3L), volume_message),
    list(0, NULL, matrix_message), list(c(1, NA), NULL, matrix_message),
    list(c(Inf, 1), NULL, matrix_message), list(-1, c(4L, 4L, 3L), volume_message),
    list("1", NULL, matrix_message), list(factor(1), NULL, matrix_message),
    list(list(1), NULL, matrix_message), list(numeric(0), NULL, matrix_message)
  )
  for (case in bad) {
    expect_error(vasko:::check_spacing(case[[1]], case[[2]]), case[[3]], fixed = TRUE,
                 class = "vasko_error_spacing")
  }
  # Every function that takes a spacing refuses it in the same words.
  img <- matrix(c(0L, 1L, 1L, 1L), 2)
  for (f in list(distance_transform, medial_axis, nearest_background, local_thickness)) {
    expect_error(f(img, spacing = c(1, 1, 1)), matrix_message, fixed = TRUE,
                 class = "vasko_error_spacing")
  }
})

test_that("R's choices of methods, metrics and connectivities are the compiled tables", {
  tables <- vasko:::vasko_tables_cpp()
  methods <- c("zhang_suen", "guo_hall", "hilditch", "k3m", "lee", "holt", "opta")
  metrics <- c("euclidean", "cityblock", "chessboard")
  expect_identical(tables$thinning_methods, methods)
  expect_identical(eval(formals(thin)$method), tables$thinning_methods)
  expect_identical(thinning_methods(), vasko:::thinning_method_names_cpp())
  expect_identical(tables$distance_metrics, metrics)
  expect_identical(eval(formals(distance_transform)$metric), tables$distance_metrics)
  expect_identical(distance_metrics(), metrics)
  expect_identical(tables$metric_takes_spacing, c(TRUE, FALSE, FALSE))
  expect_identical(tables$connectivities,
                   list(neighbours = c(4L, 8L, 6L, 18L, 26L), dimensions = c(2L, 2L, 3L, 3L, 3L)))

  # Each name reaches its own rule: the method's registered routine, and the
  # public routine's metric code in the order of the table.
  set.seed(5)
  img <- random_image(12, 15, "blobs")
  for (method in methods) {
    routine <- get(paste0(method, "_cpp"), envir = asNamespace("vasko"))
    expect_identical(thin(img, method, border = "keep"), routine(img, .Machine$integer.max),
                     info = method)
  }
  for (k in seq_along(metrics)) {
    expect_identical(distance_transform(img, metrics[[k]]),
                     vasko:::distance_transform_cpp(img, k - 1L), info = metrics[[k]])
  }
  expect_error(thin(img, "skeletonize"), paste0("one of \"", paste(methods, collapse = "\", \"")),
               fixed = TRUE, class = "vasko_error_choice")
  expect_error(distance_transform(img, "cityblock", spacing = 2), class = "vasko_error_spacing")
  # Matrices take the rows for two dimensions only.
  for (f in list(label_components, fill_holes)) {
    expect_error(f(img, connectivity = 6), "`connectivity` must be 4 or 8.", fixed = TRUE,
                 class = "vasko_error_choice")
  }
})

test_that("check_image() tells volumes from colour images by their mark, type and planes", {
  planes4 <- array(0L, c(5, 6, 4))
  planes4[2:4, 2:5, 2:3] <- 1L
  six <- array(0L, c(5, 6, 6))
  # Not marked, four planes of 0 and 1: an RGBA picture as far as anyone can tell.
  expect_error(check_image(planes4), "If it is a volume of 4 slices: this function takes two-dimensional",
               fixed = TRUE, class = "vasko_error_image")
  expect_error(check_image(planes4, volume = TRUE), "mark it as one with `as_volume(image)`",
               fixed = TRUE, class = "vasko_error_image")
  # Marked, logical, raw or more than four slices: a volume.
  volumes <- list(as_volume(planes4), planes4 == 1L, array(as.raw(planes4), dim(planes4)), six)
  for (volume in volumes) {
    expect_error(check_image(volume), "is a volume (", fixed = TRUE, class = "vasko_error_image")
    checked <- check_image(volume, volume = TRUE)
    expect_identical(dim(checked), dim(volume))
    expect_false(is.object(checked))
    expect_null(attr(checked, "spacing"))
  }
  # Raw stays raw, and a 0/255 mask becomes 0/1 in its own type.
  mask <- array(as.raw(planes4 * 255L), dim(planes4))
  expect_identical(check_image(mask, volume = TRUE), array(as.raw(planes4), dim(planes4)))
  expect_error(check_image(as_volume(planes4 * 2L), volume = TRUE), "run from 0 to 2",
               class = "vasko_error_image")
  odd <- planes4 * 1.0
  odd[3, 4, 2] <- 0.5
  expect_error(check_image(as_volume(odd), volume = TRUE), "(row 3, column 4, slice 2)", fixed = TRUE,
               class = "vasko_error_image")
  # A grey colour image, or a 4-d array, is neither.
  expect_error(check_image(array(0.5, c(3, 3, 3)), volume = TRUE), "3 x 3 x 3 array with 3 channels",
               class = "vasko_error_image")
  expect_error(check_image(array(0L, c(2, 2, 2, 2)), volume = TRUE), "a 4-dimensional array",
               class = "vasko_error_image")
})

test_that("the colour arrays of png, jpeg and tiff are never taken for volumes", {
  skip_if_not_installed("png")
  skip_if_not_installed("jpeg")
  skip_if_not_installed("tiff")
  # A black-and-white picture: every value 0 or 1.
  picture <- array(0, c(8, 9, 3))
  picture[3:6, 2:7, ] <- 1
  for (channels in 2:4) {
    colour <- picture[, , rep_len(1:3, channels), drop = FALSE]
    file <- tempfile(fileext = ".png")
    png::writePNG(colour, file)
    read <- list(png = png::readPNG(file))
    if (requireNamespace("magick", quietly = TRUE)) {
      read$magick <- as.integer(magick::image_read(file)[[1]])
    }
    tiff::writeTIFF(colour, file <- tempfile(fileext = ".tif"))
    # libtiff notes that two samples are grey and alpha.
    read$tiff <- suppressWarnings(tiff::readTIFF(file))
    read$tiff_integer <- suppressWarnings(tiff::readTIFF(file, as.is = TRUE))
    if (channels == 3L) {
      jpeg::writeJPEG(colour, file <- tempfile(fileext = ".jpg"), quality = 1)
      read$jpeg <- jpeg::readJPEG(file)
    }
    for (reader in names(read)) {
      array <- read[[reader]]
      if (reader != "magick") expect_identical(dim(array)[[3]], channels, label = reader)
      expect_false(is_volume(array), label = reader)
      expect_error(check_image(array, volume = TRUE), "as_volume", class = "vasko_error_image",
                   label = reader)
      if (reader != "magick") expect_identical(dim(as_binary(array)), c(8L, 9L), label = reader)
    }
  }
})
