#include "thinning/background_border.h"

#include <cstring>

namespace vasko {

namespace {

struct BackgroundRoutine {
  const char* name;
  ThinningPath routine;
};

constexpr BackgroundRoutine background_routines[] = {
    {"zhang_suen", zhang_suen_on_background},
    {"guo_hall", guo_hall_on_background},
    {"lee", lee_on_background},
    {"opta", opta_on_background},
};

}  // namespace

ImageMatrix thin_method_on_background(const ThinningMethod& method, ImageMatrix image,
                                      int max_iter) {
  for (const BackgroundRoutine& own : background_routines) {
    if (std::strcmp(own.name, method.name) == 0) return own.routine(image, max_iter);
  }
  return thin_on_padding(
      [&method](ImageMatrix padded, int limit) {
        return thin_by_method(method.literal, method.fast, padded, limit);
      },
      image, max_iter);
}

}  // namespace vasko
