// JSON for the tests: the Debian nlohmann-json library, and a reader that reports errors
// instead of throwing.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mrvtest {

using Json = nlohmann::json;

// Parses a whole document; false (with a message in `error`) on malformed text.
bool ParseJson(const std::string &text, Json &out, std::string &error);
// Reads and parses a file.
bool ReadJsonFile(const std::string &path, Json &out, std::string &error);

}  // namespace mrvtest
