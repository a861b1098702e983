// What the saved-state readers share: whole-file reading, the block walker of the common
// container ("XYZ:%06d:" headers) and the range checks made after every load.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <vector>

#include "core/port.h"

// The uncompressed bytes of a stream, up to the size of the largest valid file.
std::vector<uint8> MrvReadWholeStream(gzFile stream);

// One block of a file: its data and the bytes of it that are used (min(stored, capacity)).
struct FreezeBlockRef {
  const uint8 *data = nullptr;
  size_t used = 0;
};

struct FreezeCursor {
  const uint8 *data;
  size_t length;
  size_t pos;
};

// Reads block `name` at the cursor; an over-long block's excess is skipped. On failure the
// cursor stays where the header began.
bool MrvReadFreezeBlock(FreezeCursor &c, const char *name, size_t capacity, FreezeBlockRef *out);

// Keeps a loaded CPU.fastrom_cycles to the two speeds the console has (6 or 8); before
// CMemory::FixROMSpeed.
void MrvSanitizeROMSpeed();

// Brings file values that size loops and frames back into the ranges a console produces.
void MrvSanitizeAfterLoad();
