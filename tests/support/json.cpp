#include "tests/support/json.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mrvtest {

namespace {

struct Parser {
  explicit Parser(const std::string &text) : s(text) {}
  const std::string &s;
  size_t i = 0;
  std::string error;

  void Skip() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) i++;
  }
  bool Fail(const std::string &what) {
    if (error.empty()) error = what + " at offset " + std::to_string(i);
    return false;
  }
  bool Literal(const char *word) {
    size_t n = std::char_traits<char>::length(word);
    if (s.compare(i, n, word) != 0) return Fail("bad literal");
    i += n;
    return true;
  }
  bool String(std::string &out) {
    if (s[i] != '"') return Fail("expected string");
    i++;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c == '\\') {
        if (i >= s.size()) return Fail("bad escape");
        char e = s[i++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'u': {
            if (i + 4 > s.size()) return Fail("bad \\u escape");
            unsigned v = static_cast<unsigned>(std::strtoul(s.substr(i, 4).c_str(), nullptr, 16));
            i += 4;
            out += v < 0x80 ? static_cast<char>(v) : '?';
            break;
          }
          default: out += e; break;
        }
      } else {
        out += c;
      }
    }
    if (i >= s.size()) return Fail("unterminated string");
    i++;
    return true;
  }
  bool Value(Json &v, int depth) {
    if (depth > 64) return Fail("nesting too deep");
    Skip();
    if (i >= s.size()) return Fail("unexpected end");
    char c = s[i];
    if (c == '{') {
      v.kind = Json::OBJECT;
      i++;
      Skip();
      if (i < s.size() && s[i] == '}') { i++; return true; }
      for (;;) {
        Skip();
        std::string key;
        if (i >= s.size() || !String(key)) return Fail("expected key");
        Skip();
        if (i >= s.size() || s[i] != ':') return Fail("expected ':'");
        i++;
        if (!Value(v.members[key], depth + 1)) return false;
        Skip();
        if (i < s.size() && s[i] == ',') { i++; continue; }
        if (i < s.size() && s[i] == '}') { i++; return true; }
        return Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.kind = Json::ARRAY;
      i++;
      Skip();
      if (i < s.size() && s[i] == ']') { i++; return true; }
      for (;;) {
        v.items.emplace_back();
        if (!Value(v.items.back(), depth + 1)) return false;
        Skip();
        if (i < s.size() && s[i] == ',') { i++; continue; }
        if (i < s.size() && s[i] == ']') { i++; return true; }
        return Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.kind = Json::STRING;
      return String(v.text);
    }
    if (c == 't') { v.kind = Json::BOOL; v.boolean = true; return Literal("true"); }
    if (c == 'f') { v.kind = Json::BOOL; v.boolean = false; return Literal("false"); }
    if (c == 'n') { v.kind = Json::NUL; return Literal("null"); }
    const char *start = s.c_str() + i;
    char *end = nullptr;
    v.number = std::strtod(start, &end);
    if (end == start) return Fail("bad value");
    v.kind = Json::NUMBER;
    i += static_cast<size_t>(end - start);
    return true;
  }
};

}  // namespace

const Json &Json::operator[](const std::string &key) const {
  static const Json kNull;
  auto it = members.find(key);
  return it == members.end() ? kNull : it->second;
}

bool ParseJson(const std::string &text, Json &out, std::string &error) {
  Parser p(text);
  out = Json();
  if (!p.Value(out, 0)) {
    error = p.error;
    return false;
  }
  p.Skip();
  if (p.i != text.size()) {
    error = "trailing text at offset " + std::to_string(p.i);
    return false;
  }
  return true;
}

bool ReadJsonFile(const std::string &path, Json &out, std::string &error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return ParseJson(ss.str(), out, error);
}

}  // namespace mrvtest
