// What the saved-state readers share: whole-file reading, the block walker of the common
// container ("XYZ:%06d:" headers) and the range checks made after every load.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/port.h"

// The uncompressed bytes of a stream, up to the size of the largest valid file, into *bytes.
// False when the compressed data are damaged (a failed check, a cut or corrupt stream): the
// reason is then set as the refusal.
bool MrvReadWholeStream(gzFile stream, std::vector<uint8> *bytes);

// Why the last reader refused a file in its own format (damaged, not foreign); empty when it
// gave no reason. Each reader clears it when it starts on a file's bytes.
const char *MrvStateRefusal();
void MrvSetStateRefusal(const std::string &reason);
void MrvClearStateRefusal();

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

// Reads block `name` at the cursor; an over-long block's excess is skipped. Absent: another
// block (or the end of the file) is there. Damaged: the header is bad or the file ends before
// the length it states (the reason is set as the refusal). Only on kRead does the cursor move.
enum class FreezeBlockStatus { kAbsent, kRead, kDamaged };
FreezeBlockStatus MrvProbeFreezeBlock(FreezeCursor &c, const char *name, size_t capacity,
                                      FreezeBlockRef *out);
// A block the file must have: true when read; else the refusal says why.
bool MrvReadFreezeBlock(FreezeCursor &c, const char *name, size_t capacity, FreezeBlockRef *out);
// A block the file may have: *present tells which. False when it is there but damaged.
bool MrvReadOptionalFreezeBlock(FreezeCursor &c, const char *name, size_t capacity,
                                FreezeBlockRef *out, bool *present);

// Keeps a loaded CPU.fastrom_cycles to the two speeds the console has (6 or 8); before
// CMemory::FixROMSpeed.
void MrvSanitizeROMSpeed();

// Brings file values that size loops and frames back into the ranges a console produces.
void MrvSanitizeAfterLoad();
// The part of MrvSanitizeAfterLoad for the picture, DMA and CPU records: every field the
// renderer or DMA uses as an address or index is given a value its register can give.
void MrvKeepLoadedStateInRange();
