// The cheat code decoders: the printed codes of three cheat devices turned into an address and
// the byte to force there. Pure functions: they touch no state.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "state/cheats.h"

namespace {

// The "%x" scan over exactly `n` characters: true when a number was found.
bool ScanHex(const char *text, int n, uint32 &value) {
  // Callers pass an n of at most 8, so the digits and the closing zero fit in the 16 bytes.
  char buf[16];
  std::memcpy(buf, text, n);
  buf[n] = 0;
  unsigned v = 0;
  if (std::sscanf(buf, "%x", &v) != 1) return false;
  value = v;
  return true;
}

}  // namespace

// The length test comes first, so that code[4] and the loop read inside the string. For example
// "F470-9156" gives v = 0x12345678, hence byte 0x12 and address 0x5E3149.
const char *MrvGameGenieToRaw(const char *code, uint32 &address, uint8 &byte) {
  static const char kFormat[] = "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.";
  static const char kAlphabet[] = "DF4709156BC8A23E";
  if (std::strlen(code) != 9 || code[4] != '-') return kFormat;
  uint32 v = 0;
  for (int i = 0; i < 9; i++) {
    if (i == 4) continue;
    if (!std::isxdigit(static_cast<unsigned char>(code[i]))) return kFormat;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
    // kAlphabet holds each of the 16 hex digits once, in upper case, so after the checks above
    // strchr finds c, and its position is the nibble.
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
  // Each digit is checked here because "%x" alone would accept leading blanks, a sign or "0x", and
  // would stop quietly at a bad character.
  for (int i = 0; i < 8; i++)
    if (!std::isxdigit(static_cast<unsigned char>(code[i]))) return kError;
  uint32 v;
  if (!ScanHex(code, 8, v)) return kError;
  // The top 24 bits are the address and the low 8 the byte: "7E0DBE63" gives 0x7E0DBE and 0x63.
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
    // The pairs start at characters 5, 7 and 9. The first one without a number ends the list, so
    // num_bytes is 0 to 3 and later elements of bytes stay unset.
    if (!ScanHex(code + 5 + 2 * i, 2, b)) break;
    bytes[i] = static_cast<uint8>(b);
    num_bytes++;
  }
  sram = code[13] == '1';
  return nullptr;
}
