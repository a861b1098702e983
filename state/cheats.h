// Cheat patches: the list forced into memory every frame, and the code decoders.
#pragma once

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
// Empties the list and reads ".cht" records into it; FALSE when the file cannot be opened.
bool8 MrvLoadCheatFile(const char *path);
// Writes every enabled patch (when Settings.apply_cheats is set), capturing prior bytes first.
void MrvApplyCheats();
// Appends an enabled patch while the list holds fewer than MAX_CHEATS. `enable` is unused.
void MrvAddCheat(bool8 enable, bool8 save_current, uint32 address, uint8 byte);

// Decoders: null on success, else a constant error text (the outputs are then not to be used).
const char *MrvGameGenieToRaw(const char *code, uint32 &address, uint8 &byte);
const char *MrvProActionReplayToRaw(const char *code, uint32 &address, uint8 &byte);
const char *MrvGoldFingerToRaw(const char *code, uint32 &address, bool8 &sram, uint8 &num_bytes,
                               uint8 bytes[3]);
