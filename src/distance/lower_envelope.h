// The lower envelope of the parabolas of one line, the step of every exact
// Euclidean transform along an axis (Felzenszwalb and Huttenlocher 2012):
// the value at position q is the lowest of along(q - v) + h(v) over the
// positions v that carry a parabola, and v is the nearest feature along
// the line. Shared by the distance transforms of images and volumes and by
// the feature transforms, so that they find the same minima with the same
// roundings.
//
// A metric gives the arithmetic:
//   Value                  the type of heights and squared steps;
//   none                   the height of a position without a parabola;
//   along(int d)           the squared step of d positions (d may be
//                          negative);
//   not_above(a, b, c, d)  whether a / b <= c / d, for positive b and d.
#ifndef VASKO_DISTANCE_LOWER_ENVELOPE_H
#define VASKO_DISTANCE_LOWER_ENVELOPE_H

#include <cstdlib>
#include <limits>
#include <vector>

namespace vasko {

// Squared steps in doubles from a table: squares[d] is (spacing * d)^2,
// rounded as the product and then the square, for every step d along the
// line; +Inf marks a position without a parabola.
struct SquaresTable {
  using Value = double;
  static constexpr double none = std::numeric_limits<double>::infinity();
  const double* squares;
  double along(int steps) const { return squares[std::abs(steps)]; }
  static bool not_above(double a, int b, double c, int d) { return a * b <= c * d; }
};

// The envelope's parabolas, reused from line to line.
template <typename Value>
struct LowerEnvelope {
  explicit LowerEnvelope(int n) : v(n > 0 ? n : 1), h(v.size()), key(v.size()) {}
  std::vector<int> v;      // positions of the parabolas on the envelope
  std::vector<Value> h;    // their heights
  std::vector<Value> key;  // along(v) + h: where two parabolas meet
};

// The envelope of positions first ... end - 1 from their own parabolas
// alone: height(q) is q's height or Metric::none. Calls emit(q, value, v)
// for every position of the range, with Metric::none and -1 when no
// position of the range has a parabola. On a tie the parabola of the
// smaller position wins.
template <typename Metric, typename Height, typename Emit>
inline void lower_envelope(const Metric& metric, int first, int end, Height height,
                           LowerEnvelope<typename Metric::Value>& e, Emit emit) {
  using Value = typename Metric::Value;
  int* v = e.v.data();
  Value* h = e.h.data();
  Value* key = e.key.data();
  int k = -1;
  for (int q = first; q < end; ++q) {
    const Value hq = height(q);
    if (hq == Metric::none) continue;
    const Value kq = metric.along(q) + hq;
    // Parabola v[k] is hidden when q's parabola meets it no later than it
    // meets v[k - 1]: (kq - key[k]) / (q - v[k]) <= (key[k] - key[k - 1]) /
    // (v[k] - v[k - 1]), each side twice the meeting abscissa (times the
    // squared spacing along the line).
    while (k > 0 && Metric::not_above(kq - key[k], v[k] - v[k - 1], key[k] - key[k - 1],
                                      q - v[k])) {
      --k;
    }
    ++k;
    v[k] = q;
    h[k] = hq;
    key[k] = kq;
  }
  if (k < 0) {
    for (int q = first; q < end; ++q) emit(q, Metric::none, -1);
    return;
  }
  const int envelope_size = k + 1;
  int j = 0;
  for (int q = first; q < end; ++q) {
    Value here = h[j] + metric.along(q - v[j]);
    // The next parabola takes over where it is strictly lower; on a tie the
    // earlier one stays.
    while (j + 1 < envelope_size) {
      const Value next = h[j + 1] + metric.along(q - v[j + 1]);
      if (!(next < here)) break;
      here = next;
      ++j;
    }
    emit(q, here, v[j]);
  }
}

}  // namespace vasko

#endif  // VASKO_DISTANCE_LOWER_ENVELOPE_H
