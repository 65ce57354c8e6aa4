# The connected medial axis of volumes: the literal rule, topology, thinness
# and the distances that come with it.

axis3d <- function(volume, spacing = c(1, 1, 1)) {
  vasko:::connected_medial_axis_3d_cpp(volume, spacing)
}

test_that("connected_medial_axis_3d_cpp() equals the literal thinning on small random volumes", {
  set.seed(20270102)
  for (trial in 1:160) {
    d <- sample(1:8, 3, replace = TRUE)
    family <- if (trial %% 3 == 0) "blobs" else "noise"
    volume <- random_volume_3d(d, family, foreground = c(0.3, 0.6, 0.8, 0.95, 1)[trial %% 5 + 1])
    info <- paste("trial", trial, paste(d, collapse = "x"), family)
    axis <- axis3d(volume)
    expect_identical(axis$skeleton, medial_axis_3d_reference(volume), info = info)
    # Objects, cavities and the Euler characteristic (so tunnels) are kept,
    # the axis lies on the object, and nothing that could go is left.
    expect_identical(topology_3d(axis$skeleton), topology_3d(volume), info = info)
    expect_true(all(axis$skeleton <= volume), info = info)
    expect_identical(removable_voxels_3d(axis$skeleton), 0L, info = info)
  }
  # Columns of one word and more (64 rows to a word).
  for (d in list(c(63, 3, 2), c(64, 3, 3), c(65, 2, 3), c(70, 4, 3), c(130, 3, 2))) {
    for (family in c("noise", "blobs")) {
      volume <- random_volume_3d(d, family, foreground = 0.7)
      expect_identical(axis3d(volume)$skeleton, medial_axis_3d_reference(volume),
                       info = paste(paste(d, collapse = "x"), family))
    }
  }
  # Distances too spread out for a histogram of their squares take ranks.
  for (far in list(c(1, 540), 1, c(1, 2, 61))) {
    bar <- array(1L, c(60, 3, 3))
    bar[far] <- 0L
    expect_identical(axis3d(bar)$skeleton, medial_axis_3d_reference(bar))
  }
})

test_that("connected_medial_axis_3d_cpp() keeps the topology of larger blobs and is thin", {
  set.seed(20270103)
  for (trial in 1:3) {
    volume <- random_volume_3d(c(18, 21, 16), "blobs", foreground = c(0.4, 0.55, 0.7)[trial])
    skeleton <- axis3d(volume)$skeleton
    expect_identical(topology_3d(skeleton), topology_3d(volume))
    expect_true(all(skeleton <= volume))
    expect_identical(removable_voxels_3d(skeleton), 0L)
  }
})

test_that("connected_medial_axis_3d_cpp() on hand-made shapes", {
  # The torus's axis is a loop: one tunnel, no ends, no branches.
  torus <- shape_3d(c(24, 24, 10), function(r, c, s) (sqrt((r - 12.5)^2 + (c - 12.5)^2) - 7)^2 + (s - 5.5)^2 <= 9)
  loop <- axis3d(torus)$skeleton
  expect_identical(topology_3d(loop), c(objects = 1L, cavities = 0L, euler = 0L))
  expect_true(all(neighbour_counts_3d(loop) == 2L))
  # A hollow ball cannot become a curve and keep its cavity: a closed shell
  # stays round the cavity.
  hollow <- shape_3d(c(15, 15, 15), function(r, c, s) {
    q <- (r - 8)^2 + (c - 8)^2 + (s - 8)^2
    q <= 42 & q > 9
  })
  shell <- axis3d(hollow)$skeleton
  expect_identical(topology_3d(shell), c(objects = 1L, cavities = 1L, euler = 2L))
  expect_identical(removable_voxels_3d(shell), 0L)
  # A cylinder along each axis: the centre line with four short branches to
  # the rim of either flat end, the same axis turned with the volume.
  along_rows <- shape_3d(c(30, 11, 11), function(r, c, s) r > 2 & r < 29 & (c - 6)^2 + (s - 6)^2 <= 16)
  line <- axis3d(along_rows)$skeleton
  expect_true(all(line[7:24, 6, 6] == 1L))
  expect_identical(sum(line), 50L)
  expect_identical(sum(neighbour_counts_3d(line) == 1L), 8L)
  expect_identical(axis3d(aperm(along_rows, c(2, 1, 3)))$skeleton, aperm(line, c(2, 1, 3)))
  expect_identical(axis3d(aperm(along_rows, c(3, 2, 1)))$skeleton, aperm(line, c(3, 2, 1)))
  # A solid box: one piece, a branch to each of its eight corners.
  box <- shape_3d(c(12, 16, 20), function(r, c, s) r > 1 & r < 12 & c > 1 & c < 16 & s > 1 & s < 20)
  axis <- axis3d(box)$skeleton
  expect_identical(topology_3d(axis), c(objects = 1L, cavities = 0L, euler = 1L))
  ends <- arrayInd(which(axis == 1L), dim(axis))[neighbour_counts_3d(axis) == 1L, , drop = FALSE]
  expect_identical(nrow(ends), 8L)
  expect_true(all(ends[, 1] %in% c(2, 11) & ends[, 2] %in% c(2, 15) & ends[, 3] %in% c(2, 19)))
  # Boxes, bars and plates that some 3-D thinnings delete whole keep one
  # piece (filling the volume: outside is background).
  for (d in list(c(2, 2, 2), c(4, 4, 20), c(8, 4, 20), c(20, 4, 8), c(6, 6, 6), c(2, 20, 20))) {
    solid <- array(1L, d)
    expect_identical(topology_3d(axis3d(solid)$skeleton), topology_3d(solid), info = paste(d, collapse = "x"))
  }
  # A curve is its own axis; an object touching the border is cut by it
  # (outside is background), one voxel and no voxel stay as they are.
  curve <- array(0L, c(5, 6, 7))
  curve[cbind(c(1, 2, 3, 3, 4), c(1, 2, 3, 4, 5), c(1, 2, 2, 3, 4))] <- 1L
  for (volume in list(curve, array(1L, c(1, 1, 1)), array(0L, c(3, 4, 2)), array(1L, c(6, 1, 1)))) {
    expect_identical(axis3d(volume)$skeleton, volume)
  }
  for (empty in list(array(0L, c(0, 3, 2)), array(0L, c(3, 0, 2)), array(0L, c(2, 3, 0)))) {
    expect_identical(axis3d(empty), list(skeleton = empty, distance = empty * 0))
  }
})

test_that("connected_medial_axis_3d_cpp() carries the exact distance in units of the spacing", {
  set.seed(20270104)
  volume <- random_volume_3d(c(9, 12, 10), "blobs", foreground = 0.6)
  plain <- axis3d(volume)
  expect_identical(plain$distance, vasko:::euclidean_distance_3d_cpp(volume, c(1, 1, 1)))
  # Voxels go in order of their distance in voxels: the skeleton does not
  # depend on the spacing, the distance does.
  for (spacing in list(c(2, 1, 0.5), c(0.3, 0.3, 0.3), c(1, 1, 4))) {
    scaled <- axis3d(volume, spacing)
    expect_identical(scaled$skeleton, plain$skeleton)
    expect_identical(scaled$distance, vasko:::euclidean_distance_3d_cpp(volume, spacing))
  }
  # No background: distances are Inf, and the thinning still runs.
  full <- axis3d(array(1L, c(4, 5, 3)), c(1, 2, 3))
  expect_true(all(full$distance == Inf))
  expect_identical(full$skeleton, medial_axis_3d_reference(array(1L, c(4, 5, 3))))
  expect_error(axis3d(volume, c(1, 1)), "spacing")
  expect_error(axis3d(volume, c(1, 0, 1)), "spacing")
})

test_that("connected_medial_axis_3d_cpp() reads integer, logical, raw and double voxels alike", {
  set.seed(20270105)
  volume <- random_volume_3d(c(7, 8, 9), "blobs", foreground = 0.6)
  expected <- axis3d(volume)
  # Every value but 0 is foreground, NA too.
  odd <- volume
  odd[volume == 1L] <- sample(c(1L, 2L, -3L, NA), sum(volume), replace = TRUE)
  expect_identical(axis3d(odd), expected)
  expect_identical(axis3d(volume == 1L), expected)
  expect_identical(axis3d(array(as.raw(volume * 255L), dim(volume))), expected)
  expect_identical(axis3d(volume * 0.5), expected)
  for (bad in list(array("1", c(2, 2, 2)), array(1i, c(2, 2, 2)), matrix(list(1, 0), 1, 2))) {
    expect_error(axis3d(bad), "integer, logical, raw or double")
  }
  for (bad in list(1:8, NULL, data.frame(a = 1), array(1L, c(2, 2, 2, 2)))) {
    expect_error(axis3d(bad), "matrix or a three-dimensional array")
  }
  # The caller's volume is read, never written.
  raw <- array(as.raw(volume), dim(volume))
  axis3d(raw, c(2, 1, 1))
  expect_identical(array(as.integer(raw), dim(raw)), volume)
})

test_that("connected_medial_axis_3d_cpp() on a matrix is the 2-D connected axis where that is thin", {
  set.seed(20270106)
  # The 2-D axis decides each pixel once; on smooth shapes nothing is left
  # for a second visit, and the two axes agree pixel for pixel.
  for (trial in 1:30) {
    size <- sample(3:30, 2, replace = TRUE)
    image <- random_image(size[[1]], size[[2]], sample(c("blobs", "bars"), 1))
    flat <- vasko:::connected_medial_axis_cpp(image)
    if (removable_voxels_3d(array(flat$skeleton, c(dim(image), 1))) > 0L) next
    expect_identical(axis3d(image), flat)
    expect_identical(axis3d(array(image, c(dim(image), 1)))$skeleton, array(flat$skeleton, c(dim(image), 1)))
  }
  # Where it is not, the volume's axis visits the pixels kept again: here
  # the 2-D axis keeps (3, 3), which a later deletion made removable.
  noise <- image_rows(c(1, 1, 0, 1), c(1, 0, 1, 1), c(0, 1, 1, 1), c(1, 1, 1, 1), c(1, 0, 1, 0))
  flat <- vasko:::connected_medial_axis_cpp(noise)$skeleton
  expect_identical(removable_voxels_3d(array(flat, c(5, 4, 1))), 1L)
  flat[3, 3] <- 0L
  expect_identical(axis3d(noise)$skeleton, flat)
})

test_that("medial_axis() on a volume returns the axis and radii as volumes in units", {
  set.seed(20270107)
  volume <- random_volume_3d(c(8, 9, 7), "blobs", foreground = 0.6)
  dimnames(volume) <- list(letters[1:8], NULL, LETTERS[1:7])
  marked <- as_volume(volume, spacing = c(0.5, 0.5, 2))
  axis <- medial_axis(marked)
  expect_s3_class(axis, "medial_axis")
  compiled <- axis3d(unname(volume), c(0.5, 0.5, 2))
  expect_identical(axis$skeleton, as_volume(array(compiled$skeleton, dim(volume), dimnames(volume)), c(0.5, 0.5, 2)))
  expect_identical(axis$distance, structure(array(compiled$distance, dim(volume), dimnames(volume)),
                                            spacing = c(0.5, 0.5, 2)))
  # A spacing given replaces the volume's; raw, logical and 0/255 read alike.
  expect_identical(attr(medial_axis(marked, spacing = 3)$distance, "spacing"), c(3, 3, 3))
  expect_identical(as.vector(medial_axis(marked, spacing = 3)$distance),
                   as.vector(axis3d(unname(volume), c(3, 3, 3))$distance))
  for (same in list(volume == 1L, array(as.raw(volume * 255L), dim(volume), dimnames(volume)))) {
    expect_identical(medial_axis(as_volume(same, c(0.5, 0.5, 2))), axis)
  }
  # Spacings far from 1 are scaled before the transform and back after.
  tiny <- medial_axis(marked, spacing = c(0.5, 0.5, 2) * 1e-150)
  expect_identical(unclass(tiny$skeleton)[, , ], unclass(axis$skeleton)[, , ])
  expect_equal(unclass(tiny$distance)[, , ], unclass(axis$distance)[, , ] * 1e-150, tolerance = 1e-14)
  # A volume of one slice is its matrix.
  plane <- volume[, , 3]
  flat <- medial_axis(as_volume(plane, c(2, 1, 5)))
  expected <- medial_axis(plane, spacing = c(2, 1))
  expect_identical(unclass(flat$skeleton)[, , 1], expected$skeleton)
  expect_identical(unclass(flat$distance)[, , 1], expected$distance)
  expect_error(medial_axis(marked, "ridge"), "matrices", class = "vasko_error_choice")
  expect_error(medial_axis(marked, spacing = c(1, 2)), class = "vasko_error_spacing")
  expect_error(medial_axis(array(1:27, c(3, 3, 3)) > 2L & FALSE | array(NA, c(3, 3, 3))),
               "NA", class = "vasko_error_image")
})

test_that("print() and plot() of a volume's medial axis", {
  ring <- shape_3d(c(14, 14, 5), function(r, c, s) {
    q <- (r - 7.5)^2 + (c - 7.5)^2
    q <= 36 & q >= 9 & s > 1 & s < 5
  })
  axis <- medial_axis(as_volume(ring, spacing = c(1, 1, 2)))
  expect_output(print(axis), "<medial_axis> 14 x 14 x 5 volume, 24 axis voxels, distance on the axis 1.41 to 2",
                fixed = TRUE)
  # The picture is the projections of the radii on the axis, 0 elsewhere.
  skip_if_not_installed("png")
  picture <- function(draw) {
    file <- tempfile(fileext = ".png")
    grDevices::png(file, width = 400, height = 300)
    draw()
    grDevices::dev.off()
    png::readPNG(file)
  }
  radii <- axis$distance
  radii[unclass(axis$skeleton) == 0L] <- 0
  expect_identical(picture(function() plot(axis)), picture(function() plot_distance(radii)))
  expect_false(identical(picture(function() plot(axis)), picture(function() plot_distance(axis$distance))))
})
