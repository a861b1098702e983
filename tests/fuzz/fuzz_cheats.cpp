// The cheat file reader: any records, read from memory, then applied to and removed from a
// running cartridge. Every patch stays inside the machine's memory.
#include <cstdio>

#include "core/cpu.h"
#include "core/globals.h"
#include "state/cheats.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool loaded = mrvfuzz::StartPlainCartridge("cheats.sfc");
  if (!loaded) return 0;
  // Each input starts from a reset machine: register writes of earlier inputs (DMA set-ups
  // above all) must not make later ones slow or depend on the order.
  MrvReset();
  FILE *f = mrvfuzz::OpenInput(data, size);
  if (!f) return 0;
  MrvReadCheats(f);
  std::fclose(f);
  if (Cheat.count > MAX_CHEATS) __builtin_trap();
  Settings.apply_cheats = TRUE;
  MrvApplyCheats();
  MrvRemoveCheats();
  Cheat.count = 0;
  return 0;
}
