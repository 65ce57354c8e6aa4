/*
 * Picks the routine that thins an image: the method's own one from a table keyed by name, else its
 * fast one, and its literal one on padding when the first attempt returns nothing.
 */
#include "thinning/background_border.h"

#include <cstring>

namespace vasko {

namespace {

using ZeroOneRoutine = std::optional<ImageMatrix> (*)(ImageMatrix, int, TileBorder);

struct TileRoutine {
  const char* name;
  ZeroOneRoutine routine;
};

constexpr TileRoutine tile_routines[] = {
    {"zhang_suen", zhang_suen_if_zero_one},
    {"guo_hall", guo_hall_if_zero_one},
    {"lee", lee_if_zero_one},
    {"opta", opta_if_zero_one},
    {"k3m", k3m_if_zero_one},
};

}  // namespace

std::optional<ImageMatrix> thin_method_if_zero_one(const ThinningMethod& method,
                                                   ImageMatrix image, int max_iter,
                                                   TileBorder border) {
  for (const TileRoutine& own : tile_routines) {
    // A name match is final: an empty result goes straight back to the caller, without trying
    // method.fast.
    if (std::strcmp(own.name, method.name) == 0) return own.routine(image, max_iter, border);
  }
  if (!holds_only_zero_one(image)) return std::nullopt;
  if (border == TileBorder::keep) return method.fast(image, max_iter);
  return thin_on_padding(method.fast, image, max_iter);
}

ImageMatrix thin_method_on_background(const ThinningMethod& method, ImageMatrix image,
                                      int max_iter) {
  if (std::optional<ImageMatrix> result =
          thin_method_if_zero_one(method, image, max_iter, TileBorder::background)) {
    return *result;
  }
  // Passing an ImageMatrix copies the handle, not the pixels, so a routine that gives up with
  // nullopt must have left them unchanged for this run.
  return thin_on_padding(method.literal, image, max_iter);
}

}  // namespace vasko
