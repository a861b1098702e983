// A small JSON reader for test data: objects, arrays, numbers, strings, true/false/null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mrvtest {

struct Json {
  enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;                 // ARRAY
  std::map<std::string, Json> members;     // OBJECT

  const Json &operator[](const std::string &key) const;  // NUL when absent
  const Json &operator[](size_t i) const { return items[i]; }
  size_t size() const { return kind == ARRAY ? items.size() : members.size(); }
  bool has(const std::string &key) const { return members.count(key) != 0; }
  long long integer() const { return static_cast<long long>(number); }
};

// Parses a whole document; false (with a message in `error`) on malformed text.
bool ParseJson(const std::string &text, Json &out, std::string &error);
// Reads and parses a file.
bool ReadJsonFile(const std::string &path, Json &out, std::string &error);

}  // namespace mrvtest
