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

DistanceMatrix euclidean_distance(ImageMatrix image) {
  const DistanceMatrix encoded = vasko::background_encoding(image);
  return vasko::square_root_map(vasko::squared_euclidean_dt(encoded));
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

DistanceMatrix square_root_map(const DistanceMatrix& squared) {
  return map_elements(squared, [](double value) { return std::sqrt(value); });
}

}  // namespace vasko

DistanceMatrix distance_transform_cpp(ImageMatrix image, int metric) {
  // The code is checked before the image is read or anything allocated.
  switch (metric) {
    case 0:
      return euclidean_distance(image);
    case 1:
      return chamfer_distance(image, cityblock_forward, cityblock_backward);
    case 2:
      return chamfer_distance(image, chessboard_forward, chessboard_backward);
    default:
      Rcpp::stop("Unknown metric code passed to distance_transform_cpp.");
  }
}
