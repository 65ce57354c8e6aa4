// Why skipping rows is exact: a candidate whose neighbourhood does not
// change before its re-check is still simple there and so is deleted. So
// after a direction's scan, a voxel whose 3 x 3 x 3 neighbourhood has not
// changed since is not a candidate of that direction, and its row need not
// be scanned until a voxel of the 3 x 3 rows around it is deleted. Each
// row keeps the number of the last pass that deleted in it.
#include "thinning/engines/lee_kashyap_chu_engine.h"

#include "thinning/engines/lee_kashyap_chu_tables.h"
#include "thinning/thinning_methods.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vasko {

namespace {

// The 27-bit mask of the voxel at `at`: three bytes of each of the nine
// rows around it, gathered into three bits by one multiplication.
inline std::uint32_t three_bits(const std::uint8_t* at) {
  std::uint32_t x;
  std::memcpy(&x, at, 4);
  const std::uint64_t bytes = x & 0x010101u;
  return static_cast<std::uint32_t>(((bytes * 0x10204u) >> 16) & 7u);
}

inline std::uint32_t mask_at(const std::uint8_t* at, R_xlen_t row, R_xlen_t plane) {
  const std::uint8_t* low = at - plane - row - 1;
  const std::uint8_t* mid = at - row - 1;
  const std::uint8_t* high = at + plane - row - 1;
  return three_bits(low) | three_bits(low + row) << 3 | three_bits(low + 2 * row) << 6 |
         three_bits(mid) << 9 | three_bits(mid + row) << 12 | three_bits(mid + 2 * row) << 15 |
         three_bits(high) << 18 | three_bits(high + row) << 21 |
         three_bits(high + 2 * row) << 24;
}

// Bit j: voxel j of the 32 from `here` is foreground and voxel j from
// `beside` background.
inline std::uint32_t border_bits(const std::uint8_t* here, const std::uint8_t* beside) {
#if defined(__SSE2__)
  const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here));
  const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + 16));
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(beside));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(beside + 16));
  // Bytes of 0 and 1: the wanted ones become 1, moved up to the sign bit.
  const __m128i f0 = _mm_slli_epi16(_mm_andnot_si128(b0, a0), 7);
  const __m128i f1 = _mm_slli_epi16(_mm_andnot_si128(b1, a1), 7);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(f0)) |
         (static_cast<std::uint32_t>(_mm_movemask_epi8(f1)) << 16);
#else
  std::uint32_t bits = 0;
  for (int j = 0; j < 32; ++j) {
    bits |= static_cast<std::uint32_t>(here[j] & ~beside[j] & 1u) << j;
  }
  return bits;
#endif
}

}  // namespace

void lee_kashyap_chu_fast_work(LkcVolume& v, int max_iter, bool keep_border) {
  const lkc::EulerTables& euler = lkc::euler_tables();
  R_xlen_t borders[6];
  const int count = lkc_borders(v, borders);
  const LkcRange range = lkc_range(v, keep_border);
  std::uint8_t* voxels = v.voxels.data();
  const R_xlen_t row = v.row, plane = v.plane;
  const int rows_per_plane = v.R + 2;
  // Padded rows: the last pass that deleted in each (-1: none).
  std::vector<int> stamp(static_cast<std::size_t>(v.P + 2) * rows_per_plane, -1);
  int last_scan[6] = {-1, -1, -1, -1, -1, -1};
  int pass = 0;
  std::vector<R_xlen_t> candidates;
  for (int round = 0; round < max_iter; ++round) {
    int unchanged = 0;
    for (int d = 0; d < count; ++d, ++pass) {
      const R_xlen_t border = borders[d];
      const int since = last_scan[d];
      last_scan[d] = pass;
      candidates.clear();
      for (int p = range.p0; p < range.p1; ++p) {
        for (int r = range.r0; r < range.r1; ++r) {
          const int line = (p + 1) * rows_per_plane + (r + 1);
          const int* s = stamp.data() + line;
          int newest = -1;
          for (int dp = -1; dp <= 1; ++dp) {
            const int* t = s + dp * rows_per_plane;
            newest = std::max(newest, std::max(t[-1], std::max(t[0], t[1])));
          }
          if (newest < since) continue;
          const R_xlen_t start = static_cast<R_xlen_t>(line) * row + 1;
          for (int c = range.c0; c < range.c1; c += 32) {
            const std::uint8_t* here = voxels + start + c;
            std::uint32_t found = border_bits(here, here + border);
            const int left = range.c1 - c;
            if (left < 32) found &= (std::uint32_t(1) << left) - 1u;
            while (found != 0) {
              const R_xlen_t o = start + c + __builtin_ctz(found);
              found &= found - 1u;
              const std::uint32_t mask = mask_at(voxels + o, row, plane);
              const std::uint32_t neighbours = mask & ~lkc::kCentre;
              // An end point: exactly one foreground neighbour.
              if ((neighbours & (neighbours - 1u)) == 0 || !euler.invariant(mask) ||
                  !lkc::one_piece(neighbours)) {
                continue;
              }
              candidates.push_back(o);
            }
          }
        }
      }
      bool changed = false;
      for (R_xlen_t o : candidates) {
        const std::uint32_t neighbours = mask_at(voxels + o, row, plane) & ~lkc::kCentre;
        if (neighbours != 0 && lkc::one_piece(neighbours)) {
          voxels[o] = 0;
          stamp[static_cast<std::size_t>(o / row)] = pass;
          changed = true;
        }
      }
      if (!changed) ++unchanged;
    }
    if (unchanged == count) break;
  }
}

std::optional<Rcpp::IntegerVector> lee_kashyap_chu_fast(SEXP image, int max_iter,
                                                        bool keep_border) {
  LkcVolume v = lkc_frame(image_shape(image));
  if (!lkc_load(v, image)) return std::nullopt;
  lee_kashyap_chu_fast_work(v, max_iter, keep_border);
  return lkc_result(v, image);
}

}  // namespace vasko
