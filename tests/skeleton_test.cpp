#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "core/port.h"
#include "tests/support/rom_builder.h"

TEST(Platform, TypeSizes) {
  EXPECT_EQ(sizeof(bool8), 1u);
  EXPECT_EQ(sizeof(int32), 4u);
  EXPECT_EQ(sizeof(void *), 8u);
}

// A test's scratch folder goes with its owner, contents and all; an owner moved into another
// hands its folder on (and the other's own goes at once). Folders sit under TMPDIR, which ctest
// points into the build folder.
TEST(TestFolders, GoWithTheirOwner) {
  namespace fs = std::filesystem;
  std::string path, replaced;
  {
    mrvtest::TempDir outer;
    replaced = outer.path();
    {
      mrvtest::TempDir dir;
      path = dir.path();
      fs::create_directories(path + "/sub/deeper");
      mrvtest::WriteFile(path + "/sub/deeper/f", {1, 2, 3});
      outer = std::move(dir);
    }
    EXPECT_FALSE(fs::exists(replaced));
    EXPECT_TRUE(fs::exists(path + "/sub/deeper/f"));
  }
  EXPECT_FALSE(fs::exists(path));
  const char *tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) {
    EXPECT_EQ(path.rfind(std::string(tmp) + "/", 0), 0u) << path;
  }
}
