/*
 * Turns the library's parse exceptions into a false return with a message.
 */
#include "tests/support/json.h"

#include <fstream>
#include <sstream>

namespace mrvtest {

bool ParseJson(const std::string &text, Json &out, std::string &error) {
  try {
    // A parse error throws before the assignment, so out keeps its old value.
    out = Json::parse(text);
    return true;
  } catch (const Json::exception &e) {
    error = e.what();
    return false;
  }
}

bool ReadJsonFile(const std::string &path, Json &out, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseJson(text.str(), out, error);
}

}  // namespace mrvtest
