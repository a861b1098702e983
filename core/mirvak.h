// Command-line options for a front end that starts the emulator from a command line: the parser
// that fills the user switches of Settings and adds cheats, the usage text and the reader of a
// cartridge's ".pat" cheat-code list. Run the parser after MrvDefaultSettings and before the
// cartridge is loaded; it loads nothing itself.
#pragma once

#include "core/port.h"

// Walks argv from index 1. Returns the last argument that does not begin with "-" (the
// cartridge file name, a pointer into argv), or null when there is none. Options it does not
// know go to the host's MrvParseArg. A value-taking option without its value runs MrvUsage.
const char *MrvParseArgs(char **argv, int argc);

// Sends the usage text through MrvMessage (3, 6), one call per text, with the host's own lines
// (MrvExtraUsage) in the middle, then ends the process with status 1.
void MrvUsage();

// Reads the cheat-code list beside the cartridge (its name with the extension "pat") and adds
// its codes to the cheat list. A missing file is no error.
void MrvParseCheatsFile(const char *rom_filename);

// Where the option code leaves the process and reaches its host. Defaults: std::exit,
// MrvParseArg and MrvExtraUsage. Tests put their own functions here; when `exit` returns,
// MrvUsage returns and the parser stops at once and returns null.
struct MrvOptionHooks {
  void (*exit)(int status);
  void (*parse_arg)(char **argv, int *index, int argc);
  void (*extra_usage)();
};
extern MrvOptionHooks OptionHooks;
