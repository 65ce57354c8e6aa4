/*
 * Thins with background around the image, padding it only when the 0/1 routine returns empty.
 */
#include "thinning/engines/background_border.h"

namespace vasko {

ImageMatrix thin_method_on_background(const ThinningMethod& method, ImageMatrix image,
                                      int max_iter) {
  if (std::optional<ImageMatrix> result =
          method.if_zero_one(image, max_iter, TileBorder::background)) {
    return *result;
  }
  // A 3 x 4 image is thinned as 5 x 6, then cropped.
  return thin_on_padding(method.literal, image, max_iter);
}

}  // namespace vasko
