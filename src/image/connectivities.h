// The table of connectivities: how many neighbours a pixel has, and in
// images of how many dimensions. R's choices of `connectivity` are read
// from it; the volume rows are listed for the families that take volumes.
#ifndef VASKO_IMAGE_CONNECTIVITIES_H
#define VASKO_IMAGE_CONNECTIVITIES_H

#include <Rcpp.h>

#include <array>
#include <string>

namespace vasko {

struct Connectivity {
  int neighbours;
  int dimensions;
};

inline constexpr std::array<Connectivity, 5> connectivities = {{
    {4, 2}, {8, 2},            // direct neighbours; with the diagonals
    {6, 3}, {18, 3}, {26, 3},  // faces; faces and edges; faces, edges and corners
}};

// The connectivity argument of a registered routine for images of
// `dimensions` dimensions: one of the table's rows for them, or an error
// that lists them ("Connectivity must be 4 or 8.").
inline void check_connectivity(int neighbours, int dimensions) {
  std::string choices;
  int listed = 0;
  int last = 0;
  for (const auto& row : connectivities) {
    if (row.dimensions != dimensions) continue;
    if (row.neighbours == neighbours) return;
    if (listed > 0) choices += (listed > 1 ? ", " : "") + std::to_string(last);
    last = row.neighbours;
    ++listed;
  }
  Rcpp::stop("Connectivity must be " + choices + (listed > 1 ? " or " : "") +
             std::to_string(last) + ".");
}

}  // namespace vasko

#endif  // VASKO_IMAGE_CONNECTIVITIES_H
