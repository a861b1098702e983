/*
 * Keeps the settings record on disk as a flattened BMessage. GetSettings overlays the stored
 * values on a zeroed record, while SetSettings merges the record into the message already in the
 * file and writes the whole back. Both find the file through MrvSettingsPath and take their field
 * names from kFlags and KeyName, so what one stores the other finds. Both clear g_problem on
 * entry, and Report fills it again when something goes wrong.
 */
#include "frontend/mrv_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/settings_directory.h"
#include "kit/Message.h"
#include "kit/Storage.h"

mrv_settings settings;

namespace {

const char kFileName[] = "_mrv_settings";
constexpr size_t kMaxFile = 1 << 20;  // a whole record takes under 2 KB
const char *const kKeyNames[MRV_KEYS_PER_PAD] = {"k_up",    "k_down", "k_left", "k_right",
                                                 "k_a",     "k_b",    "k_x",    "k_y",
                                                 "k_l",     "k_r",    "k_start", "k_select"};

struct FlagField {
  const char *key;
  int8_t mrv_settings::*field;
};
// Load and save both walk this table, so a row here is enough to persist another int8_t member.
// The string is the name in the file: changing it orphans values already stored.
const FlagField kFlags[] = {
    {"mrv_mode", &mrv_settings::mode},         {"mrv_mute", &mrv_settings::mute},
    {"mrv_snooze", &mrv_settings::snooze},     {"mrv_inactive", &mrv_settings::inactive},
    {"mrv_allow", &mrv_settings::allow},       {"mrv_menuactive", &mrv_settings::menuactive},
    {"mrv_vsync", &mrv_settings::vsync},       {"mrv_extended", &mrv_settings::extended},
    {"mrv_drawmode", &mrv_settings::drawmode},
};

// These own the text behind the pointers that MrvSettingsPath and MrvSettingsProblem return, so
// such a pointer holds only until the string next changes. Copy the text to keep it.
std::string g_path;
std::string g_problem;

// Pads count from 0 here: pad 1, button 4 gives "k_a1", a key of the second controller.
std::string KeyName(int pad, int button) { return kKeyNames[button] + std::to_string(pad); }

// Records and reports on standard error what went wrong with the settings file.
void Report(const std::string &text) {
  g_problem = text;
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

const char *MrvSettingsProblem() { return g_problem.c_str(); }

const char *MrvSettingsPath() {
  BPath dir;
  // No fallback: a folder that cannot be made leaves the settings unsaved, never elsewhere.
  if (find_directory(B_USER_SETTINGS_DIRECTORY, &dir, true) != B_OK || !dir.Path()) {
    g_path.clear();
    return g_path.c_str();
  }
  dir.Append(kFileName);
  g_path = dir.Path() ? dir.Path() : "";
  return g_path.c_str();
}

void SetDefault(mrv_settings *s) {
  // Clearing the whole record leaves the third to fifth controllers with key code 0 throughout,
  // since only two rows are filled below.
  std::memset(s, 0, sizeof *s);
  s->snooze = 1;
  s->inactive = 1;
  static const int32_t pad1[MRV_KEYS_PER_PAD] = {87, 98, 97, 99, 76, 77, 78, 79, 80, 92, 71, 94};
  // No key moves two buttons: the second controller's cross is Y, H, G, J (B is the first's L)
  // and its A is K.
  static const int32_t pad2[MRV_KEYS_PER_PAD] = {44, 65, 64, 66, 67, 81, 68, 49, 50, 51, 82, 85};
  std::memcpy(s->keys[0], pad1, sizeof pad1);
  std::memcpy(s->keys[1], pad2, sizeof pad2);
}

void GetSettings(mrv_settings *s) {
  g_problem.clear();
  std::vector<uint8_t> bytes;
  BMessage msg;
  const std::string path = MrvSettingsPath();
  int error = 0;
  if (path.empty() || !MrvReadWholeFile(path.c_str(), &bytes, kMaxFile, &error)) {
    // A missing file is the normal first run, so it gives the defaults without a report.
    if (!path.empty() && error != ENOENT)
      Report("Settings file '" + path + "' cannot be read (" + MrvFileErrorText(error) +
             "): the defaults are used");
    SetDefault(s);
    return;
  }
  if (msg.Unflatten(bytes.data(), bytes.size()) != B_OK) {
    Report("Settings file '" + path + "' is damaged: the defaults are used");
    SetDefault(s);
    return;
  }
  // Starts from zeros, not from SetDefault, so a name the file lacks reads as 0.
  std::memset(s, 0, sizeof *s);
  for (const FlagField &f : kFlags) {
    int8_t v;
    if (msg.FindInt8(f.key, &v) == B_OK) s->*f.field = v;
  }
  // Out-of-range modes would select nothing: they read as their defaults.
  if (s->mode < 0 || s->mode > 6) s->mode = 0;
  if (s->drawmode < 0 || s->drawmode > 2) s->drawmode = 0;
  for (int p = 0; p < MRV_PADS; p++)
    for (int b = 0; b < MRV_KEYS_PER_PAD; b++) {
      int32_t v;
      if (msg.FindInt32(KeyName(p, b).c_str(), &v) == B_OK) s->keys[p][b] = v;
    }
}

bool SetSettings(const mrv_settings *s) {
  g_problem.clear();
  std::string path = MrvSettingsPath();
  if (path.empty()) {
    // The path is empty in both cases; the directory rule tells a missing home folder (empty text)
    // from a folder that cannot be made.
    const std::string dir = MrvSettingsDirectoryRule();
    Report(dir.empty() ? std::string("Settings not saved: there is no home folder to keep them in")
                       : "Settings not saved: the settings folder '" + dir + "' cannot be made");
    return false;
  }
  std::vector<uint8_t> bytes;
  BMessage msg;
  // Fields we do not know stay in the file.
  if (!MrvReadWholeFile(path.c_str(), &bytes, kMaxFile) || msg.Unflatten(bytes.data(), bytes.size()) != B_OK)
    msg = BMessage();
  for (const FlagField &f : kFlags)
    if (msg.ReplaceInt8(f.key, s->*f.field) != B_OK) {
      msg.RemoveName(f.key);
      msg.AddInt8(f.key, s->*f.field);
    }
  for (int p = 0; p < MRV_PADS; p++)
    for (int b = 0; b < MRV_KEYS_PER_PAD; b++) {
      std::string k = KeyName(p, b);
      if (msg.ReplaceInt32(k.c_str(), s->keys[p][b]) != B_OK) {
        msg.RemoveName(k.c_str());
        msg.AddInt32(k.c_str(), s->keys[p][b]);
      }
    }
  // A failed write keeps the old settings.
  const std::vector<uint8_t> out = msg.Flatten();
  std::string reason;
  if (!MrvWriteFileSafely(path.c_str(), out.data(), out.size(), &reason)) {
    Report("Settings not saved to '" + path + "': " + reason);
    return false;
  }
  return true;
}
