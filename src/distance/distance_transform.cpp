// Distance of every pixel to the nearest background pixel of the image:
// exact Euclidean, city-block (4-neighbour) or chessboard (8-neighbour).
//
// The Euclidean metric runs the exact separable transform of
//   Felzenszwalb, P. F. and Huttenlocher, D. P. (2012). Distance transforms
//   of sampled functions. Theory of Computing 8, 415-428.
// on the image encoded as 0 (background) and +Inf (foreground); the other
// two are the two-pass chamfer transforms of
//   Rosenfeld, A. and Pfaltz, J. L. (1966). Sequential operations in digital
//   picture processing. Journal of the ACM 13(4), 471-494.
//
// Only pixels inside the image count: positions beyond the border are
// neither background nor foreground, so a border pixel is not at distance 1
// from the outside, and an image without background is +Inf everywhere.
#include "distance/squared_euclidean_dt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "binding/routines.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The lower envelope of one line, reused from line to line of a pass so that
// a line costs no allocation.
struct Envelope {
  std::vector<int> v;     // abscissae of the parabolas on the envelope
  std::vector<double> z;  // parabola v[k] is lowest on [z[k], z[k + 1]]
};

// Abscissa where the parabola of q, y = (x - q)^2 + f[q], meets that of p:
// the solution for x of (x - q)^2 + f[q] = (x - p)^2 + f[p].
double intersection(const std::vector<double>& f, int q, int p) {
  const double dq = q;
  const double dp = p;
  return ((dq * dq + f[q]) - (dp * dp + f[p])) /
         (2.0 * static_cast<double>(q - p));
}

// d[q] = min over finite f[p] of (q - p)^2 + f[p], or +Inf everywhere when no
// f[p] is finite. d is resized to f's length; its storage is reused.
//
// For 0/+Inf samples every boundary is a multiple of one half and every
// value a sum of squares of integers, so the result is exact in doubles.
void squared_dt_1d(const std::vector<double>& f, std::vector<double>& d,
                   Envelope& envelope) {
  const int n = static_cast<int>(f.size());
  d.assign(f.size(), infinity);
  int first = 0;
  while (first < n && !std::isfinite(f[first])) ++first;
  if (first == n) return;

  envelope.v.resize(f.size());
  envelope.z.resize(f.size() + 1);
  int* v = envelope.v.data();
  double* z = envelope.z.data();
  int k = 0;
  v[0] = first;
  z[0] = -infinity;
  z[1] = infinity;
  for (int q = first + 1; q < n; ++q) {
    if (!std::isfinite(f[q])) continue;
    double s = intersection(f, q, v[k]);
    // s can be -Inf when huge samples overflow, so k = 0 must stop the loop
    // by itself and not rely on z[0] = -Inf.
    while (s <= z[k] && k > 0) {
      --k;
      s = intersection(f, q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = infinity;
  }

  k = 0;
  for (int q = 0; q < n; ++q) {
    // On a boundary the left parabola stays: both give the same value there.
    while (z[k + 1] < q) ++k;
    const double step = q - v[k];
    d[q] = step * step + f[v[k]];
  }
}

// Transforms every line of g in place, each from the values left by the
// previous pass. Element j of line i lies at offset
// i * line_step + j * element_step.
void transform_lines(vasko::CheckedDistance& g, int n_lines, int length,
                     R_xlen_t line_step, R_xlen_t element_step) {
  std::vector<double> line(length);
  std::vector<double> transformed;
  Envelope envelope;
  for (int i = 0; i < n_lines; ++i) {
    const R_xlen_t start = i * line_step;
    for (int j = 0; j < length; ++j) line[j] = g.get(start + j * element_step);
    squared_dt_1d(line, transformed, envelope);
    for (int j = 0; j < length; ++j) g.set(start + j * element_step, transformed[j]);
  }
}

// One raster pass of a chamfer transform with unit steps, in place: each
// pixel takes the smallest of its own value and its neighbours' plus one,
// over the neighbours of the half mask that the pass has already visited.
// Values are written back at once, so later pixels see them.
struct Step {
  int dr;
  int dc;
};

template <std::size_t n_steps>
void chamfer_pass(vasko::CheckedDistance& d, const Step (&mask)[n_steps],
                  bool forward) {
  const int nrow = d.nrow();
  const int ncol = d.ncol();
  for (int i = 0; i < nrow; ++i) {
    const int r = forward ? i : nrow - 1 - i;
    for (int j = 0; j < ncol; ++j) {
      const int c = forward ? j : ncol - 1 - j;
      double v = d.get(r, c);
      if (v == 0.0) continue;
      for (const Step& step : mask) {
        const int nr = r + step.dr;
        const int nc = c + step.dc;
        // Nothing beyond the border is read: it is not background.
        if (nr < 0 || nr >= nrow || nc < 0 || nc >= ncol) continue;
        const double candidate = d.get(nr, nc) + 1.0;
        if (candidate < v) v = candidate;
      }
      d.set(r, c, v);
    }
  }
}

// Forward masks look north and west (P2, P9, P3, P8), backward masks south
// and east (P6, P7, P5, P4).
constexpr Step cityblock_forward[] = {{-1, 0}, {0, -1}};
constexpr Step cityblock_backward[] = {{1, 0}, {0, 1}};
constexpr Step chessboard_forward[] = {{-1, 0}, {-1, -1}, {-1, 1}, {0, -1}};
constexpr Step chessboard_backward[] = {{1, 0}, {1, -1}, {1, 1}, {0, 1}};

template <std::size_t n_forward, std::size_t n_backward>
DistanceMatrix chamfer_distance(ImageMatrix image,
                                const Step (&forward)[n_forward],
                                const Step (&backward)[n_backward]) {
  DistanceMatrix result = vasko::background_encoding(image);
  vasko::CheckedDistance d(result);
  chamfer_pass(d, forward, true);
  chamfer_pass(d, backward, false);
  return result;
}

// A new double matrix of the source's shape holding transform(element).
// Each element is mapped on its own, so the walk follows storage order,
// which keeps it in cache. The source is only read.
template <int RTYPE, typename Transform>
DistanceMatrix map_elements(Rcpp::Matrix<RTYPE> source, Transform transform) {
  const vasko::CheckedMatrix<RTYPE> in(source);
  DistanceMatrix mapped = vasko::zero_distance_matrix(in.nrow(), in.ncol());
  vasko::CheckedDistance out(mapped);
  for (R_xlen_t k = 0; k < in.size(); ++k) out.set(k, transform(in.get(k)));
  return mapped;
}

[[maybe_unused]] DistanceMatrix euclidean_distance(ImageMatrix image) {
  const DistanceMatrix encoded = vasko::background_encoding(image);
  return vasko::square_root_map(vasko::squared_euclidean_dt(encoded));
}

// Fast paths. The encoding gives every image 0.0 and +Inf samples only, and
// on those both literal methods compute exact integer distances, so these
// compute the same distances exactly, in an order that suits column-major
// storage: whole columns at a time, raw pointers over ranges that stay
// inside [0, nrow) x [0, ncol) by their loop bounds, and one buffer per call.
//
// The row pass of the exact method on 0/+Inf samples is the squared
// distance to the nearest 0 along the row: every boundary there is the
// midpoint (q + v) / 2 of two samples, and the result (q - v)^2 + 0 of the
// nearest one. This computes it for all rows at once, sweeping the columns
// forwards and backwards; `nearest` holds one entry per row.
void squared_row_distances(const ImageMatrix& image, double* out) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  const int* in = image.begin();
  // The column of the last 0 seen in each row, or none yet.
  constexpr R_xlen_t none = -1;
  std::vector<R_xlen_t> nearest(nrow, none);
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* column = in + c * nrow;
    double* target = out + c * nrow;
    for (int r = 0; r < nrow; ++r) {
      if (column[r] == 0) nearest[r] = c;
      const double step = static_cast<double>(c - nearest[r]);
      target[r] = nearest[r] == none ? infinity : step * step;
    }
  }
  std::fill(nearest.begin(), nearest.end(), none);
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    const int* column = in + c * nrow;
    double* target = out + c * nrow;
    for (int r = 0; r < nrow; ++r) {
      if (column[r] == 0) nearest[r] = c;
      if (nearest[r] == none) continue;
      const double step = static_cast<double>(nearest[r] - c);
      if (step * step < target[r]) target[r] = step * step;
    }
  }
}

// The column pass of the exact method, the literal one-dimensional
// transform on each contiguous column, then `finish` on each result.
template <typename Finish>
void transform_columns(double* g, int nrow, int ncol, Finish finish) {
  std::vector<double> line(nrow);
  std::vector<double> transformed;
  Envelope envelope;
  for (R_xlen_t c = 0; c < ncol; ++c) {
    double* column = g + c * nrow;
    std::copy(column, column + nrow, line.begin());
    squared_dt_1d(line, transformed, envelope);
    for (int r = 0; r < nrow; ++r) column[r] = finish(transformed[r]);
  }
}

// A double matrix whose elements the caller writes before reading.
DistanceMatrix uninitialised_distance_matrix(int nrow, int ncol) {
  return DistanceMatrix(Rf_allocMatrix(REALSXP, nrow, ncol));
}

DistanceMatrix euclidean_distance_fast(ImageMatrix image) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  DistanceMatrix result = uninitialised_distance_matrix(nrow, ncol);
  double* g = result.begin();
  squared_row_distances(image, g);
  transform_columns(g, nrow, ncol, [](double squared) { return std::sqrt(squared); });
  return result;
}

// City-block and chessboard: the two chamfer passes of the literal method
// give the exact distance to the nearest background pixel inside the image,
// and so does the same pair of passes mirrored along the diagonal, which
// runs down the columns: the forward pass takes the north neighbour and the
// west column's neighbours (only the west one for city-block), the backward
// pass the south neighbour and the east column's. Sums of integers and
// +Inf are exact in doubles.
DistanceMatrix chamfer_distance_fast(ImageMatrix image, bool chessboard) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  DistanceMatrix result = uninitialised_distance_matrix(nrow, ncol);
  double* d = result.begin();
  const int* in = image.begin();
  if (nrow == 0 || ncol == 0) return result;
  // Each pass first takes the neighbouring column, all rows at once, then
  // runs down (or up) the column for the neighbour in the same column.
  for (R_xlen_t c = 0; c < ncol; ++c) {
    const int* pixels = in + c * nrow;
    double* column = d + c * nrow;
    if (c == 0) {
      for (int r = 0; r < nrow; ++r) column[r] = pixels[r] == 0 ? 0.0 : infinity;
    } else {
      const double* west = column - nrow;
      for (int r = 0; r < nrow; ++r) {
        double v = west[r] + 1.0;
        if (chessboard) {
          if (r > 0) v = std::min(v, west[r - 1] + 1.0);
          if (r + 1 < nrow) v = std::min(v, west[r + 1] + 1.0);
        }
        column[r] = pixels[r] == 0 ? 0.0 : v;
      }
    }
    for (int r = 1; r < nrow; ++r) {
      column[r] = std::min(column[r], column[r - 1] + 1.0);
    }
  }
  for (R_xlen_t c = static_cast<R_xlen_t>(ncol) - 1; c >= 0; --c) {
    double* column = d + c * nrow;
    if (c + 1 < ncol) {
      const double* east = column + nrow;
      for (int r = 0; r < nrow; ++r) {
        double v = east[r] + 1.0;
        if (chessboard) {
          if (r > 0) v = std::min(v, east[r - 1] + 1.0);
          if (r + 1 < nrow) v = std::min(v, east[r + 1] + 1.0);
        }
        column[r] = std::min(column[r], v);
      }
    }
    for (int r = nrow - 2; r >= 0; --r) {
      column[r] = std::min(column[r], column[r + 1] + 1.0);
    }
  }
  return result;
}

}  // namespace

namespace vasko {

DistanceMatrix squared_euclidean_dt(const DistanceMatrix& f) {
  DistanceMatrix g = map_elements(f, [](double sample) { return sample; });
  CheckedDistance out(g);
  const int nrow = out.nrow();
  const int ncol = out.ncol();
  // Rows first (elements nrow apart in column-major storage), then columns.
  transform_lines(out, nrow, ncol, 1, nrow);
  transform_lines(out, ncol, nrow, nrow, 1);
  return g;
}

DistanceMatrix background_encoding(ImageMatrix image) {
  return map_elements(image, [](int pixel) { return pixel != 0 ? infinity : 0.0; });
}

DistanceMatrix squared_distance_to_background(ImageMatrix image) {
  DistanceMatrix g = uninitialised_distance_matrix(image.nrow(), image.ncol());
  squared_row_distances(image, g.begin());
  transform_columns(g.begin(), image.nrow(), image.ncol(),
                    [](double squared) { return squared; });
  return g;
}

DistanceMatrix square_root_map(const DistanceMatrix& squared) {
  return map_elements(squared, [](double value) { return std::sqrt(value); });
}

}  // namespace vasko

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric) {
  // The code is checked before the image is read or anything allocated.
  switch (metric) {
    case 0:
      return euclidean_distance_fast(image);
    case 1:
      return chamfer_distance_fast(image, false);
    case 2:
      return chamfer_distance_fast(image, true);
    default:
      Rcpp::stop("Unknown metric code passed to distance_transform_cpp.");
  }
}
