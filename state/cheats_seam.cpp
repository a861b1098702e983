// The cheat list as the machine core uses it: the entry points of loading, resetting and the
// per-frame application, plus the three code decoders. The cheat file reader comes later;
// until then no file is read and the list starts empty.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/bus_access.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "state/cheats.h"

SCheatData Cheat;

void MrvInitCheatData() {
  Cheat.wram = Memory.work_ram;
  Cheat.sram = SRAM;
  Cheat.io_ram = Memory.register_image;
}

bool8 MrvLoadCheatFile(const char *) {
  Cheat.count = 0;
  return FALSE;
}

namespace {

// Patches go through the read map, so a patch on ROM changes the image itself.
void PatchWrite(uint32 address, uint8 byte) {
  MapEntry entry = Memory.read_map[(address >> MEMMAP_SHIFT) & 0xFFF];
  if (MrvIsMapCode(entry))
    MrvSetByte(byte, address);
  else
    *MrvMapByte(entry, address) = byte;
}

// The "%x" scan over exactly `n` characters: true when a number was found.
bool ScanHex(const char *text, int n, uint32 &value) {
  char buf[16];
  std::memcpy(buf, text, n);
  buf[n] = 0;
  unsigned v = 0;
  if (std::sscanf(buf, "%x", &v) != 1) return false;
  value = v;
  return true;
}

}  // namespace

void MrvApplyCheats() {
  if (!Settings.apply_cheats) return;
  for (uint32 i = 0; i < Cheat.count && i < MAX_CHEATS; i++) {
    CheatEntry &e = Cheat.entries[i];
    if (!e.enabled) continue;
    if (!e.prior_valid) e.prior_value = MrvGetByte(e.address);
    PatchWrite(e.address, e.value);
    e.prior_valid = TRUE;
  }
}

void MrvAddCheat(bool8, bool8 save_current, uint32 address, uint8 byte) {
  if (Cheat.count >= MAX_CHEATS) return;
  CheatEntry &e = Cheat.entries[Cheat.count];
  e = CheatEntry{};
  e.address = address;
  e.value = byte;
  e.enabled = TRUE;
  if (save_current) {
    e.prior_value = MrvGetByte(address);
    e.prior_valid = TRUE;
  }
  Cheat.count++;
}

const char *MrvGameGenieToRaw(const char *code, uint32 &address, uint8 &byte) {
  static const char kFormat[] = "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.";
  static const char kAlphabet[] = "DF4709156BC8A23E";
  if (std::strlen(code) != 9 || code[4] != '-') return kFormat;
  uint32 v = 0;
  for (int i = 0; i < 9; i++) {
    if (i == 4) continue;
    if (!std::isxdigit(static_cast<unsigned char>(code[i]))) return kFormat;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
    v = (v << 4) | static_cast<uint32>(std::strchr(kAlphabet, c) - kAlphabet);
  }
  byte = static_cast<uint8>(v >> 24);
  address = (((v >> 10) & 0xF) << 20) | (((v >> 2) & 0xF) << 16) | (((v >> 20) & 0xF) << 12) |
            ((v & 0x3) << 10) | (((v >> 14) & 0x3) << 8) | (((v >> 16) & 0xF) << 4) |
            ((v >> 6) & 0xF);
  return nullptr;
}

const char *MrvProActionReplayToRaw(const char *code, uint32 &address, uint8 &byte) {
  static const char kError[] = "Invalid Pro Action Replay code - should be 8 hex digits in length.";
  if (std::strlen(code) != 8) return kError;
  for (int i = 0; i < 8; i++)
    if (!std::isxdigit(static_cast<unsigned char>(code[i]))) return kError;
  uint32 v;
  if (!ScanHex(code, 8, v)) return kError;
  address = v >> 8;
  byte = static_cast<uint8>(v);
  return nullptr;
}

const char *MrvGoldFingerToRaw(const char *code, uint32 &address, bool8 &sram, uint8 &num_bytes,
                               uint8 bytes[3]) {
  if (std::strlen(code) != 14) return "Invalid Gold Finger code should be 14 hex digits in length.";
  if (!ScanHex(code, 5, address)) return "Invalid Gold Finger code.";
  num_bytes = 0;
  for (int i = 0; i < 3; i++) {
    uint32 b;
    if (!ScanHex(code + 5 + 2 * i, 2, b)) break;
    bytes[i] = static_cast<uint8>(b);
    num_bytes++;
  }
  sram = code[13] == '1';
  return nullptr;
}
