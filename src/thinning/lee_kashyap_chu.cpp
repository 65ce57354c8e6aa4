// Lee, Kashyap and Chu (1994), 3-D medial-axis thinning, literally: a
// 26-connected object on a 6-connected background is peeled from its six
// border directions in turn (r-, r+, c+, c-, p+, p-; see
// thinning/engines/lee_kashyap_chu_volume.h for the axes). For each
// direction, every foreground voxel whose neighbour on that side is
// background becomes a candidate when it is not an end point (exactly one
// foreground neighbour), its deletion keeps the Euler characteristic and it
// is simple (its foreground neighbours form one 26-connected piece). The
// candidates, in raster order, are then re-checked one by one for
// simplicity alone and deleted at once when they pass. The loop ends when
// no direction of a round deletes anything.
//
// Departure from the published re-check: a voxel with no foreground
// neighbour left is not deleted, so an object never loses its last voxel.
#include "binding/routines.h"
#include "thinning/engines/lee_kashyap_chu_volume.h"
#include "thinning/thinning_methods.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using vasko::LkcVolume;

// The 3 x 3 x 3 neighbourhood, index 9 (dp + 1) + 3 (dr + 1) + (dc + 1);
// the voxel itself is 13.
int at(int dp, int dr, int dc) { return 9 * (dp + 1) + 3 * (dr + 1) + (dc + 1); }

void neighbourhood(const LkcVolume& v, R_xlen_t o, int n[27]) {
  for (int dp = -1; dp <= 1; ++dp) {
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        n[at(dp, dr, dc)] = v.voxels[o + dp * v.plane + dr * v.row + dc];
      }
    }
  }
}

bool end_point(const int n[27]) {
  int sum = 0;
  for (int k = 0; k < 27; ++k) sum += n[k];
  return sum == 2;
}

// Eight times the Euler characteristic that the closed unit cubes of a
// 2 x 2 x 2 block add at the lattice vertex they share: the vertex, half of
// each of its 6 edges, a quarter of each of its 12 faces and an eighth of
// each cube, counted where a foreground cube covers them. v[a][b][c].
int octant_euler(const int v[2][2][2]) {
  int any = 0, cubes = 0, edges = 0, faces = 0;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      for (int c = 0; c < 2; ++c) {
        any |= v[a][b][c];
        cubes += v[a][b][c];
      }
    }
  }
  for (int k = 0; k < 2; ++k) {
    edges += (v[k][0][0] | v[k][0][1] | v[k][1][0] | v[k][1][1]);
    edges += (v[0][k][0] | v[0][k][1] | v[1][k][0] | v[1][k][1]);
    edges += (v[0][0][k] | v[0][1][k] | v[1][0][k] | v[1][1][k]);
  }
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      faces += v[a][b][0] | v[a][b][1];
      faces += v[a][0][b] | v[a][1][b];
      faces += v[0][a][b] | v[1][a][b];
    }
  }
  return 8 * any - 4 * edges + 2 * faces - cubes;
}

// Deleting the voxel keeps the Euler characteristic when the changes of its
// eight octants (each block that holds the voxel in a corner) add to zero.
bool euler_invariant(const int n[27]) {
  int change = 0;
  for (int sp = -1; sp <= 1; sp += 2) {
    for (int sr = -1; sr <= 1; sr += 2) {
      for (int sc = -1; sc <= 1; sc += 2) {
        int v[2][2][2];
        for (int a = 0; a < 2; ++a) {
          for (int b = 0; b < 2; ++b) {
            for (int c = 0; c < 2; ++c) v[a][b][c] = n[at(a * sp, b * sr, c * sc)];
          }
        }
        const int with = octant_euler(v);
        v[0][0][0] = 0;
        change += with - octant_euler(v);
      }
    }
  }
  return change == 0;
}

// The number of 26-connected pieces of the foreground neighbours (the voxel
// itself left out).
int neighbour_pieces(const int n[27]) {
  int label[27] = {0};
  int pieces = 0;
  int stack[27];
  for (int start = 0; start < 27; ++start) {
    if (start == 13 || n[start] == 0 || label[start] != 0) continue;
    ++pieces;
    int top = 0;
    stack[top++] = start;
    label[start] = pieces;
    while (top > 0) {
      const int k = stack[--top];
      const int kp = k / 9 - 1, kr = (k / 3) % 3 - 1, kc = k % 3 - 1;
      for (int j = 0; j < 27; ++j) {
        if (j == 13 || n[j] == 0 || label[j] != 0) continue;
        const int jp = j / 9 - 1, jr = (j / 3) % 3 - 1, jc = j % 3 - 1;
        if (std::abs(jp - kp) <= 1 && std::abs(jr - kr) <= 1 && std::abs(jc - kc) <= 1) {
          label[j] = pieces;
          stack[top++] = j;
        }
      }
    }
  }
  return pieces;
}

}  // namespace

namespace vasko {

void lee_kashyap_chu_literal_work(LkcVolume& v, int max_iter, bool keep_border) {
  R_xlen_t borders[6];
  const int count = lkc_borders(v, borders);
  const LkcRange range = lkc_range(v, keep_border);
  std::vector<R_xlen_t> candidates;
  int n[27];
  for (int round = 0; round < max_iter; ++round) {
    int unchanged = 0;
    for (int d = 0; d < count; ++d) {
      candidates.clear();
      for (int p = range.p0; p < range.p1; ++p) {
        for (int r = range.r0; r < range.r1; ++r) {
          for (int c = range.c0; c < range.c1; ++c) {
            const R_xlen_t o = v.offset(p, r, c);
            if (v.voxels[o] != 1 || v.voxels[o + borders[d]] != 0) continue;
            neighbourhood(v, o, n);
            if (end_point(n) || !euler_invariant(n) || neighbour_pieces(n) > 1) continue;
            candidates.push_back(o);
          }
        }
      }
      bool changed = false;
      for (R_xlen_t o : candidates) {
        neighbourhood(v, o, n);
        if (neighbour_pieces(n) == 1) {
          v.voxels[o] = 0;
          changed = true;
        }
      }
      if (!changed) ++unchanged;
    }
    if (unchanged == count) break;
  }
}

std::optional<Rcpp::RObject> lee_kashyap_chu_literal(SEXP image, int max_iter, bool keep_border) {
  LkcVolume v = lkc_frame(image_shape(image));
  if (!lkc_load(v, image)) return std::nullopt;
  lee_kashyap_chu_literal_work(v, max_iter, keep_border);
  return lkc_result(v, image);
}

}  // namespace vasko
