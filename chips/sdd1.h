// S-DD1 entry points used by the core.
#pragma once

#include "core/port.h"

// Points the read map of banks $C0 + 16 x bank .. $CF + 16 x bank at 1 MB chunk `value` of
// the image.
void MrvSetSDD1MemoryMap(uint32 bank, uint32 value);

// Register reset and default bank map.
void MrvResetSDD1();

// The ".dat" log of requests missing from the pack.
void MrvSDD1SaveLoggedData();
void MrvSDD1LoadLoggedData();
