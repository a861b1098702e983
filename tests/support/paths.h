// Where tests find the project's own files and the shared test data.
#pragma once
#include <string>

namespace mrvtest {
// <source>/../shared/testdata/<rel>; empty when the shared folder is absent.
std::string TestDataPath(const std::string &rel);
// <build>/bin/<name>, e.g. BuiltCart("demo.sfc").
std::string BuiltPath(const std::string &name);
bool FileExists(const std::string &path);
}  // namespace mrvtest

// Skips the current test when a shared test-data path is missing.
#define MRV_REQUIRE_TESTDATA(path)                                        \
  do {                                                                    \
    if (!mrvtest::FileExists(path)) GTEST_SKIP() << "missing test data: " << (path); \
  } while (0)
