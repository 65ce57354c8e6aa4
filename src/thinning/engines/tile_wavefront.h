// A wavefront of thinning passes over the columns of 8 x 8 tiles
// (thinning/engines/bit_tiles.h), as the window rules' engine runs them
// (thinning/engines/window_tiles.h): several passes over the tile columns at once,
// each a fixed number of columns behind the one before. A pass decides a
// column from the columns next to it as the pass ahead left them, and
// deletes in the column before only once it has decided the next, so that
// none of its own decisions reads a column it has changed. Only the
// columns between the first pass of the front and the last are in use at a
// time, and they stay in the cache however large the image.
#ifndef VASKO_THINNING_ENGINES_TILE_WAVEFRONT_H
#define VASKO_THINNING_ENGINES_TILE_WAVEFRONT_H

#include "image/image_matrix.h"
#include "thinning/engines/bit_tiles.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace vasko {

// One pass of a front: the deletions of the column it decided last, held
// until it has decided the next. A column deletes from each of its
// tile_rows tiles at most once; one entry past the last may be written.
class ColumnDeletions {
 public:
  explicit ColumnDeletions(R_xlen_t tile_rows)
      : decided_(new TileDeletion[static_cast<std::size_t>(tile_rows) + 1]),
        waiting_(new TileDeletion[static_cast<std::size_t>(tile_rows) + 1]) {}

  // Where the decisions about the next column go.
  TileDeletion* next_column() { return decided_.get(); }

  // Calls make(index, pixels) for each deletion of the column decided
  // before, then holds the `count` just written to next_column() instead.
  template <typename Make>
  void make_waiting(std::size_t count, Make make) {
    for (std::size_t j = 0; j < waiting_count_; ++j) make(waiting_[j].index, waiting_[j].pixels);
    made_ += waiting_count_;
    std::swap(decided_, waiting_);
    waiting_count_ = count;
  }

  // The tiles deleted from since the last reset.
  std::size_t made() const { return made_; }
  void reset_made() { made_ = 0; }

 private:
  std::unique_ptr<TileDeletion[]> decided_, waiting_;
  std::size_t waiting_count_ = 0;
  std::size_t made_ = 0;
};

// One sweep of a front of `depth` passes over `columns` tile columns:
// visit(k, front) for pass k at column front = step - lag * k, for every
// front from 0 to columns - 1 + tail (the last `tail` only finish the work
// behind the front), passes ahead first within each step.
template <typename Visit>
void sweep_tile_columns(R_xlen_t columns, int depth, int lag, int tail, Visit visit) {
  const R_xlen_t last = columns - 1 + tail;
  const R_xlen_t steps = last + 1 + static_cast<R_xlen_t>(lag) * (depth - 1);
  for (R_xlen_t step = 0; step < steps; ++step) {
    for (int k = 0; k < depth; ++k) {
      const R_xlen_t front = step - static_cast<R_xlen_t>(lag) * k;
      if (front < 0) break;
      if (front <= last) visit(k, front);
    }
  }
}

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_TILE_WAVEFRONT_H
