// Host files and directories: the per-game file names, the snapshots directory, saved-state
// streams, path splitting and the graphics packs. No window or device is involved, so the
// desktop front end and the headless host share this module as it is.
#pragma once

#include <string>

#include "core/host.h"

// The user settings directory, by the same rule as the settings file's (core/settings_directory.h):
// $XDG_CONFIG_HOME/mirvak when XDG_CONFIG_HOME is absolute, else $HOME/.config/mirvak, else the
// password database's home; ./.config/mirvak when there is no home at all. Created with its
// parents when create is set. Never ends in "/".
std::string MrvUserSettingsDirectory(bool create);

// Puts every per-game file into dir in place of the snapshots directory; null or "" goes back
// to the snapshots directory. The headless runner uses it for its --dir option.
void MrvSetSnapshotDirectoryOverride(const char *dir);
