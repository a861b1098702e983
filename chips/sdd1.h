// S-DD1 entry points used by the core.
#pragma once

#include "core/port.h"

// Points the read map of banks $C0 + 16 x bank .. $CF + 16 x bank at 1 MB chunk `value` of
// the image.
void MrvSetSDD1MemoryMap(uint32 bank, uint32 value);

// Register reset and default bank map.
void MrvResetSDD1();

// Re-maps the four bank groups from register image $4804-$4807 after a state load.
void MrvSDD1PostLoadState();

// The ".dat" log of requests missing from the pack.
void MrvSDD1SaveLoggedData();
void MrvSDD1LoadLoggedData();

// qsort order of two 8-byte log records: by bank << 16 | address, ascending.
int MrvCompareSDD1LoggedDataEntries(const void *a, const void *b);
