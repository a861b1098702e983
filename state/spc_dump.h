// SPC sound dumps: the sound CPU's registers, its RAM and the DSP registers in the published
// SPC file format. The DSP's key-on handling fires a dump that the front end has asked for.
#pragma once

#include "core/port.h"

// Writes the dump to filename; TRUE on success.
bool8 MrvSPCDump(const char *filename);
