/* What one core of this machine needs, without any distance work, to read
 * a 2048 x 2048 int32 image and write a 2048 x 2048 double result: the
 * floor under distance_transform()'s city-block and chessboard passes.
 *
 *   cc -O2 bench/memory_floor.c -o memory_floor && taskset -c 3 ./memory_floor
 *
 * Prints, for each of several rounds, in ms:
 * - read: the image read once, 16 bytes at a time;
 * - write: the result written once with stores that bypass the cache;
 * - read+write: both in one loop, each int converted to a double;
 * - fresh: the first write to each 4 KB page of a new 32 MB mapping advised
 *   to use huge pages, what a new R double matrix of that size costs before
 *   any work. */
#include <emmintrin.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(void) {
  const size_t n = (size_t)2048 * 2048;
  int32_t* image;
  double* result;
  if (posix_memalign((void**)&image, 64, n * sizeof *image) != 0 ||
      posix_memalign((void**)&result, 64, n * sizeof *result) != 0) {
    return 1;
  }
  memset(image, 1, n * sizeof *image);
  memset(result, 0, n * sizeof *result);
  for (int round = 0; round < 7; ++round) {
    const double t0 = now_ms();
    __m128i any = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += 4) any = _mm_or_si128(any, _mm_load_si128((const __m128i*)(image + i)));
    const double t1 = now_ms();
    const __m128d zero = _mm_setzero_pd();
    for (size_t i = 0; i < n; i += 2) _mm_stream_pd(result + i, zero);
    _mm_sfence();
    const double t2 = now_ms();
    for (size_t i = 0; i < n; i += 4) {
      const __m128i v = _mm_load_si128((const __m128i*)(image + i));
      _mm_stream_pd(result + i, _mm_cvtepi32_pd(v));
      _mm_stream_pd(result + i + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE)));
    }
    _mm_sfence();
    const double t3 = now_ms();
    double* fresh = mmap(NULL, n * sizeof *fresh, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return 1;
    madvise(fresh, n * sizeof *fresh, MADV_HUGEPAGE);
    const double t4 = now_ms();
    for (size_t i = 0; i < n; i += 512) fresh[i] = 1.0;
    const double t5 = now_ms();
    munmap(fresh, n * sizeof *fresh);
    printf("read %.2f  write %.2f  read+write %.2f  fresh %.2f  (%d)\n", t1 - t0, t2 - t1,
           t3 - t2, t5 - t4, _mm_cvtsi128_si32(any) & 1);
  }
  free(image);
  free(result);
  return 0;
}
