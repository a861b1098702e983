// Saved states ("freeze files"): the whole machine written as named blocks into a gzip stream
// and read back. Every block's bytes are fixed: table-driven blocks pack their fields big-endian
// at the widths of the field tables, padded with zeros to the block length; memory blocks are
// copied as they are.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <vector>

#include "core/port.h"

// How a field travels (FreezeData.type).
enum {
  FREEZE_SCALAR = 0,    // one integer of `size` bytes, most significant byte first
  FREEZE_BYTES = 1,     // `size` bytes as they are
  FREEZE_U16_LIST = 2,  // `size` 16-bit elements, each most significant byte first
  FREEZE_U32_LIST = 3   // `size` 32-bit elements, each most significant byte first
};

// One field of a table: where it lies in its record, its width (scalar) or element count
// (lists), and its storage code.
struct FreezeData {
  int32 offset;
  int32 size;
  int32 type;
};

// Stored byte count of one field.
constexpr int32 FreezeSize(int32 size, int32 type) {
  return type == FREEZE_U16_LIST ? size * 2 : type == FREEZE_U32_LIST ? size * 4 : size;
}

// A field table with its fixed block length.
struct FreezeTable {
  const FreezeData *fields;
  int32 count;
  int32 block_length;
};

// The field tables over CPU, Registers, PPU, DMA, APU, APURegisters, SoundData, SA1,
// SA1Registers, s7r and rtc_f9.
extern const FreezeTable SnapCPU;
extern const FreezeTable SnapRegisters;
extern const FreezeTable SnapPPU;
extern const FreezeTable SnapDMA;
extern const FreezeTable SnapAPU;
extern const FreezeTable SnapAPURegisters;
extern const FreezeTable SnapSoundData;
extern const FreezeTable SnapSA1;
extern const FreezeTable SnapSA1Registers;
extern const FreezeTable SnapSPC7110;
extern const FreezeTable SnapS7RTC;

// Packs a table's fields from record into out (block_length bytes, zero padded).
void MrvPackFreezeTable(const FreezeTable &table, const void *record, uint8 *out);
// Unpacks the first `length` stored bytes of a block into record; fields beyond them read as 0.
void MrvUnpackFreezeTable(const FreezeTable &table, const uint8 *data, size_t length,
                          void *record);

// Save entry point of the front end's state slots; the result of MrvFreezeGame.
bool8 Snapshot(const char *name);
// Writes the current machine into the saved-state file `name` (named as MrvOpenSnapshotFile
// names it), replacing the old one only when the whole state reached the disk. FALSE when that
// fails, with the reason in MrvFreezeError.
bool8 MrvFreezeGame(const char *name);
// Why the last MrvFreezeGame failed ("" after one that worked).
const char *MrvFreezeError();
// Writes one whole freeze file into an open stream; FALSE when a write fails.
bool8 Freeze(gzFile stream);
// The uncompressed bytes of a freeze file of the current machine (the same steps as Freeze).
std::vector<uint8> MrvFreezeToMemory();

// Load entry point of the front end's state slots; the result of MrvUnfreezeGame.
bool8 MrvLoadSnapshot(const char *name);
// Tries the older "#!kelpar" format, PELTO states, then the current format; TRUE when one
// loaded. Reports a damaged or foreign file with MrvMessage.
bool8 MrvUnfreezeGame(const char *name);
// Reads a current-format file from an open stream: 1 loaded, -1 not in the format (or a block
// missing or short), -2 a newer version. On -1 and -2 nothing of the machine has changed.
int Unfreeze(gzFile stream);
// The same over the uncompressed bytes of a file.
int MrvUnfreezeFromMemory(const uint8 *data, size_t length);

// Rebuilds the 65c816 run state (bank shifts, PC pointer, flags, opcode table, next scan-line
// event) from Registers and CPU after a load.
void MrvRestartCPUAfterLoad();

// Older formats, tried first on every load: TRUE when the file was in that format and loaded.
// They report nothing themselves.
bool8 MrvLoadOrigSnapshot(const char *name);
bool8 MrvUnfreezePELTO(const char *name);
// The "#!kelpar" reader over an open stream / over uncompressed bytes: 1 loaded, -1 not that
// format (or a block missing or short), -2 a version above 4. Nothing changes unless 1.
int ReadOrigSnapshot(gzFile stream);
int MrvReadOrigSnapshotFromMemory(const uint8 *data, size_t length);
// The PELTO reader over a whole file's bytes: 1 loaded, -1 not that format or cut short (then
// nothing changes).
int MrvUnfreezePELTOFromMemory(const uint8 *data, size_t length);
