// The simple-voxel test of 3-D thinning with 26-connected objects and a
// 6-connected background, on a 3 x 3 x 3 neighbourhood held as 27 bits:
// bit (dr + 1) + 3 (dc + 1) + 9 (ds + 1) is the voxel at row offset dr,
// column offset dc and slice offset ds, so bit 13 is the centre.
//
// A voxel is simple when deleting it changes neither the number of
// 26-components of the foreground in its 26-neighbourhood (there must be
// exactly one) nor the number of 6-components of the background in its
// 18-neighbourhood that are 6-adjacent to it (exactly one as well). Both
// are counted by flooding one component with bit dilations: a step moves
// every bit of the mask one place along an axis, masked so that no bit
// wraps into the next line of three.
//
// Bertrand, G. and Malandain, G. (1994). A new characterization of
// three-dimensional simple points. Pattern Recognition Letters 15(2),
// 169-175.
#ifndef VASKO_DISTANCE_SIMPLE_VOXEL_H
#define VASKO_DISTANCE_SIMPLE_VOXEL_H

#include <cstdint>

namespace vasko {
namespace simple_voxel {

constexpr std::uint32_t all = (std::uint32_t{1} << 27) - 1;
constexpr std::uint32_t centre = std::uint32_t{1} << 13;

constexpr int bit(int dr, int dc, int ds) { return (dr + 1) + 3 * (dc + 1) + 9 * (ds + 1); }

// The bits whose offset along an axis is -1 or +1.
constexpr std::uint32_t offset_mask(int axis, int offset) {
  std::uint32_t m = 0;
  for (int i = 0; i < 27; ++i) {
    const int along = axis == 0 ? i % 3 : axis == 1 ? (i / 3) % 3 : i / 9;
    if (along == offset + 1) m |= std::uint32_t{1} << i;
  }
  return m;
}

constexpr std::uint32_t row_low = offset_mask(0, -1), row_high = offset_mask(0, 1);
constexpr std::uint32_t col_low = offset_mask(1, -1), col_high = offset_mask(1, 1);
constexpr std::uint32_t slice_low = offset_mask(2, -1), slice_high = offset_mask(2, 1);

// The six face neighbours, and the 18-neighbourhood without the centre.
constexpr std::uint32_t faces = (std::uint32_t{1} << bit(-1, 0, 0)) | (std::uint32_t{1} << bit(1, 0, 0)) |
                                (std::uint32_t{1} << bit(0, -1, 0)) | (std::uint32_t{1} << bit(0, 1, 0)) |
                                (std::uint32_t{1} << bit(0, 0, -1)) | (std::uint32_t{1} << bit(0, 0, 1));
constexpr std::uint32_t corners = (row_low | row_high) & (col_low | col_high) & (slice_low | slice_high);
constexpr std::uint32_t eighteen = all & ~corners & ~centre;

// One step along each axis, both ways.
inline std::uint32_t along_rows(std::uint32_t m) {
  return ((m & ~row_high) << 1) | ((m & ~row_low) >> 1);
}
inline std::uint32_t along_cols(std::uint32_t m) {
  return ((m & ~col_high) << 3) | ((m & ~col_low) >> 3);
}
inline std::uint32_t along_slices(std::uint32_t m) { return ((m << 9) | (m >> 9)) & all; }

// The 26-dilation is separable: rows, then columns, then slices.
inline std::uint32_t dilate26(std::uint32_t m) {
  m |= along_rows(m);
  m |= along_cols(m);
  return m | along_slices(m);
}
inline std::uint32_t dilate6(std::uint32_t m) {
  return m | along_rows(m) | along_cols(m) | along_slices(m);
}

// Whether `seed` (a non-empty subset of `within`) reaches every bit of
// `targets` through `within` by the given dilation.
template <std::uint32_t (*dilate)(std::uint32_t)>
inline bool reaches(std::uint32_t seed, std::uint32_t within, std::uint32_t targets) {
  std::uint32_t reached = seed;
  for (;;) {
    if ((reached & targets) == targets) return true;
    const std::uint32_t next = dilate(reached) & within;
    if (next == reached) return false;
    reached = next;
  }
}

// `neighbourhood` holds the 27 bits (the centre's own is ignored).
inline bool is_simple(std::uint32_t neighbourhood) {
  const std::uint32_t foreground = neighbourhood & all & ~centre;
  if (foreground == 0) return false;
  const std::uint32_t background = ~neighbourhood & eighteen;
  const std::uint32_t open_faces = background & faces;
  if (open_faces == 0) return false;
  // One background component adjacent to the centre, through the 18.
  if (!reaches<dilate6>(open_faces & (0u - open_faces), background, open_faces)) return false;
  return reaches<dilate26>(foreground & (0u - foreground), foreground, foreground);
}

}  // namespace simple_voxel
}  // namespace vasko

#endif  // VASKO_DISTANCE_SIMPLE_VOXEL_H
