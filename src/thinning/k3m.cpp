// K3M thinning: each iteration marks the border of the current foreground
// (phase 0), then five phases delete marked border pixels whose
// neighbourhood code is in a growing list of patterns. A final phase then
// trims what is left to one pixel width. Every decision is one lookup of
// the 8-bit neighbourhood code in a table built when the library loads.
//
// Saeed, K., Tabedzki, M., Rybnik, M. and Adamski, M. (2010). K3M: a
// universal algorithm for image skeletonization and a review of thinning
// techniques. International Journal of Applied Mathematics and Computer
// Science 20(2), 317-335.
#include "binding/routines.h"
#include "thinning/thinning_methods.h"
#include "image/fast_thinning.h"
#include "image/image_matrix.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <queue>
#include <vector>

namespace {

// Neighbourhood code: one bit per neighbour, the pixel itself left out.
//
//        c-1   c    c+1
//   r-1  128    1    2
//   r     64    .    4
//   r+1   32   16    8
//
// A neighbour sets its bit when it is not 0, so a value other than 0 and 1
// (2, -1, NA) counts as foreground that is never deleted, and the code
// always lies in 0 ... 255: no table is ever read outside its entries.
int k3m_weight(const vasko::CheckedImage& image, int r, int c) {
  int weight = 0;
  if (image.get(r - 1, c) != 0) weight |= 1;
  if (image.get(r - 1, c + 1) != 0) weight |= 2;
  if (image.get(r, c + 1) != 0) weight |= 4;
  if (image.get(r + 1, c + 1) != 0) weight |= 8;
  if (image.get(r + 1, c) != 0) weight |= 16;
  if (image.get(r + 1, c - 1) != 0) weight |= 32;
  if (image.get(r, c - 1) != 0) weight |= 64;
  if (image.get(r - 1, c - 1) != 0) weight |= 128;
  return weight;
}

using K3mTable = std::array<bool, 256>;

K3mTable k3m_table(std::initializer_list<int> weights) {
  K3mTable table{};
  for (int w : weights) table[w] = true;
  return table;
}

// Border pixels: codes whose foreground neighbours form one run of 2 to 7
// round the pixel.
const K3mTable k3m_border_table = k3m_table({
    3,   6,   7,   12,  14,  15,  24,  28,  30,  31,  48,  56,
    60,  62,  63,  96,  112, 120, 124, 126, 127, 129, 131, 135,
    143, 159, 191, 192, 193, 195, 199, 207, 223, 224, 225, 227,
    231, 239, 240, 241, 243, 247, 248, 249, 251, 252, 253, 254});

// Phase k deletes a border pixel whose neighbours form one run of 3 to k + 2;
// each list holds the previous one. Phase 5 leaves out 127 and 223.
// Phase 1 is k3m_phase_tables[0].
const std::array<K3mTable, 5> k3m_phase_tables = {
    k3m_table({7, 14, 28, 56, 112, 131, 193, 224}),
    k3m_table({7, 14, 15, 28, 30, 56, 60, 112, 120, 131, 135, 193, 195, 224,
               225, 240}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  112, 120, 124,
               131, 135, 143, 193, 195, 199, 224, 225, 227, 240, 241, 248}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,  112,
               120, 124, 126, 131, 135, 143, 159, 193, 195, 199, 207,
               224, 225, 227, 231, 240, 241, 243, 248, 249, 252}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,
               112, 120, 124, 126, 131, 135, 143, 159, 191, 193,
               195, 199, 207, 224, 225, 227, 231, 239, 240, 241,
               243, 247, 248, 249, 251, 252, 253, 254})};

// The final phase deletes by the border list itself.
const K3mTable k3m_final_table = k3m_border_table;

// The fast path for 0/1 images. Its scans visit only pixels that can
// change, in the same row-major order as the literal scans, so that every
// decision sees the same deletions before it. The pixel bytes and the code
// of image/fast_thinning.h serve as image and weight (the code's bits are
// the weights' bits).

// An interior pixel: its row-major rank r * ncol + c orders the visits, its
// storage offset c * nrow + r addresses it.
struct RankedPixel {
  R_xlen_t rank;
  R_xlen_t offset;
  bool operator<(const RankedPixel& other) const { return rank < other.rank; }
  bool operator>(const RankedPixel& other) const { return rank > other.rank; }
};

constexpr unsigned char k3m_listed = 1 << 1;
constexpr unsigned char k3m_queued = 1 << 2;
constexpr unsigned char k3m_next = 1 << 3;

class K3mFast {
 public:
  K3mFast(ImageMatrix& result, ImageMatrix& marks)
      : pixels_(result, marks), nrow_(result.nrow()), ncol_(result.ncol()) {}

  vasko::PixelBytes& pixels() { return pixels_; }

  RankedPixel at(int r, int c) const {
    return {static_cast<R_xlen_t>(r) * ncol_ + c, static_cast<R_xlen_t>(c) * nrow_ + r};
  }

  bool holds(const RankedPixel& p, const K3mTable& table) const {
    return pixels_.is_set(p.offset) && table[pixels_.code(p.offset)];
  }

  // Calls f on the interior neighbours of p.
  template <typename F>
  void for_each_interior_neighbour(const RankedPixel& p, F f) const {
    const int r = static_cast<int>(p.rank / ncol_);
    const int c = static_cast<int>(p.rank % ncol_);
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        const int rr = r + dr;
        const int cc = c + dc;
        if (rr < 1 || rr > nrow_ - 2 || cc < 1 || cc > ncol_ - 2) continue;
        f(at(rr, cc));
      }
    }
  }

  // The pixels of `candidates` and the neighbours of `deleted` that hold 1
  // and pass the border table, in row-major order.
  std::vector<RankedPixel> border_among(const std::vector<RankedPixel>& candidates,
                                        const std::vector<RankedPixel>& deleted) {
    std::vector<RankedPixel> pool;
    const auto add = [&](const RankedPixel& p) {
      unsigned char& f = pixels_.flags(p.offset);
      if ((f & k3m_listed) != 0) return;
      f |= k3m_listed;
      pool.push_back(p);
    };
    for (const RankedPixel& p : candidates) add(p);
    for (const RankedPixel& p : deleted) for_each_interior_neighbour(p, add);
    std::vector<RankedPixel> border;
    for (const RankedPixel& p : pool) {
      pixels_.flags(p.offset) &= static_cast<unsigned char>(~k3m_listed);
      if (holds(p, k3m_border_table)) border.push_back(p);
    }
    std::sort(border.begin(), border.end());
    return border;
  }

  std::vector<RankedPixel> all_border_pixels() {
    std::vector<RankedPixel> border;
    for (int r = 1; r <= nrow_ - 2; ++r) {
      for (int c = 1; c <= ncol_ - 2; ++c) {
        const RankedPixel p = at(r, c);
        if (holds(p, k3m_border_table)) border.push_back(p);
      }
    }
    return border;
  }

 private:
  vasko::PixelBytes pixels_;
  int nrow_;
  int ncol_;
};

}  // namespace

namespace vasko {

// The literal scans: the reference, and the path for images with other
// values.
ImageMatrix k3m_literal(ImageMatrix image, int max_iter) {
  // Deletions are written at once, so pixels later in the same scan (to the
  // east, and in the rows below) see them in their code.
  const auto iteration = [](vasko::CheckedImage& working, vasko::CheckedImage& border) {
    const int nrow = working.nrow();
    const int ncol = working.ncol();
    border.fill(0);
    for (int r = 1; r <= nrow - 2; ++r) {
      for (int c = 1; c <= ncol - 2; ++c) {
        if (working.get(r, c) == 1 &&
            k3m_border_table[k3m_weight(working, r, c)]) {
          border.set(r, c, 1);
        }
      }
    }
    // The marks stay as phase 0 left them: a pixel exposed by a deletion
    // waits for the next iteration's phase 0.
    bool changed = false;
    for (int phase = 1; phase <= 5; ++phase) {
      const K3mTable& deletable = k3m_phase_tables[phase - 1];
      for (int r = 1; r <= nrow - 2; ++r) {
        for (int c = 1; c <= ncol - 2; ++c) {
          if (border.get(r, c) != 0 && working.get(r, c) == 1 &&
              deletable[k3m_weight(working, r, c)]) {
            working.set(r, c, 0);
            changed = true;
          }
        }
      }
    }
    return changed;
  };
  // One-pixel width: its own budget of max_iter passes, marks ignored.
  const auto final_phase = [max_iter](vasko::CheckedImage& working) {
    vasko::repeat_while_deleting(max_iter, [&] {
      bool changed = false;
      for (int r = 1; r <= working.nrow() - 2; ++r) {
        for (int c = 1; c <= working.ncol() - 2; ++c) {
          if (working.get(r, c) == 1 &&
              k3m_final_table[k3m_weight(working, r, c)]) {
            working.set(r, c, 0);
            changed = true;
          }
        }
      }
      return changed;
    });
  };
  return vasko::thin_iteratively(image, max_iter, iteration, final_phase);
}

ImageMatrix k3m_fast(ImageMatrix image, int max_iter) {
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = vasko::marker_matrix(image.nrow(), image.ncol());
  if (max_iter <= 0 || result.nrow() < 3 || result.ncol() < 3) return result;
  K3mFast k3m(result, marks);
  vasko::PixelBytes& pixels = k3m.pixels();

  // Phase 0 marks exactly the border pixels; between two phase 0 scans only
  // the marked pixels and the neighbours of deletions can change status.
  std::vector<RankedPixel> border = k3m.all_border_pixels();
  std::vector<RankedPixel> deleted;
  int iteration = 0;
  for (;;) {
    deleted.clear();
    for (const K3mTable& deletable : k3m_phase_tables) {
      for (const RankedPixel& p : border) {
        if (k3m.holds(p, deletable)) {
          pixels.erase(p.offset);
          deleted.push_back(p);
        }
      }
    }
    const bool changed = !deleted.empty();
    if (!changed || ++iteration == max_iter) break;
    border = k3m.border_among(border, deleted);
  }
  // The final phase starts from the border pixels as they stand.
  border = k3m.border_among(border, deleted);

  // Final passes: a deletion lets the neighbours after it in the scan take
  // their test in the same pass, and those before it in the next one.
  std::priority_queue<RankedPixel, std::vector<RankedPixel>, std::greater<RankedPixel>> queue;
  std::vector<RankedPixel> next;
  for (const RankedPixel& p : border) {
    pixels.flags(p.offset) |= k3m_queued;
    queue.push(p);
  }
  int pass = 0;
  for (;;) {
    bool changed = false;
    while (!queue.empty()) {
      const RankedPixel p = queue.top();
      queue.pop();
      pixels.flags(p.offset) &= static_cast<unsigned char>(~k3m_queued);
      if (!k3m.holds(p, k3m_final_table)) continue;
      pixels.erase(p.offset);
      changed = true;
      k3m.for_each_interior_neighbour(p, [&](const RankedPixel& q) {
        unsigned char& f = pixels.flags(q.offset);
        if (!pixels.is_set(q.offset)) return;
        if (q.rank > p.rank) {
          if ((f & k3m_queued) == 0) {
            f |= k3m_queued;
            queue.push(q);
          }
        } else if ((f & k3m_next) == 0) {
          f |= k3m_next;
          next.push_back(q);
        }
      });
    }
    if (!changed || ++pass == max_iter) break;
    for (const RankedPixel& p : next) {
      unsigned char& f = pixels.flags(p.offset);
      f &= static_cast<unsigned char>(~k3m_next);
      f |= k3m_queued;
      queue.push(p);
    }
    next.clear();
  }
  pixels.write_back(result);
  return result;
}

}  // namespace vasko

ImageMatrix k3m_cpp(ImageMatrix image, int max_iter) {
  return vasko::thin_by_method(vasko::k3m_literal, vasko::k3m_fast, image, max_iter);
}
