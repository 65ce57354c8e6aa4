// The exact squared Euclidean distance transform of a volume, shared by
// the distance transform of volumes and by the local thickness of volumes,
// so that both sum every squared distance the same way: one separable pass
// per axis, rows, then columns, then slices, each squared distance summed
// as ((row step)^2 + (col step)^2) + (slice step)^2, each step being
// spacing * voxels.
//
// Two ways give the same bits: the lower envelope of every line
// (squared_distance_3d_envelope.h), for every spacing, and a short search
// over the nearest voxels of eight lines at once
// (squared_distance_3d_window.h), where the sums are exact.
#ifndef VASKO_DISTANCE_SQUARED_DISTANCE_3D_H
#define VASKO_DISTANCE_SQUARED_DISTANCE_3D_H

#include "distance/squared_distance_3d_envelope.h"
#include "distance/squared_distance_3d_window.h"
#include "image/image_shape.h"

namespace vasko {

// The distances of a volume's voxels (`pixels`, 0 for background, in R's
// order) to the nearest background voxel under `step`, written to `out`:
// squared, or their square roots with `square_roots`. +Inf without any
// background voxel.
// The search pays where it runs in SSE vectors; elsewhere the envelope is
// as fast (the two give the same bits).
template <typename Pixel>
void volume_distances(const Pixel* pixels, const ImageShape& shape, const PixelSpacing& step,
                      double* out, bool square_roots) {
#if defined(__SSE2__)
  volume_distances_by_search(pixels, shape, step, out, square_roots);
#else
  volume_distances_by_envelope(pixels, shape, step, out, square_roots);
#endif
}

}  // namespace vasko

#endif  // VASKO_DISTANCE_SQUARED_DISTANCE_3D_H
