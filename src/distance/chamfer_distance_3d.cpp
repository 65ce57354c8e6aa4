// City-block and chessboard distances of a volume: the number of 6- or
// 26-connected steps from each voxel to the nearest background voxel.
//
// Each slice first gets its own 2-D transform (chamfer_distance.cpp), the
// distance P(s) to the nearest background voxel of slice s. The slices are
// then joined the way that file joins columns: with F(s) the distance to
// the nearest background voxel of slices 0 ... s,
//   city-block:  F(s) = min(P(s), F(s - 1) + 1)
//   chessboard:  F(s) = min(P(s), min3x3(F(s - 1)) + 1)
// where min3x3 is the least of the 3 x 3 in-slice neighbourhood (a shortest
// path to a voxel in an earlier slice first steps into slice s - 1,
// diagonally towards the target where that is shorter), and the backward
// pass over the slices from last to first, D(s) = min(F(s), D(s + 1) + 1)
// or min3x3(D(s + 1)) + 1, is the exact distance. The passes run in doubles
// in the result itself: every distance is an integer far below 2^53, and
// +Inf (a slice or run of slices without background) stays +Inf.
//
// A background voxel is 0 in every pass, so a join only needs the voxels
// near foreground. The forward pass notes which groups of eight rows of a
// column hold foreground; a slice where few do (a sparse network of
// tubes) is joined over those groups alone, the others whole.
//
// Only voxels inside the volume count: positions beyond the border are
// neither background nor foreground.
//
// Integer and logical voxels are read in place; raw ones are widened one
// slice at a time into a buffer of a slice, for the 2-D transform.
#include "binding/routines.h"
#include "distance/distance_metrics.h"
#include "image/fresh_matrix.h"
#include "image/image_shape.h"
#include "image/voxel_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <vector>

namespace {

// The least of a and b, two doubles at a time where SSE2 is there; no
// value is NaN.
#if defined(__SSE2__)
struct Pair {
  __m128d v;
  static Pair load(const double* p) { return {_mm_loadu_pd(p)}; }
  void store(double* p) const { _mm_storeu_pd(p, v); }
  friend Pair min(Pair a, Pair b) { return {_mm_min_pd(a.v, b.v)}; }
  friend Pair plus_one(Pair a) { return {_mm_add_pd(a.v, _mm_set1_pd(1.0))}; }
};
constexpr R_xlen_t pair_width = 2;
#else
struct Pair {
  double v;
  static Pair load(const double* p) { return {*p}; }
  void store(double* p) const { *p = v; }
  friend Pair min(Pair a, Pair b) { return {a.v < b.v ? a.v : b.v}; }
  friend Pair plus_one(Pair a) { return {a.v + 1.0}; }
};
constexpr R_xlen_t pair_width = 1;
#endif

inline double least(double a, double b) { return a < b ? a : b; }

// to = min(to, from + 1), one slice.
void join_cityblock(const double* from, double* to, R_xlen_t n) {
  R_xlen_t k = 0;
  for (; k + pair_width <= n; k += pair_width) {
    min(Pair::load(to + k), plus_one(Pair::load(from + k))).store(to + k);
  }
  for (; k < n; ++k) to[k] = least(to[k], from[k] + 1.0);
}

// to = min(to, min3x3(from) + 1), one slice of rows x cols; `rows_least`
// holds the slice's least over rows r - 1 ... r + 1, column by column.
void join_chessboard(const double* from, double* to, int rows, int cols,
                     std::vector<double>& rows_least) {
  const R_xlen_t n = rows;
  for (R_xlen_t c = 0; c < cols; ++c) {
    const double* column = from + c * n;
    double* out = rows_least.data() + c * n;
    if (rows == 1) {
      out[0] = column[0];
      continue;
    }
    out[0] = least(column[0], column[1]);
    R_xlen_t r = 1;
    for (; r + pair_width < n; r += pair_width) {
      min(min(Pair::load(column + r - 1), Pair::load(column + r)), Pair::load(column + r + 1))
          .store(out + r);
    }
    for (; r + 1 < n; ++r) out[r] = least(least(column[r - 1], column[r]), column[r + 1]);
    out[n - 1] = least(column[n - 2], column[n - 1]);
  }
  for (R_xlen_t c = 0; c < cols; ++c) {
    const double* middle = rows_least.data() + c * n;
    const double* left = c > 0 ? middle - n : middle;
    const double* right = c + 1 < cols ? middle + n : middle;
    double* target = to + c * n;
    R_xlen_t r = 0;
    for (; r + pair_width <= n; r += pair_width) {
      const Pair v = plus_one(min(min(Pair::load(left + r), Pair::load(middle + r)),
                                  Pair::load(right + r)));
      min(Pair::load(target + r), v).store(target + r);
    }
    for (; r < n; ++r) {
      target[r] = least(target[r], least(least(left[r], middle[r]), right[r]) + 1.0);
    }
  }
}

// The joins work on groups of up to eight voxels of a column. A group of
// background voxels is 0 in every pass and needs no join: on a sparse
// volume that is nearly all of them.
constexpr int group_rows = 8;

// Whether any voxel of rows [r, r + count) of a column is foreground.
inline bool any_foreground(const int* column, int r, int count) {
  if (count == group_rows) {
    std::uint64_t words[group_rows / 2];
    std::memcpy(words, column + r, sizeof(words));
    return (words[0] | words[1] | words[2] | words[3]) != 0;
  }
  int any = 0;
  for (int k = 0; k < count; ++k) any |= column[r + k];
  return any != 0;
}

// to = min(to, from + 1) on one group.
inline void join_cityblock_group(const double* from, double* to, int count) {
  int k = 0;
  for (; k + pair_width <= count; k += pair_width) {
    min(Pair::load(to + k), plus_one(Pair::load(from + k))).store(to + k);
  }
  for (; k < count; ++k) to[k] = least(to[k], from[k] + 1.0);
}

// to = min(to, min3x3(from) + 1) on rows [r, r + count) of column c, with
// min3x3 the least of the 3 x 3 in-slice neighbourhood.
inline void join_chessboard_group(const double* from, double* to, int rows, int cols, int c,
                                  int r, int count) {
  const R_xlen_t n = rows;
  const double* columns[3] = {from + (c > 0 ? c - 1 : c) * n, from + c * n,
                              from + (c + 1 < cols ? c + 1 : c) * n};
  double* target = to + c * n;
  const auto one = [&](int at) {
    const int above = at > 0 ? at - 1 : at;
    const int below = at + 1 < rows ? at + 1 : at;
    double least_of = columns[0][at];
    for (const double* column : columns) {
      least_of = least(least_of, least(least(column[above], column[at]), column[below]));
    }
    target[at] = least(target[at], least_of + 1.0);
  };
  int at = r;
  const int end = r + count;
  if (at == 0 && at < end) one(at++);
  // Rows 1 ... rows - 2 have both neighbours in the column.
  const int inner_end = std::min(end, rows - 1);
  for (; at + pair_width <= inner_end; at += pair_width) {
    Pair least_of = Pair::load(columns[0] + at);
    for (const double* column : columns) {
      least_of = min(least_of, min(min(Pair::load(column + at - 1), Pair::load(column + at)),
                                   Pair::load(column + at + 1)));
    }
    min(Pair::load(target + at), plus_one(least_of)).store(target + at);
  }
  for (; at < end; ++at) one(at);
}

}  // namespace

Rcpp::NumericVector chamfer_distance_3d_cpp(SEXP input, std::string metric) {
  // Doubles by R's coercion, as an IntegerVector argument would.
  const Rcpp::RObject image = vasko::readable_voxels(input);
  const vasko::DistanceMetric& row =
      vasko::distance_metric_named(metric, "chamfer_distance_3d_cpp");
  if (row.takes_spacing) {
    Rcpp::stop("The metric of chamfer_distance_3d_cpp must be \"cityblock\" or \"chessboard\".");
  }
  const bool chessboard = row.transform == vasko::chessboard_metric;
  const vasko::ImageShape shape = vasko::image_shape(image);
  const int rows = shape.rows;
  const int cols = shape.cols;
  const int slices = shape.slices;
  // A volume's result is large enough for its page faults to cost more than
  // the passes, and huge pages are not always the cheaper kind.
  Rcpp::NumericVector result = vasko::fresh_populated_vector<REALSXP>(shape.size());
  result.attr("dim") = Rf_duplicate(Rf_getAttrib(image, R_DimSymbol));
  if (shape.size() == 0) return result;
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * cols;
  const bool raw = TYPEOF(image) == RAWSXP;
  const int* voxels = raw ? nullptr : TYPEOF(image) == LGLSXP ? LOGICAL(image) : INTEGER(image);
  std::vector<int> widened(raw ? plane : 0);
  const auto slice_voxels = [&](R_xlen_t s) -> const int* {
    if (!raw) return voxels + s * plane;
    const Rbyte* bytes = RAW(image) + s * plane;
    for (R_xlen_t k = 0; k < plane; ++k) widened[k] = bytes[k];
    return widened.data();
  };
  double* out = result.begin();
  const int groups = (rows + group_rows - 1) / group_rows;
  // Whether each group holds foreground, one byte a group (an eighth of a
  // byte a voxel): found from the voxels on the forward pass, used again on
  // the backward one.
  std::vector<unsigned char> busy(slices > 1 ? static_cast<std::size_t>(groups) * cols * slices : 0);
  std::vector<double> rows_least(chessboard && slices > 1 ? plane : 0);
  // How many groups of each slice hold foreground.
  std::vector<R_xlen_t> busy_count(slices > 1 ? slices : 0);
  const R_xlen_t slice_groups = static_cast<R_xlen_t>(groups) * cols;
  const auto join = [&](R_xlen_t from, R_xlen_t to) {
    const double* from_slice = out + from * plane;
    double* to_slice = out + to * plane;
    // A slice with foreground in many groups is joined whole: the passes
    // over whole slices run faster than group by group.
    if (busy_count[to] * 4 > slice_groups) {
      if (chessboard) {
        join_chessboard(from_slice, to_slice, rows, cols, rows_least);
      } else {
        join_cityblock(from_slice, to_slice, plane);
      }
      return;
    }
    const unsigned char* flags = busy.data() + to * slice_groups;
    for (int c = 0; c < cols; ++c) {
      const unsigned char* column_flags = flags + static_cast<R_xlen_t>(c) * groups;
      for (int g = 0; g < groups; ++g) {
        if (!column_flags[g]) continue;
        // A run of groups with foreground is joined as one span.
        int last = g + 1;
        while (last < groups && column_flags[last]) ++last;
        const int r = g * group_rows;
        const int count = std::min(last * group_rows, rows) - r;
        g = last;
        if (chessboard) {
          join_chessboard_group(from_slice, to_slice, rows, cols, c, r, count);
        } else {
          const R_xlen_t at = static_cast<R_xlen_t>(c) * rows + r;
          join_cityblock_group(from_slice + at, to_slice + at, count);
        }
      }
    }
  };
  // The forward join follows each slice's own transform while both slices
  // are still in the cache.
  for (R_xlen_t s = 0; s < slices; ++s) {
    const int* pixels = slice_voxels(s);
    row.transform(pixels, rows, cols, vasko::PixelSpacing(), false, out + s * plane);
    if (slices == 1) break;
    unsigned char* flags = busy.data() + s * groups * static_cast<R_xlen_t>(cols);
    for (int c = 0; c < cols; ++c) {
      const int* column = pixels + static_cast<R_xlen_t>(c) * rows;
      for (int g = 0; g < groups; ++g) {
        const int r = g * group_rows;
        const bool any = any_foreground(column, r, std::min(group_rows, rows - r));
        flags[static_cast<R_xlen_t>(c) * groups + g] = any;
        busy_count[s] += any;
      }
    }
    if (s > 0) join(s - 1, s);
  }
  for (R_xlen_t s = static_cast<R_xlen_t>(slices) - 2; s >= 0; --s) join(s + 1, s);
  return result;
}
