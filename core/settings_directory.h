// The one rule for the per-user settings directory, shared by the kit's find_directory (the
// settings file) and the host files of the front end and the headless host (the per-game files),
// so that all of them always agree:
// $XDG_CONFIG_HOME/mirvak when XDG_CONFIG_HOME is absolute, else $HOME/.config/mirvak, else the
// home directory from the password database. Empty when none of them gives a home.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The user's home: $HOME, else the password database; empty when neither gives one.
inline std::string MrvHomeDirectory() {
  const char *home = std::getenv("HOME");
  if (!home || !*home) {
    const struct passwd *pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  return home && *home ? home : "";
}

inline std::string MrvSettingsDirectoryRule() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  std::string dir;
  if (xdg && xdg[0] == '/') {
    dir = std::string(xdg) + "/mirvak";
  } else {
    const std::string home = MrvHomeDirectory();
    if (home.empty()) return "";
    dir = home + "/.config/mirvak";
  }
  // "//" and trailing slashes of the variables collapse, so equal rules give equal texts.
  std::string out;
  for (char c : dir)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}
