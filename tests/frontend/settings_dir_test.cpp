// The front end's settings file and the per-game files come from one settings directory,
// whatever XDG_CONFIG_HOME and HOME say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/host_files.h"
#include "frontend/mrv_settings.h"

namespace fs = std::filesystem;

// Asks both path functions for their answer under four values of XDG_CONFIG_HOME in one process,
// so a path remembered from the first case would fail the second. HOME points into a scratch
// folder meanwhile.
TEST(SettingsDirectory, SettingsFileAndPerGameFilesAgree) {
  const fs::path root = fs::temp_directory_path() / ("mrv_dir_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  // Copied into strings because a later setenv may invalidate the pointer getenv returned.
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string saved_xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("HOME", (root / "home").c_str(), 1);
  // A named string, so that the pointer the first case keeps stays valid through the loop.
  const std::string xdg = (root / "xdg").string();
  const struct {
    const char *xdg;  // null: unset
    std::string expected;
  } cases[] = {
      {xdg.c_str(), xdg + "/mirvak"},
      {"relative/config", (root / "home" / ".config" / "mirvak").string()},
      {"", (root / "home" / ".config" / "mirvak").string()},
      {nullptr, (root / "home" / ".config" / "mirvak").string()},
  };
  // Only the absolute value is followed: relative/config, empty and unset each give
  // home/.config/mirvak under root.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    if (c.xdg)
      ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(MrvSettingsPath()), c.expected + "/_mrv_settings");
    EXPECT_EQ(MrvUserSettingsDirectory(false), c.expected);
  }
  ::setenv("HOME", saved_home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  fs::remove_all(root);
}
