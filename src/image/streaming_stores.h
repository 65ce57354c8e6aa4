// Stores that go straight to memory, past the cache (non-temporal), for
// large results (distances, thinned images): they are read again only long
// after, or by R, and an ordinary store to a line that is not in the cache reads
// it from memory first, half as much traffic again as the store itself.
#ifndef VASKO_IMAGE_STREAMING_STORES_H
#define VASKO_IMAGE_STREAMING_STORES_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define VASKO_STREAMING_STORES 1
#endif

namespace vasko {

// Copies count ints from `from` to `to`. A caller that later reads `to`
// itself calls streamed_stores_done() first.
inline void stream_ints(std::int32_t* to, const std::int32_t* from, std::size_t count) {
#if defined(VASKO_STREAMING_STORES)
  std::size_t i = 0;
  while (i < count && reinterpret_cast<std::uintptr_t>(to + i) % 16 != 0) {
    _mm_stream_si32(to + i, from[i]);
    ++i;
  }
  for (; i + 4 <= count; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  for (; i < count; ++i) _mm_stream_si32(to + i, from[i]);
#else
  std::memcpy(to, from, count * sizeof(std::int32_t));
#endif
}

inline void stream_doubles(double* to, const double* from, std::size_t count) {
#if defined(VASKO_STREAMING_STORES)
  std::size_t i = 0;
  long long word;
  if (count > 0 && reinterpret_cast<std::uintptr_t>(to) % 16 != 0) {
    std::memcpy(&word, from, sizeof(word));
    _mm_stream_si64(reinterpret_cast<long long*>(to), word);
    i = 1;
  }
  for (; i + 2 <= count; i += 2) _mm_stream_pd(to + i, _mm_loadu_pd(from + i));
  if (i < count) {
    std::memcpy(&word, from + i, sizeof(word));
    _mm_stream_si64(reinterpret_cast<long long*>(to + i), word);
  }
#else
  std::memcpy(to, from, count * sizeof(double));
#endif
}

// Copies `bytes` bytes from `from` to `to`, whatever their alignment: the
// stretch of `to` that covers whole 16-byte blocks goes past the cache, the
// few bytes before and after it by ordinary stores.
inline void stream_bytes(void* to, const void* from, std::size_t bytes) {
#if defined(VASKO_STREAMING_STORES)
  unsigned char* target = static_cast<unsigned char*>(to);
  const unsigned char* source = static_cast<const unsigned char*>(from);
  std::size_t head = (16 - reinterpret_cast<std::uintptr_t>(target) % 16) % 16;
  if (head > bytes) head = bytes;
  std::memcpy(target, source, head);
  std::size_t i = head;
  for (; i + 16 <= bytes; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(target + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
  }
  std::memcpy(target + i, source + i, bytes - i);
#else
  std::memcpy(to, from, bytes);
#endif
}

// Orders the streamed stores before every later load and store.
inline void streamed_stores_done() {
#if defined(VASKO_STREAMING_STORES)
  _mm_sfence();
#endif
}

}  // namespace vasko

#endif  // VASKO_IMAGE_STREAMING_STORES_H
