# Builds inst/extdata/blobs-3d.tif: a binary volume of 64 x 64 x 48 voxels,
# scikit-image's binary_blobs() in 3-D (seed 7) cut to 48 slices, written as
# a Deflate-compressed 8-bit TIFF stack (0 and 255) with the description
# ImageJ writes, for voxels of 0.5 x 0.5 x 1.5 micron.
# Run from the package root: Rscript data-raw/blobs_3d.R (needs vasko and
# tiff installed, and python3 with scikit-image; Debian's python3-skimage is
# /usr/bin/python3).
raw_file <- tempfile(fileext = ".u8")
script <- sprintf(paste(
  "import numpy as np, skimage.data",
  "v = skimage.data.binary_blobs(64, 0.15, n_dim=3, volume_fraction=0.3, seed=7)[:48]",
  "open('%s', 'wb').write((v.astype(np.uint8) * 255).tobytes())", sep = "\n"), raw_file)
status <- system2("/usr/bin/python3", c("-c", shQuote(script)))
stopifnot(status == 0)
# NumPy's order is slice, row, column, the last fastest.
voxels <- array(as.integer(readBin(raw_file, "raw", 64 * 64 * 48)), c(64, 64, 48))
voxels <- aperm(voxels, c(2, 1, 3))

# tiff's Deflate-compressed stack, with the voxel size written in as
# process_images() writes it (ImageJ's description and the resolution).
pages <- lapply(seq_len(dim(voxels)[3]), function(k) voxels[, , k] / 255)
stack <- tiff::writeTIFF(pages, raw(0), bits.per.sample = 8L, compression = "deflate")
writeBin(vasko:::with_voxel_size(stack, dim(voxels)[3], c(0.5, 0.5, 1.5), "micron"),
         "inst/extdata/blobs-3d.tif")
