// K3M thinning: each iteration marks the border of the current foreground
// (phase 0), then five phases delete marked border pixels whose
// neighbourhood code is in a growing list of patterns. A final phase then
// trims what is left to one pixel width. Every decision is one lookup of
// the 8-bit neighbourhood code in a table built when the library loads.
//
// Saeed, K., Tabedzki, M., Rybnik, M. and Adamski, M. (2010). K3M: a
// universal algorithm for image skeletonization and a review of thinning
// techniques. International Journal of Applied Mathematics and Computer
// Science 20(2), 317-335.
#include "binding/routines.h"
#include "image/image_matrix.h"

#include <array>
#include <initializer_list>

namespace {

// Neighbourhood code: one bit per neighbour, the pixel itself left out.
//
//        c-1   c    c+1
//   r-1  128    1    2
//   r     64    .    4
//   r+1   32   16    8
//
// A neighbour sets its bit when it is not 0, so a value other than 0 and 1
// (2, -1, NA) counts as foreground that is never deleted, and the code
// always lies in 0 ... 255: no table is ever read outside its entries.
int k3m_weight(const vasko::CheckedImage& image, int r, int c) {
  int weight = 0;
  if (image.get(r - 1, c) != 0) weight |= 1;
  if (image.get(r - 1, c + 1) != 0) weight |= 2;
  if (image.get(r, c + 1) != 0) weight |= 4;
  if (image.get(r + 1, c + 1) != 0) weight |= 8;
  if (image.get(r + 1, c) != 0) weight |= 16;
  if (image.get(r + 1, c - 1) != 0) weight |= 32;
  if (image.get(r, c - 1) != 0) weight |= 64;
  if (image.get(r - 1, c - 1) != 0) weight |= 128;
  return weight;
}

using K3mTable = std::array<bool, 256>;

K3mTable k3m_table(std::initializer_list<int> weights) {
  K3mTable table{};
  for (int w : weights) table[w] = true;
  return table;
}

// Border pixels: codes whose foreground neighbours form one run of 2 to 7
// round the pixel.
const K3mTable k3m_border_table = k3m_table({
    3,   6,   7,   12,  14,  15,  24,  28,  30,  31,  48,  56,
    60,  62,  63,  96,  112, 120, 124, 126, 127, 129, 131, 135,
    143, 159, 191, 192, 193, 195, 199, 207, 223, 224, 225, 227,
    231, 239, 240, 241, 243, 247, 248, 249, 251, 252, 253, 254});

// Phase k deletes a border pixel whose neighbours form one run of 3 to k + 2;
// each list holds the previous one. Phase 5 leaves out 127 and 223.
// Phase 1 is k3m_phase_tables[0].
const std::array<K3mTable, 5> k3m_phase_tables = {
    k3m_table({7, 14, 28, 56, 112, 131, 193, 224}),
    k3m_table({7, 14, 15, 28, 30, 56, 60, 112, 120, 131, 135, 193, 195, 224,
               225, 240}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  112, 120, 124,
               131, 135, 143, 193, 195, 199, 224, 225, 227, 240, 241, 248}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,  112,
               120, 124, 126, 131, 135, 143, 159, 193, 195, 199, 207,
               224, 225, 227, 231, 240, 241, 243, 248, 249, 252}),
    k3m_table({7,   14,  15,  28,  30,  31,  56,  60,  62,  63,
               112, 120, 124, 126, 131, 135, 143, 159, 191, 193,
               195, 199, 207, 224, 225, 227, 231, 239, 240, 241,
               243, 247, 248, 249, 251, 252, 253, 254})};

// The final phase deletes by the border list itself.
const K3mTable k3m_final_table = k3m_border_table;

}  // namespace

ImageMatrix k3m_cpp(ImageMatrix image, int max_iter) {
  const int nrow = image.nrow();
  const int ncol = image.ncol();
  ImageMatrix result = Rcpp::clone(image);
  ImageMatrix marks = vasko::marker_matrix(nrow, ncol);
  if (max_iter <= 0) return result;

  vasko::CheckedImage working(result);
  vasko::CheckedImage border(marks);

  // Deletions are written at once, so pixels later in the same scan (to the
  // east, and in the rows below) see them in their code.
  int iteration = 0;
  for (;;) {
    border.fill(0);
    for (int r = 1; r <= nrow - 2; ++r) {
      for (int c = 1; c <= ncol - 2; ++c) {
        if (working.get(r, c) == 1 &&
            k3m_border_table[k3m_weight(working, r, c)]) {
          border.set(r, c, 1);
        }
      }
    }
    // The marks stay as phase 0 left them: a pixel exposed by a deletion
    // waits for the next iteration's phase 0.
    bool changed = false;
    for (int phase = 1; phase <= 5; ++phase) {
      const K3mTable& deletable = k3m_phase_tables[phase - 1];
      for (int r = 1; r <= nrow - 2; ++r) {
        for (int c = 1; c <= ncol - 2; ++c) {
          if (border.get(r, c) != 0 && working.get(r, c) == 1 &&
              deletable[k3m_weight(working, r, c)]) {
            working.set(r, c, 0);
            changed = true;
          }
        }
      }
    }
    if (!changed) break;
    if (++iteration == max_iter) break;
  }

  // One-pixel width: its own budget of max_iter passes, marks ignored.
  int pass = 0;
  for (;;) {
    bool changed = false;
    for (int r = 1; r <= nrow - 2; ++r) {
      for (int c = 1; c <= ncol - 2; ++c) {
        if (working.get(r, c) == 1 &&
            k3m_final_table[k3m_weight(working, r, c)]) {
          working.set(r, c, 0);
          changed = true;
        }
      }
    }
    if (!changed) break;
    if (++pass == max_iter) break;
  }
  return result;
}
