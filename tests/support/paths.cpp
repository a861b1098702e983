/*
 * Builds paths from directories fixed at compile time, without checking them.
 */
#include "tests/support/paths.h"

#include <sys/stat.h>

namespace mrvtest {
std::string TestDataPath(const std::string &rel) {
  return std::string(MIRVAK_SOURCE_DIR) + "/../shared/testdata/" + rel;
}
std::string BuiltPath(const std::string &name) {
  return std::string(MIRVAK_BINARY_DIR) + "/bin/" + name;
}
// Whatever stat can reach counts, directories included.
bool FileExists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace mrvtest
