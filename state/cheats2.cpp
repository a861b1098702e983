// The cheat list: patches forced into memory once per frame, the ".cht" file that keeps them
// between runs, and the cheat search that finds the bytes worth patching.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/bus_access.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "state/cheats.h"

// Zero at program start: the search relies on every candidate bit being clear until a start.
SCheatData Cheat;

namespace {

// Patches go through the read map, so a patch on ROM changes the image itself.
void PatchWrite(uint32 address, uint8 byte) {
  // The mask keeps the index within the map's 4096 entries. An entry that is a map code is no
  // pointer to memory, so that write has to go through MrvSetByte.
  MapEntry entry = Memory.read_map[(address >> MEMMAP_SHIFT) & 0xFFF];
  if (MrvIsMapCode(entry))
    MrvSetByte(byte, address);
  else
    *MrvMapByte(entry, address) = byte;
}

// Reads the old byte only while none is held. On later frames the address already contains the
// patch, and reading it again would lose the original. Callers set prior_valid themselves after
// the write.
void Capture(CheatEntry &e) {
  if (!e.prior_valid) e.prior_value = MrvGetByte(e.address);
}

// ".cht" record layout.
enum {
  // One flag byte, the value, three address bytes, the prior byte, two marker bytes and 20 name
  // bytes add up to 28.
  kRecordSize = 28,
  kFlagDisabled = 0x04,
  kFlagPriorValid = 0x08,
  kNameBytes = 20,
};

}  // namespace

// The search skips an area whose pointer is null, so this has to run before a search can cover
// anything.
void MrvInitCheatData() {
  Cheat.wram = Memory.work_ram;
  Cheat.sram = SRAM;
  Cheat.io_ram = Memory.register_image;
}

// The patch is only listed here; memory changes at the next MrvApplyCheats or MrvApplyCheat. A
// full list ignores the call without a report.
void MrvAddCheat(bool8, bool8 save_current, uint32 address, uint8 byte) {
  if (Cheat.count >= MAX_CHEATS) return;
  CheatEntry &e = Cheat.entries[Cheat.count];
  // The slot may still hold an entry deleted earlier, whose name and prior byte must not carry
  // over.
  e = CheatEntry{};
  // Decoded codes can carry bits above the bus (a signed Gold Finger address): the patch write
  // indexes the 4096-entry map with the address.
  e.address = address & 0xFFFFFF;
  e.value = byte;
  e.enabled = TRUE;
  if (save_current) {
    e.prior_value = MrvGetByte(e.address);
    e.prior_valid = TRUE;
  }
  Cheat.count++;
}

// Neither the enabled flag nor Settings.apply_cheats is consulted here; the caller decides.
void MrvApplyCheat(uint32 index) {
  if (index >= Cheat.count) return;
  CheatEntry &e = Cheat.entries[index];
  Capture(e);
  PatchWrite(e.address, e.value);
  e.prior_valid = TRUE;
}

// prior_valid stays set, so applying the patch again reuses the same captured byte. Without a
// captured byte nothing is written.
void MrvRemoveCheat(uint32 index) {
  if (index >= Cheat.count) return;
  const CheatEntry &e = Cheat.entries[index];
  if (e.prior_valid) PatchWrite(e.address, e.prior_value);
}

void MrvEnableCheat(uint32 index) {
  if (index >= Cheat.count || Cheat.entries[index].enabled) return;
  Cheat.entries[index].enabled = TRUE;
  MrvApplyCheat(index);
}

void MrvDisableCheat(uint32 index) {
  if (index >= Cheat.count || !Cheat.entries[index].enabled) return;
  MrvRemoveCheat(index);
  Cheat.entries[index].enabled = FALSE;
}

void MrvDeleteCheat(uint32 index) {
  if (index >= Cheat.count) return;
  // A disabled patch is not in force, so writing its prior byte now could overwrite a value the
  // program has stored since.
  if (Cheat.entries[index].enabled) MrvRemoveCheat(index);
  // Entries move down one place and keep their order, so indexes above the deleted one shift:
  // after deleting 2, the old 3 is 2.
  for (uint32 i = index + 1; i < Cheat.count; i++) Cheat.entries[i - 1] = Cheat.entries[i];
  Cheat.count--;
}

void MrvRemoveCheats() {
  for (uint32 i = 0; i < Cheat.count; i++) {
    const CheatEntry &e = Cheat.entries[i];
    if (e.enabled && e.prior_valid) PatchWrite(e.address, e.prior_value);
  }
}

void MrvDeleteCheats() {
  // The patches must come out before count is cleared, because MrvRemoveCheats walks the list by
  // count.
  MrvRemoveCheats();
  Cheat.count = 0;
}

// Entries are written in list order, so of two enabled patches on one address the later one wins.
void MrvApplyCheats() {
  if (!Settings.apply_cheats) return;
  for (uint32 i = 0; i < Cheat.count && i < MAX_CHEATS; i++) {
    CheatEntry &e = Cheat.entries[i];
    if (!e.enabled) continue;
    Capture(e);
    PatchWrite(e.address, e.value);
    e.prior_valid = TRUE;
  }
}

// A patch skipped here keeps its prior_valid as it was, so MrvApplyCheats can still capture the
// old byte when it first writes it.
void MrvApplyCheatsBeforeReset() {
  if (!Settings.apply_cheats) return;
  for (uint32 i = 0; i < Cheat.count && i < MAX_CHEATS; i++) {
    CheatEntry &e = Cheat.entries[i];
    // A register write (a DMA start above all) would run the machine before its reset has set
    // it up; such patches are first written at the end of the first frame.
    if (!e.enabled || MrvIsMapCode(Memory.read_map[(e.address >> MEMMAP_SHIFT) & 0xFFF])) continue;
    Capture(e);
    PatchWrite(e.address, e.value);
    e.prior_valid = TRUE;
  }
}

bool8 MrvLoadCheatFile(const char *path) {
  // Cleared before the path is looked at, so a failed load leaves an empty list and not the
  // previous one.
  Cheat.count = 0;
  if (!path) return FALSE;
  FILE *f = MrvOpenFileForReading(path);
  if (!f) return FALSE;
  MrvReadCheats(f);
  std::fclose(f);
  return TRUE;
}

void MrvReadCheats(FILE *f) {
  Cheat.count = 0;
  uint8 r[kRecordSize];
  // A short read ends the loop, which drops a cut record at the end of the file; records past
  // MAX_CHEATS stay unread.
  while (Cheat.count < MAX_CHEATS && std::fread(r, 1, kRecordSize, f) == kRecordSize) {
    CheatEntry &e = Cheat.entries[Cheat.count];
    e = CheatEntry{};
    e.enabled = (r[0] & kFlagDisabled) ? FALSE : TRUE;
    e.prior_valid = (r[0] & kFlagPriorValid) ? TRUE : FALSE;
    e.value = r[1];
    // The address is stored low byte first: BE 0D 7E becomes 0x7E0DBE. Three bytes cannot exceed
    // the 24-bit bus.
    e.address = static_cast<uint32>(r[2]) | (static_cast<uint32>(r[3]) << 8) |
                (static_cast<uint32>(r[4]) << 16);
    e.prior_value = r[5];
    std::memcpy(e.name, r + 8, kNameBytes);
    // A stored name may fill all 20 bytes without a zero. name has 24, so the terminator fits.
    e.name[kNameBytes] = 0;
    Cheat.count++;
  }
}

bool8 MrvSaveCheatFile(const char *path) {
  if (!path) return FALSE;
  if (Cheat.count == 0) {
    // The result is not checked: a file that never existed is as good as a deleted one.
    std::remove(path);
    return TRUE;
  }
  std::vector<uint8> bytes;
  bytes.reserve(size_t(Cheat.count) * kRecordSize);
  for (uint32 i = 0; i < Cheat.count && i < MAX_CHEATS; i++) {
    const CheatEntry &e = Cheat.entries[i];
    uint8 r[kRecordSize] = {};
    // The file stores the enabled state inverted: an enabled patch with a captured byte gives
    // 0x08, a disabled one without gives 0x04.
    r[0] = static_cast<uint8>((e.enabled ? 0 : kFlagDisabled) | (e.prior_valid ? kFlagPriorValid : 0));
    r[1] = e.value;
    r[2] = static_cast<uint8>(e.address);
    r[3] = static_cast<uint8>(e.address >> 8);
    r[4] = static_cast<uint8>(e.address >> 16);
    r[5] = e.prior_value;
    // Only the first record carries these two bytes; MrvReadCheats ignores them.
    if (i == 0) {
      r[6] = 0xFE;
      r[7] = 0xFC;
    }
    // At most 19 characters are copied into the zeroed record, so its last byte stays zero.
    std::memcpy(r + 8, e.name, strnlen(e.name, kNameBytes - 1));
    bytes.insert(bytes.end(), r, r + kRecordSize);
  }
  // A failed write keeps the old list.
  return MrvWriteFileSafely(path, bytes.data(), bytes.size()) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------------

namespace {

// One searched memory: the live bytes, their copy from the start or last update, and one candidate
// bit per byte, so hits needs length / 32 words.
struct SearchArea {
  const uint8 *live;
  uint8 *copy;
  uint32 *hits;
  uint32 length;
};

// Fills out from the front with the areas whose pointer is set and returns how many there are;
// elements past that count are not set.
int Areas(SCheatData *cheat, SearchArea out[3]) {
  int n = 0;
  if (cheat->wram) out[n++] = {cheat->wram, cheat->wram_copy, cheat->wram_hits, 0x20000};
  if (cheat->sram) out[n++] = {cheat->sram, cheat->sram_copy, cheat->sram_hits, 0x10000};
  if (cheat->io_ram) out[n++] = {cheat->io_ram + 0x3000, cheat->iram_copy, cheat->iram_hits, 0x2000};
  return n;
}

// Offset 0x25 is bit 5 of word 1.
inline bool Candidate(const uint32 *hits, uint32 o) { return (hits[o >> 5] >> (o & 31)) & 1; }
inline void Drop(uint32 *hits, uint32 o) { hits[o >> 5] &= ~(1u << (o & 31)); }

// Assembles the bytes low first, whatever the host's byte order and alignment: 34 12 reads as
// 0x1234.
template <int Bytes>
inline uint32 ReadValue(const uint8 *p) {
  uint32 v = 0;
  for (int i = Bytes - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Moves the value's top bit up to bit 31 and shifts back arithmetically: for two bytes, 0xFFFE
// becomes 0xFFFE0000 and then -2.
template <int Bytes>
inline int32 SignExtendValue(uint32 v) {
  if constexpr (Bytes == 4) return static_cast<int32>(v);
  constexpr int shift = 32 - 8 * Bytes;
  return static_cast<int32>(v << shift) >> shift;
}

// T decides the order: bytes FF and 01 compare as 255 > 1 when unsigned, but as -1 < 1 when
// signed.
template <typename T>
inline bool Compare(MrvCheatComparisonType cmp, T v, T r) {
  switch (cmp) {
    case CHEAT_CMP_LT: return v < r;
    case CHEAT_CMP_GT: return v > r;
    case CHEAT_CMP_LE: return v <= r;
    case CHEAT_CMP_GE: return v >= r;
    case CHEAT_CMP_EQ: return v == r;
    case CHEAT_CMP_NE: return v != r;
  }
  return false;
}

// One step over every area; `fixed` is the given value, or null to compare with the copies.
template <int Bytes, bool Signed, MrvCheatComparisonType Cmp>
void Step(SCheatData *cheat, const uint32 *fixed, bool8 update) {
  SearchArea areas[3];
  const int n = Areas(cheat, areas);
  for (int a = 0; a < n; a++) {
    SearchArea &area = areas[a];
    // The bound keeps a wide read inside the area: for 16 bits in work RAM the last offset is
    // 0x1FFFE.
    for (uint32 o = 0; o < area.length - (Bytes - 1); o++) {
      // A dropped offset is never looked at again, so each step can only narrow the result until a
      // new start.
      if (!Candidate(area.hits, o)) continue;
      const uint32 v = ReadValue<Bytes>(area.live + o);
      bool keep;
      if (Signed) {
        // The fixed value is taken at full 32-bit width, so a signed search for -2 needs
        // 0xFFFFFFFE at every size; 0xFFFE would mean 65534.
        const int32 r = fixed ? static_cast<int32>(*fixed) : SignExtendValue<Bytes>(ReadValue<Bytes>(area.copy + o));
        keep = Compare<int32>(Cmp, SignExtendValue<Bytes>(v), r);
      } else {
        const uint32 r = fixed ? *fixed : ReadValue<Bytes>(area.copy + o);
        keep = Compare<uint32>(Cmp, v, r);
      }
      if (!keep)
        Drop(area.hits, o);
      else if (update)
        area.copy[o] = area.live[o];
    }
  }
}

// Turns the run-time comparison into a template argument, so the loop over the bytes need not
// choose it each time. A value outside the enum runs no step and leaves the candidates alone.
template <int Bytes, bool Signed>
void StepByCmp(SCheatData *cheat, MrvCheatComparisonType cmp, const uint32 *fixed, bool8 update) {
  switch (cmp) {
    case CHEAT_CMP_LT: return Step<Bytes, Signed, CHEAT_CMP_LT>(cheat, fixed, update);
    case CHEAT_CMP_GT: return Step<Bytes, Signed, CHEAT_CMP_GT>(cheat, fixed, update);
    case CHEAT_CMP_LE: return Step<Bytes, Signed, CHEAT_CMP_LE>(cheat, fixed, update);
    case CHEAT_CMP_GE: return Step<Bytes, Signed, CHEAT_CMP_GE>(cheat, fixed, update);
    case CHEAT_CMP_EQ: return Step<Bytes, Signed, CHEAT_CMP_EQ>(cheat, fixed, update);
    case CHEAT_CMP_NE: return Step<Bytes, Signed, CHEAT_CMP_NE>(cheat, fixed, update);
  }
}

template <int Bytes>
void StepBySign(SCheatData *cheat, MrvCheatComparisonType cmp, bool8 is_signed, const uint32 *fixed,
                bool8 update) {
  if (is_signed)
    StepByCmp<Bytes, true>(cheat, cmp, fixed, update);
  else
    StepByCmp<Bytes, false>(cheat, cmp, fixed, update);
}

// Picks the width, then the sign, then the comparison, which ends in one of 48 versions of Step.
void Search(SCheatData *cheat, MrvCheatComparisonType cmp, MrvCheatDataSize size, bool8 is_signed,
            const uint32 *fixed, bool8 update) {
  switch (size) {
    case CHEAT_SIZE_8BIT: return StepBySign<1>(cheat, cmp, is_signed, fixed, update);
    case CHEAT_SIZE_16BIT: return StepBySign<2>(cheat, cmp, is_signed, fixed, update);
    case CHEAT_SIZE_24BIT: return StepBySign<3>(cheat, cmp, is_signed, fixed, update);
    default: return StepBySign<4>(cheat, cmp, is_signed, fixed, update);
  }
}

}  // namespace

void MrvStartCheatSearch(SCheatData *cheat) {
  SearchArea areas[3];
  const int n = Areas(cheat, areas);
  for (int a = 0; a < n; a++) {
    std::memcpy(areas[a].copy, areas[a].live, areas[a].length);
    // One bit per byte, so length / 8 bytes are set: 0x4000 for work RAM.
    std::memset(areas[a].hits, 0xFF, areas[a].length / 8);
  }
}

void MrvSearchForChange(SCheatData *cheat, MrvCheatComparisonType cmp, MrvCheatDataSize size,
                        bool8 is_signed, bool8 update) {
  // The null pointer makes Step compare with the copies, so MrvStartCheatSearch must have filled
  // them.
  Search(cheat, cmp, size, is_signed, nullptr, update);
}

void MrvSearchForValue(SCheatData *cheat, MrvCheatComparisonType cmp, MrvCheatDataSize size,
                       uint32 value, bool8 is_signed, bool8 update) {
  // Here update does not alter this result; it refreshes the copies of the kept bytes for a later
  // MrvSearchForChange.
  Search(cheat, cmp, size, is_signed, &value, update);
}

// Areas closes up over a null pointer, while here each area keeps its place so that it matches its
// format. The printed numbers are offsets within the area, not bus addresses: IRAM 00010 is
// register image 0x3010.
void MrvOutputCheatSearchResults(SCheatData *cheat) {
  static const char *const kFormats[3] = {"WRAM: %05x: %02x\n", "SRAM: %04x: %02x\n",
                                          "IRAM: %05x: %02x\n"};
  const uint8 *live[3] = {cheat->wram, cheat->sram, cheat->io_ram ? cheat->io_ram + 0x3000 : nullptr};
  const uint32 *hits[3] = {cheat->wram_hits, cheat->sram_hits, cheat->iram_hits};
  const uint32 lengths[3] = {0x20000, 0x10000, 0x2000};
  for (int a = 0; a < 3; a++) {
    if (!live[a]) continue;
    for (uint32 o = 0; o < lengths[a]; o++)
      if (Candidate(hits[a], o)) std::printf(kFormats[a], o, live[a][o]);
  }
}
