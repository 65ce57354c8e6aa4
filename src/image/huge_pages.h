// Advice to back a large, freshly allocated block with huge pages.
//
// The first write to a new large R vector faults in one 4 KB page at a time:
// about 20 ms for 32 MB on a typical Linux machine before any work is done.
// Transparent huge pages cut that several-fold, but the kernel uses them for
// an ordinary allocation only when asked. The advice must come before the
// first write, so it suits a vector that a routine allocates and then fills
// itself. Only whole pages inside the block are advised: the page holding
// R's vector header is shared with it and left alone. Elsewhere, and for
// small blocks, this does nothing.
#ifndef VASKO_IMAGE_HUGE_PAGES_H
#define VASKO_IMAGE_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vasko {

// Below this a block gains nothing: a huge page is 2 MB.
constexpr std::size_t huge_page_advice_threshold = std::size_t(4) << 20;

inline void advise_huge_pages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < huge_page_advice_threshold) return;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + bytes) / page * page;
  // Advice is only a hint: a kernel without huge pages refuses it, and the
  // block then stays as it was.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace vasko

#endif  // VASKO_IMAGE_HUGE_PAGES_H
