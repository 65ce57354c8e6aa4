// The fast path of Lee–Kashyap–Chu thinning, lee_kashyap_chu_fast()
// (declared in thinning/thinning_methods.h): the same deletions in the same
// order as the literal path (thinning/lee_kashyap_chu.cpp), on a volume of
// one bit per voxel, with the tests on a 27-bit mask
// (lee_kashyap_chu_tables.h), border voxels found 64 at a time, and a
// direction's scan skipping the rows near which nothing has changed since
// that direction was last scanned.
#ifndef VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_ENGINE_H
#define VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_ENGINE_H

#include "thinning/engines/lee_kashyap_chu_volume.h"

#endif  // VASKO_THINNING_ENGINES_LEE_KASHYAP_CHU_ENGINE_H
