// The table of connectivities: how many neighbours a pixel has, and in
// images of how many dimensions. R's choices of `connectivity` are read
// from it; the volume rows are listed for the families that take volumes.
#ifndef VASKO_IMAGE_CONNECTIVITIES_H
#define VASKO_IMAGE_CONNECTIVITIES_H

#include <array>

namespace vasko {

struct Connectivity {
  int neighbours;
  int dimensions;
};

inline constexpr std::array<Connectivity, 5> connectivities = {{
    {4, 2}, {8, 2},            // direct neighbours; with the diagonals
    {6, 3}, {18, 3}, {26, 3},  // faces; faces and edges; faces, edges and corners
}};

}  // namespace vasko

#endif  // VASKO_IMAGE_CONNECTIVITIES_H
