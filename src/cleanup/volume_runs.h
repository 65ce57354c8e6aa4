// The runs of a volume's lines along the first axis (rows) and their
// union-find forest, 6-, 18- or 26-connected: the first pass shared by the
// labelling, the hole filling and the removal of small objects of volumes.
//
// A line (c, s) has earlier neighbours (c - 1, s), (c, s - 1), and with
// edges and corners (c - 1, s - 1) and (c + 1, s - 1). Runs are numbered in
// storage order and a root is the smallest run of its tree, so the roots
// in increasing order are the components in the order of their first
// voxel. The voxels are read in place, of any type with_voxels() gives.
#ifndef VASKO_CLEANUP_VOLUME_RUNS_H
#define VASKO_CLEANUP_VOLUME_RUNS_H

#include "cleanup/run_forest.h"
#include "image/image_shape.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vasko {

class VolumeRuns {
 public:
  explicit VolumeRuns(const ImageShape& shape)
      : rows_(shape.rows), cols_(shape.cols), lines_(shape.cols * shape.slices),
        line_start(static_cast<std::size_t>(shape.cols) * shape.slices + 1, 0) {}

  RunForest forest;
  // Runs of line l are numbered from line_start[l] to line_start[l + 1] - 1.
  std::vector<int> line_start;
  std::vector<int> first, last;

  int run_count() const { return static_cast<int>(first.size()); }

  // The first pass over the members (background, value 0, or foreground,
  // any other value) of `image`.
  template <bool kBackground, typename T>
  void build(const T* image, int connectivity) {
    const int rows = rows_;
    const int cols = cols_;
    // Counted so that nothing passes INT_MAX on the longest lines.
    const int words = rows / 64 + (rows % 64 != 0);
    const std::vector<Neighbour> neighbours = earlier_neighbours(connectivity);
    for (int l = 0; l < lines_; ++l) {
      const int c = l % cols;
      const int s = l / cols;
      const T* line = image + static_cast<R_xlen_t>(l) * rows;
      const int start = run_count();
      line_start[l] = start;
      // The runs from the member bits, 64 voxels at a time: `sought` holds
      // the bits of the class whose next voxel starts (or ends) a run.
      int open = -1;
      for (int w = 0; w < words; ++w) {
        const int base = 64 * w;
        const int count = std::min(64, rows - base);
        const std::uint64_t valid =
            count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        const std::uint64_t zeros = zero_bits(line + base, count);
        const std::uint64_t members = (kBackground ? zeros : ~zeros) & valid;
        std::uint64_t sought = open < 0 ? members : ~members & valid;
        while (sought != 0) {
          const int bit = lowest_set_bit(sought);
          if (open < 0) {
            open = base + bit;
          } else {
            first.push_back(open);
            last.push_back(base + bit - 1);
            open = -1;
          }
          sought = ~sought & valid & (~std::uint64_t(0) << bit);
        }
      }
      if (open >= 0) {
        first.push_back(open);
        last.push_back(rows - 1);
      }
      for (int number = static_cast<int>(forest.parent.size()); number < run_count(); ++number) {
        forest.parent.push_back(number);
      }
      const int end = run_count();
      line_start[l + 1] = end;
      if (start == end) continue;
      for (const Neighbour& nb : neighbours) {
        const int nc = c + nb.dc;
        const int ns = s + nb.ds;
        if (nc < 0 || nc >= cols || ns < 0) continue;
        const int other = ns * cols + nc;
        const int q_end = line_start[other + 1];
        int cursor = line_start[other];
        for (int k = start; k < end && cursor < q_end; ++k) {
          // Runs there that end above this one touch no later run here.
          while (cursor < q_end && last[cursor] < first[k] - nb.reach) ++cursor;
          for (int q = cursor; q < q_end && first[q] <= last[k] + nb.reach; ++q) {
            forest.unite(k, q);
          }
        }
      }
    }
  }

  // The second pass: value[k] on the voxels of run k, `outside` elsewhere.
  template <typename Out, typename V>
  void write(Out* out, const std::vector<V>& value, Out outside) const {
    const int rows = rows_;
    int k = 0;
    for (int l = 0; l < lines_; ++l) {
      Out* line = out + static_cast<R_xlen_t>(l) * rows;
      const int end = line_start[l + 1];
      int r = 0;
      for (; k < end; ++k) {
        const Out v = static_cast<Out>(value[k]);
        for (; r < first[k]; ++r) line[r] = outside;
        for (; r <= last[k]; ++r) line[r] = v;
      }
      for (; r < rows; ++r) line[r] = outside;
    }
  }

 private:
  // A neighbouring line one step back along columns (dc) and slices (ds),
  // and how far a run may end before or after a run there and still touch
  // it.
  struct Neighbour {
    int dc;
    int ds;
    int reach;
  };

  static std::vector<Neighbour> earlier_neighbours(int connectivity) {
    switch (connectivity) {
      case 6:
        return {{-1, 0, 0}, {0, -1, 0}};
      case 18:
        return {{-1, 0, 1}, {0, -1, 1}, {-1, -1, 0}, {1, -1, 0}};
      default:
        return {{-1, 0, 1}, {0, -1, 1}, {-1, -1, 1}, {1, -1, 1}};
    }
  }

  int rows_;
  int cols_;
  int lines_;
};

}  // namespace vasko

#endif  // VASKO_CLEANUP_VOLUME_RUNS_H
