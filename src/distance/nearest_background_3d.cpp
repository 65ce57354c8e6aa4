// The feature transform of a volume: for every voxel, the background voxel
// nearest to it under the exact Euclidean metric with a voxel spacing.
//
// Each slice first takes the 2-D feature transform
// (distance/euclidean_distance.cpp), which leaves in the row and column
// results the nearest background voxel of the voxel's own slice. The pass
// along slices then takes, down each line of slices, the lower envelope of
// the parabolas (spacing.slice * (s - v))^2 + g(v), where g(v) is the
// squared in-plane distance recomputed from those indices; the winner v
// names the slice, and its in-plane indices the row and column. Squared
// distances are summed as ((row step)^2 + (col step)^2) + (slice step)^2,
// as the distance transform of volumes sums them, so that measuring from
// the voxel returned gives its distance bit for bit.
//
// Ties: the 2-D transform keeps the smallest row and then the smallest
// column within a slice, and the pass along slices the smallest slice.
//
// The only memory of the volume's size is the three results; the slice
// pass copies blocks of 32 lines at consecutive offsets into small buffers,
// and a raw or double volume is read one slice at a time through a copy of
// that slice.
//
// That is the envelope path, for every spacing. Where the spacing keeps
// every sum exact, a search over each voxel's nearest candidates gives the
// same voxels faster (nearest_background_3d_search.h); the envelope path
// stays the reference the tests compare it with.
#include "binding/routines.h"
#include "distance/volume_distance_path.h"
#include "distance/euclidean_distance.h"
#include "distance/lower_envelope.h"
#include "distance/nearest_background_3d_search.h"
#include "image/image_shape.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Lines copied at a time by the slice pass.
constexpr int block_lines = 32;

// (spacing * steps)^2, rounded as the product and then the square.
inline double along(double spacing, int steps) {
  const double step = spacing * static_cast<double>(steps);
  return step * step;
}

// The 2-D feature transform of every slice, into row and col. Integer and
// logical voxels are read in place; raw and double ones through a 0/1 copy
// of one slice (every value but 0 is foreground, NaN too).
template <typename Voxel>
void plane_features(const Voxel* voxels, const vasko::ImageShape& shape,
                    vasko::PixelSpacing in_plane, int* row, int* col) {
  const R_xlen_t plane = static_cast<R_xlen_t>(shape.rows) * shape.cols;
  std::vector<int> copy(std::is_same<Voxel, int>::value ? 0 : plane);
  for (int s = 0; s < shape.slices; ++s) {
    const R_xlen_t start = s * plane;
    const int* pixels;
    if constexpr (std::is_same<Voxel, int>::value) {
      pixels = voxels + start;
    } else {
      std::transform(voxels + start, voxels + start + plane, copy.begin(),
                     [](Voxel x) { return x != 0 ? 1 : 0; });
      pixels = copy.data();
    }
    vasko::EuclideanOutputs outputs;
    outputs.nearest_row = row + start;
    outputs.nearest_col = col + start;
    vasko::exact_euclidean_transform(pixels, shape.rows, shape.cols, in_plane, outputs);
  }
}

// The pass along slices, in place on the three results; slice is written
// here only. Blocks of lines are read and written a slice at a time, as
// they lie in memory.
void slice_pass(const vasko::ImageShape& shape, vasko::PixelSpacing spacing, int* row, int* col,
                int* slice) {
  const int rows = shape.rows, slices = shape.slices;
  const R_xlen_t plane = static_cast<R_xlen_t>(rows) * shape.cols;
  const int padded = slices + (slices % 64 == 0 ? 8 : 0);
  const std::size_t buffer = static_cast<std::size_t>(padded) * block_lines;
  std::vector<double> g(buffer);
  std::vector<int> from_row(buffer), from_col(buffer), winner(buffer);
  std::vector<double> squares(slices);
  for (int d = 0; d < slices; ++d) squares[d] = along(spacing.slice, d);
  const vasko::SquaresTable metric{squares.data()};
  vasko::LowerEnvelope<double> envelope(slices);
  // The 1-based row and column of each line of the block.
  int line_row[block_lines], line_col[block_lines];

  for (R_xlen_t o = 0; o < plane; o += block_lines) {
    const int width = static_cast<int>(std::min<R_xlen_t>(block_lines, plane - o));
    int r = static_cast<int>(o % rows), c = static_cast<int>(o / rows);
    for (int w = 0; w < width; ++w) {
      line_row[w] = r + 1;
      line_col[w] = c + 1;
      if (++r == rows) {
        r = 0;
        ++c;
      }
    }
    for (int q = 0; q < slices; ++q) {
      const int* rows_at = row + o + q * plane;
      const int* cols_at = col + o + q * plane;
      for (int w = 0; w < width; ++w) {
        const int nr = rows_at[w], nc = cols_at[w];
        const int b = w * padded + q;
        from_row[b] = nr;
        from_col[b] = nc;
        g[b] = nr == NA_INTEGER ? infinity
                                : along(spacing.row, line_row[w] - nr) +
                                      along(spacing.col, line_col[w] - nc);
      }
    }
    for (int w = 0; w < width; ++w) {
      const double* line = g.data() + w * padded;
      int* from = winner.data() + w * padded;
      // A zero is a background voxel, nearer to everything beyond it on the
      // line than any parabola from the far side: each run between zeros
      // takes the envelope of its own voxels and the zero at either end.
      int q = 0;
      while (q < slices) {
        if (line[q] == 0.0) {
          from[q] = q;
          ++q;
          continue;
        }
        const int run_start = q;
        while (q < slices && line[q] != 0.0) ++q;
        vasko::lower_envelope(
            metric, run_start > 0 ? run_start - 1 : 0, q < slices ? q + 1 : slices,
            [line](int p) { return line[p]; }, envelope,
            [from](int p, double, int v) { from[p] = v; });
      }
    }
    for (int q = 0; q < slices; ++q) {
      const R_xlen_t at = o + q * plane;
      for (int w = 0; w < width; ++w) {
        const int v = winner[w * padded + q];
        if (v == q) {
          // Its own slice: the in-plane voxel stays.
          slice[at + w] = q + 1;
        } else if (v < 0) {
          row[at + w] = col[at + w] = slice[at + w] = NA_INTEGER;
        } else {
          row[at + w] = from_row[w * padded + v];
          col[at + w] = from_col[w * padded + v];
          slice[at + w] = v + 1;
        }
      }
    }
  }
}

using Path = vasko::VolumeDistancePath;

Rcpp::List nearest_background_3d(SEXP image, const Rcpp::NumericVector& spacing, Path path) {
  const vasko::ImageShape shape = vasko::image_shape(image);
  const vasko::PixelSpacing step = vasko::checked_spacing(spacing, 3);
  const int type = TYPEOF(image);
  if (type != INTSXP && type != LGLSXP && type != RAWSXP && type != REALSXP) {
    Rcpp::stop("The image must be an integer, logical, raw or double array.");
  }
  const R_xlen_t size = shape.size();
  SEXP dim = Rf_getAttrib(image, R_DimSymbol);
  // Plain allocations, as the distance transform of volumes makes its
  // result: advising huge pages for 1.5 GB at 512^3 won 0.6 s when the
  // kernel had them free and lost up to 2.7 s when it had to compact memory.
  Rcpp::IntegerVector row(Rf_allocVector(INTSXP, size));
  Rcpp::IntegerVector col(Rf_allocVector(INTSXP, size));
  Rcpp::IntegerVector slice(Rf_allocVector(INTSXP, size));
  for (SEXP result : {SEXP(row), SEXP(col), SEXP(slice)}) {
    Rf_setAttrib(result, R_DimSymbol, Rf_duplicate(dim));
  }
  if (size > 0) {
    bool searched = false;
    // The search pays where it runs in SSE vectors (as for the distances);
    // without them the envelope is as fast, and the search door still runs it.
#if defined(__SSE2__)
    const bool search = path != Path::envelope;
#else
    const bool search = path == Path::search;
#endif
    if (search) {
      const auto by_search = [&](auto voxels) {
        return vasko::nearest_search::nearest_background_by_search(
            voxels, shape, step, row.begin(), col.begin(), slice.begin());
      };
      if (type == RAWSXP) {
        searched = by_search(static_cast<const Rbyte*>(RAW(image)));
      } else if (type == REALSXP) {
        searched = by_search(static_cast<const double*>(REAL(image)));
      } else {
        searched = by_search(static_cast<const int*>(type == INTSXP ? INTEGER(image)
                                                                    : LOGICAL(image)));
      }
    }
    if (!searched) {
      // The in-plane transform sees the row and column steps only, so that
      // unit steps there take its integer arithmetic.
      vasko::PixelSpacing in_plane;
      in_plane.row = step.row;
      in_plane.col = step.col;
      if (type == RAWSXP) {
        plane_features(RAW(image), shape, in_plane, row.begin(), col.begin());
      } else if (type == REALSXP) {
        plane_features(REAL(image), shape, in_plane, row.begin(), col.begin());
      } else {
        plane_features(type == INTSXP ? INTEGER(image) : LOGICAL(image), shape, in_plane,
                       row.begin(), col.begin());
      }
      if (shape.slices > 1) {
        slice_pass(shape, step, row.begin(), col.begin(), slice.begin());
      } else {
        for (R_xlen_t i = 0; i < size; ++i) slice[i] = row[i] == NA_INTEGER ? NA_INTEGER : 1;
      }
    }
  }
  return Rcpp::List::create(Rcpp::Named("row") = row, Rcpp::Named("col") = col,
                            Rcpp::Named("slice") = slice);
}

}  // namespace

Rcpp::List nearest_background_3d_cpp(SEXP image, Rcpp::NumericVector spacing) {
  return nearest_background_3d(image, spacing, Path::usual);
}

// The envelope path or the search (itself the envelope path where the
// spacing does not keep the search exact), by name, for the tests.
Rcpp::List nearest_background_3d_path_cpp(SEXP image, Rcpp::NumericVector spacing,
                                          std::string path) {
  return nearest_background_3d(image, spacing, vasko::volume_distance_path_named(path));
}
