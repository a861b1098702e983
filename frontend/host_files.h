// Host files and directories: the per-game file names, the snapshots directory, saved-state
// streams, path splitting and the graphics packs. No window or device is involved, so the
// desktop front end and the headless host share this module as it is.
#pragma once

#include <string>

#include "core/host.h"

// The user settings directory: $XDG_CONFIG_HOME/mirvak when XDG_CONFIG_HOME is set and not
// empty, else $HOME/.config/mirvak (the password database's home when HOME is unset). Created
// with its parents when create is set. Never ends in "/".
std::string MrvUserSettingsDirectory(bool create);

// Puts every per-game file into dir in place of the snapshots directory; null or "" goes back
// to the snapshots directory. The headless runner uses it for its --dir option.
void MrvSetSnapshotDirectoryOverride(const char *dir);
