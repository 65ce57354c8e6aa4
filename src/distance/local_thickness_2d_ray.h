// Centres off the distance ridge, found in a few lookups each: with unit
// spacing, a disc B(c, d) lies inside B(c', d') whenever
// sqrt(d^2 - 1) + |c - c'| < d', since the disc's pixels are the lattice
// points at squared distance d^2 - 1 or less from c (all squared distances
// are integers). Off the ridge such a c' lies a few pixels further along
// the direction in which d grows, which the squared distances of the four
// neighbours give (4 (c - b) for the nearest background pixel b when they
// share it). Whatever the direction, the test itself is exact, in integers
// held in doubles, so a centre dropped here paints nothing: c' has the
// larger disc and is painted first, or is itself inside a larger one.
#ifndef VASKO_DISTANCE_LOCAL_THICKNESS_2D_RAY_H
#define VASKO_DISTANCE_LOCAL_THICKNESS_2D_RAY_H

#include <Rcpp.h>

#include <cmath>
#include <cstdlib>

namespace vasko {

class RayCover {
 public:
  // `squared`: the squared distances of an nrow x ncol image with unit
  // spacing, exact integers.
  RayCover(const double* squared, int nrow, int ncol)
      : g_(squared), nrow_(nrow), ncol_(ncol) {}

  // Whether the disc of pixel (r, c), of squared radius g(r, c), lies inside
  // the disc of another pixel. Tries the step that worked last first:
  // neighbouring centres are mostly covered from the same distance on.
  bool covered(int r, int c) {
    const R_xlen_t k = static_cast<R_xlen_t>(c) * nrow_ + r;
    const double squared = g_[k];
    // Beyond this the products below are no longer exact in doubles.
    if (!(squared < limit)) return false;
    const double up = r > 0 ? g_[k - 1] : squared;
    const double down = r + 1 < nrow_ ? g_[k + 1] : squared;
    const double left = c > 0 ? g_[k - nrow_] : squared;
    const double right = c + 1 < ncol_ ? g_[k + nrow_] : squared;
    const double gr = down - up;
    const double gc = right - left;
    if (gr == 0 && gc == 0) return false;
    const double a = squared - 1;
    const double scale = 1 / std::sqrt(gr * gr + gc * gc);
    const double ur = gr * scale;
    const double uc = gc * scale;
    const auto along = [&](int t) {
      return inside_larger(r, c, a, nearest(t * ur), nearest(t * uc));
    };
    if (along(last_)) return true;
    // The nearest lattice points to the ray at these distances, longest
    // first: most centres are covered from far enough along it.
    static const int steps[] = {16, 12, 8, 6, 4, 3, 2, 1, 14, 10, 5, 7, 9, 11, 13, 15};
    for (int t : steps) {
      if (t != last_ && along(t)) {
        last_ = t;
        return true;
      }
    }
    return false;
  }

 private:
  // 4 a L^2 stays below 2^53 for every step, L^2 <= 2 * 16^2.
  static constexpr double limit = 9007199254740992.0 / (4 * 512);

  // Rounded half away from zero, without a call to the maths library.
  static long long nearest(double x) { return static_cast<long long>(x < 0 ? x - 0.5 : x + 0.5); }

  // Whether sqrt(a) + |(dr, dc)| < sqrt(g(r + dr, c + dc)), exactly:
  // e = g' - a - L^2 > 0 and e^2 > 4 a L^2, every term an integer below 2^53.
  bool inside_larger(int r, int c, double a, long long dr, long long dc) const {
    const long long r2 = r + dr;
    const long long c2 = c + dc;
    if (r2 < 0 || r2 >= nrow_ || c2 < 0 || c2 >= ncol_) return false;
    const double l2 = static_cast<double>(dr * dr + dc * dc);
    if (l2 == 0) return false;
    const double e = g_[c2 * nrow_ + r2] - a - l2;
    return e > 0 && e * e > 4 * a * l2;
  }

  const double* g_;
  R_xlen_t nrow_;
  int ncol_;
  int last_ = 16;
};

}  // namespace vasko

#endif  // VASKO_DISTANCE_LOCAL_THICKNESS_2D_RAY_H
