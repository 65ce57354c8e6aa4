// The fast path of Lee–Kashyap–Chu thinning on its working volume: the
// same deletions in the same order as the literal path
// (thinning/lee_kashyap_chu.cpp), with the tests on a 27-bit mask
// (lee_kashyap_chu_tables.h), border voxels found eight at a time, and a
// direction's scan skipping the rows near which nothing has changed since
// that direction was last scanned.
#ifndef VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_ENGINE_H
#define VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_ENGINE_H

#include "thinning/engines/lee_kashyap_chu_volume.h"

namespace vasko {

void lee_kashyap_chu_fast_work(LkcVolume& v, int max_iter, bool keep_border);

}  // namespace vasko

#endif  // VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_ENGINE_H
