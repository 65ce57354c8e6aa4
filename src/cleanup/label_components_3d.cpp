// Connected-component labelling of a volume over the runs of its lines
// along the first axis (rows): one pass finds each line's runs and joins
// them in a union-find forest with the runs of the lines before it that
// they touch, one pass writes the labels.
//
// A line (c, s) has earlier neighbours (c - 1, s), (c, s - 1), and with
// edges and corners (c - 1, s - 1) and (c + 1, s - 1). Runs are numbered in
// storage order and a root is the smallest run of its tree, so the roots
// in increasing order are the components in the order of their first
// voxel. Labels run 1, 2, ... in that order; 0 marks the other class.
#include "cleanup/run_forest.h"

#include "binding/routines.h"
#include "image/connectivities.h"
#include "image/image_shape.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A neighbouring line one step back along columns (dc) and slices (ds),
// and how far a run may end before or after a run there and still touch it.
struct Neighbour {
  int dc;
  int ds;
  int reach;
};

std::vector<Neighbour> earlier_neighbours(int connectivity) {
  switch (connectivity) {
    case 6:
      return {{-1, 0, 0}, {0, -1, 0}};
    case 18:
      return {{-1, 0, 1}, {0, -1, 1}, {-1, -1, 0}, {1, -1, 0}};
    default:
      return {{-1, 0, 1}, {0, -1, 1}, {-1, -1, 1}, {1, -1, 1}};
  }
}

template <bool kBackground>
void label_volume(const int* image, int* labels, const vasko::ImageShape& shape,
                  int connectivity) {
  const int rows = shape.rows;
  const int cols = shape.cols;
  const int lines = cols * shape.slices;
  // Counted so that nothing passes INT_MAX on the longest lines.
  const int words = rows / 64 + (rows % 64 != 0);
  const std::vector<Neighbour> neighbours = earlier_neighbours(connectivity);
  // Runs of line l are numbered from line_start[l] to line_start[l + 1] - 1.
  std::vector<int> line_start(static_cast<std::size_t>(lines) + 1, 0);
  std::vector<int> first, last;
  vasko::RunForest forest;
  for (int l = 0; l < lines; ++l) {
    const int c = l % cols;
    const int s = l / cols;
    const int* line = image + static_cast<R_xlen_t>(l) * rows;
    const int start = static_cast<int>(first.size());
    line_start[l] = start;
    // The runs from the member bits, 64 voxels at a time: `sought` holds the
    // bits of the class whose next voxel starts (or ends) a run.
    int open = -1;
    for (int w = 0; w < words; ++w) {
      const int base = 64 * w;
      const int count = std::min(64, rows - base);
      const std::uint64_t valid =
          count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
      const std::uint64_t zeros = vasko::zero_bits(line + base, count);
      const std::uint64_t members = (kBackground ? zeros : ~zeros) & valid;
      std::uint64_t sought = open < 0 ? members : ~members & valid;
      while (sought != 0) {
        const int bit = vasko::lowest_set_bit(sought);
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
    for (int number = static_cast<int>(forest.parent.size());
         number < static_cast<int>(first.size()); ++number) {
      forest.parent.push_back(number);
    }
    const int end = static_cast<int>(first.size());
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
  // Roots come first in their trees, so after flattening each run points at
  // its root, and in increasing order a root is numbered before the runs
  // that point at it: the labels can replace the parents in place.
  forest.flatten();
  std::vector<int>& label = forest.parent;
  int count = 0;
  for (std::size_t i = 0; i < label.size(); ++i) {
    label[i] = label[i] == static_cast<int>(i) ? ++count : label[label[i]];
  }
  const int outside = 0;
  int k = 0;
  for (int l = 0; l < lines; ++l) {
    int* out = labels + static_cast<R_xlen_t>(l) * rows;
    const int end = line_start[l + 1];
    int r = 0;
    for (; k < end; ++k) {
      for (; r < first[k]; ++r) out[r] = outside;
      for (; r <= last[k]; ++r) out[r] = label[k];
    }
    for (; r < rows; ++r) out[r] = outside;
  }
}

}  // namespace

// Labels the foreground (value != 0, NA included) or, when `background` is
// non-zero, the background (value == 0) of a volume (a matrix is one
// slice) with 6-, 18- or 26-connectivity.
Rcpp::IntegerVector label_components_3d_cpp(Rcpp::IntegerVector image, int connectivity,
                                            int background) {
  vasko::check_connectivity(connectivity, 3);
  const vasko::ImageShape shape = vasko::image_shape(image);
  vasko::check_run_forest_size(shape.size(), "label_components_3d_cpp");
  Rcpp::IntegerVector labels(Rf_allocVector(INTSXP, shape.size()));
  labels.attr("dim") = Rf_getAttrib(image, R_DimSymbol);
  if (shape.size() == 0) return labels;
  if (background != 0) {
    label_volume<true>(image.begin(), labels.begin(), shape, connectivity);
  } else {
    label_volume<false>(image.begin(), labels.begin(), shape, connectivity);
  }
  return labels;
}
