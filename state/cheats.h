// Cheat patches: the list forced into memory every frame, its ".cht" file, the code decoders
// and the cheat search.
#pragma once

#include <cstdio>

#include "core/port.h"

enum { MAX_CHEATS = 75 };

struct CheatEntry {
  uint32 address;     // 24-bit bus address (bank in bits 16-23)
  uint8 value;        // byte forced there
  uint8 prior_value;  // byte found there before the first write
  bool8 enabled;
  bool8 prior_valid;  // prior_value holds a captured byte
  char name[24];
};

struct SCheatData {
  CheatEntry entries[MAX_CHEATS];
  uint32 count;
  uint8 wram_copy[0x20000];
  uint8 sram_copy[0x10000];
  uint8 iram_copy[0x2000];
  uint8 *wram;    // work RAM
  uint8 *io_ram;  // register image
  uint8 *sram;    // battery RAM
  uint32 wram_hits[0x4000];
  uint32 sram_hits[0x2000];
  uint32 iram_hits[0x400];
};

extern SCheatData Cheat;

// Points the list's memory views at the current cartridge's buffers.
void MrvInitCheatData();
// Empties the list and reads ".cht" records into it (at most MAX_CHEATS, whole 28-byte records
// only); FALSE when the file cannot be opened.
bool8 MrvLoadCheatFile(const char *path);
// The reading part of MrvLoadCheatFile, from an open stream (a file, or memory for the fuzz
// target).
void MrvReadCheats(FILE *f);
// Writes the list as ".cht" records; an empty list deletes the file. FALSE when the file
// cannot be written (an older file is then left as it was).
bool8 MrvSaveCheatFile(const char *path);
// Writes every enabled patch (when Settings.apply_cheats is set), capturing prior bytes first.
void MrvApplyCheats();
// MrvApplyCheats for a cartridge that is being loaded: only the patches that land in memory
// (ROM, RAM) are written; those on registers and chips wait for the first frame end.
void MrvApplyCheatsBeforeReset();
// Appends an enabled patch while the list holds fewer than MAX_CHEATS. `enable` is unused; the
// address is kept to its 24 bits.
void MrvAddCheat(bool8 enable, bool8 save_current, uint32 address, uint8 byte);
// Single-entry operations; indexes at or past Cheat.count are ignored.
void MrvDeleteCheat(uint32 index);     // takes an enabled patch back first, then closes the gap
void MrvDeleteCheats();                // takes every patch back and empties the list
void MrvEnableCheat(uint32 index);     // enables and writes a disabled patch
void MrvDisableCheat(uint32 index);    // takes an enabled patch back and disables it
void MrvApplyCheat(uint32 index);      // writes the patch (capturing the prior byte once)
void MrvRemoveCheat(uint32 index);     // writes the captured prior byte back
void MrvRemoveCheats();                // the same for every enabled entry; they stay enabled

// Cheat search over work RAM (128 KB), battery RAM (64 KB) and the 8 KB from register image
// $3000 (SA-1 I-RAM first): one candidate bit per byte, narrowed step by step.
enum MrvCheatComparisonType {
  CHEAT_CMP_LT = 0,
  CHEAT_CMP_GT = 1,
  CHEAT_CMP_LE = 2,
  CHEAT_CMP_GE = 3,
  CHEAT_CMP_EQ = 4,
  CHEAT_CMP_NE = 5
};
enum MrvCheatDataSize {
  CHEAT_SIZE_8BIT = 0,
  CHEAT_SIZE_16BIT = 1,
  CHEAT_SIZE_24BIT = 2,
  CHEAT_SIZE_32BIT = 3  // also any other value
};
// Copies the three areas and marks every byte a candidate.
void MrvStartCheatSearch(SCheatData *cheat);
// Keeps the candidates whose live value compares as cmp with the copied one.
void MrvSearchForChange(SCheatData *cheat, MrvCheatComparisonType cmp, MrvCheatDataSize size,
                        bool8 is_signed, bool8 update);
// Keeps the candidates whose live value compares as cmp with value.
void MrvSearchForValue(SCheatData *cheat, MrvCheatComparisonType cmp, MrvCheatDataSize size,
                       uint32 value, bool8 is_signed, bool8 update);
// Prints every candidate with its live byte to standard output.
void MrvOutputCheatSearchResults(SCheatData *cheat);

// Decoders: null on success, else a constant error text (the outputs are then not to be used).
const char *MrvGameGenieToRaw(const char *code, uint32 &address, uint8 &byte);
const char *MrvProActionReplayToRaw(const char *code, uint32 &address, uint8 &byte);
const char *MrvGoldFingerToRaw(const char *code, uint32 &address, bool8 &sram, uint8 &num_bytes,
                               uint8 bytes[3]);
