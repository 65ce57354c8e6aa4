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

#include <chrono>
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vasko {

// Below this a block gains nothing: a huge page is 2 MB.
constexpr std::size_t huge_page_advice_threshold = std::size_t(4) << 20;

#if defined(__linux__)
// The whole pages inside a block large enough to be worth advising:
// [first, last), or false when there are none (or the block is small).
struct PageRange {
  std::uintptr_t page;
  std::uintptr_t first;
  std::uintptr_t last;
};

inline bool advisable_pages(void* start, std::size_t bytes, PageRange& range) {
  if (bytes < huge_page_advice_threshold) return false;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return false;
  range.page = static_cast<std::uintptr_t>(page_size);
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
  range.first = (begin + range.page - 1) / range.page * range.page;
  range.last = (begin + bytes) / range.page * range.page;
  return range.last > range.first;
}
#endif

inline void advise_huge_pages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  PageRange range;
  if (!advisable_pages(start, bytes, range)) return;
  // Advice is only a hint: a kernel without huge pages refuses it, and the
  // block then stays as it was.
  madvise(reinterpret_cast<void*>(range.first), range.last - range.first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

// For a block so large that its first writes can dominate a call (a
// volume's result): faults it all in here, with huge pages while they come
// quickly. Under a hypervisor that takes back freed guest memory, huge pages
// first touched after a while cost the host's own faults as well: about
// 2.3 s a GB here, against 0.4 s with 4 KB pages and 0.05 s with huge pages
// freed moments before, and which kind the kernel hands out is only seen
// by using them. So the block is faulted in chunks, timed, and once the
// huge pages have on the whole come slower than small pages would have,
// the rest of the block goes without the advice. The caller then writes
// every element, as for advise_huge_pages().
inline void populate_with_quick_pages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  PageRange range;
  if (!advisable_pages(start, bytes, range)) return;
  const std::uintptr_t page = range.page;
  const std::uintptr_t first = range.first;
  const std::uintptr_t last = range.last;
  bool advised = madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
  // Small pages take about 1.5 us each (0.4 s a GB) to fault in.
  constexpr double small_page_seconds_per_byte = 0.4 / (1 << 30);
  constexpr std::uintptr_t chunk = std::uintptr_t(16) << 20;
  const auto began = std::chrono::steady_clock::now();
  for (std::uintptr_t at = first; at < last; at += chunk) {
    const std::uintptr_t end = at + chunk < last ? at + chunk : last;
    // A first write to each page (of a zero byte: the caller overwrites
    // it); where a huge page backs the range, the kernel faults in the
    // whole of it at the first.
    for (std::uintptr_t p = at; p < end; p += page) *reinterpret_cast<volatile unsigned char*>(p) = 0;
    if (!advised || end == last) continue;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    if (took.count() > small_page_seconds_per_byte * static_cast<double>(end - first)) {
      madvise(reinterpret_cast<void*>(end), last - end, MADV_NOHUGEPAGE);
      advised = false;
    }
  }
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace vasko

#endif  // VASKO_IMAGE_HUGE_PAGES_H
