// The 1s of a 0/1 mask, counted in the same read that checks it is one:
// process_images() measures every image and skeleton of a batch, and a
// check followed by sum() reads each twice.
#include "binding/routines.h"

double mask_ones_cpp(SEXP x) {
  const int type = TYPEOF(x);
  if (type != LGLSXP && type != INTSXP) return -1;
  const int* value = static_cast<const int*>(DATAPTR_RO(x));
  const R_xlen_t size = Rf_xlength(x);
  // NA (INT_MIN) and any value but 0 and 1 set a bit above the lowest.
  unsigned bits = 0;
  R_xlen_t ones = 0;
  R_xlen_t k = 0;
  constexpr R_xlen_t block = 1 << 16;
  while (k < size) {
    const R_xlen_t end = size - k > block ? k + block : size;
    unsigned block_bits = 0;
    // 32-bit sums of at most 2^16 values cannot overflow; the compiler
    // vectorises the loop.
    unsigned block_ones = 0;
    for (; k < end; ++k) {
      const unsigned v = static_cast<unsigned>(value[k]);
      block_bits |= v;
      block_ones += v;
    }
    bits |= block_bits;
    if (bits > 1u) return -1;
    ones += block_ones;
  }
  return static_cast<double>(ones);
}
