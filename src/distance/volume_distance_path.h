// Which way a volume's exact distances are found: the usual choice (the
// search where the spacing keeps it exact and SSE2 is there, else the
// lower envelope), or one way named by the tests' doors.
#ifndef VASKO_DISTANCE_VOLUME_DISTANCE_PATH_H
#define VASKO_DISTANCE_VOLUME_DISTANCE_PATH_H

#include <Rcpp.h>

#include <string>

namespace vasko {

enum class VolumeDistancePath { usual, envelope, search };

inline VolumeDistancePath volume_distance_path_named(const std::string& path) {
  if (path != "envelope" && path != "search") {
    Rcpp::stop("The path must be \"envelope\" or \"search\".");
  }
  return path == "envelope" ? VolumeDistancePath::envelope : VolumeDistancePath::search;
}

}  // namespace vasko

#endif  // VASKO_DISTANCE_VOLUME_DISTANCE_PATH_H
