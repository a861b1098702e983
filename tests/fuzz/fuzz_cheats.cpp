// The cheat file reader: any records, read as a cartridge's ".cht" is and started as the load
// starts them (applied before the reset, with the machine as before the first reset of a run),
// then applied as at a frame end and removed. Every patch stays inside the machine's memory,
// and no load runs the machine before its reset.
#include <cstdio>

#include "core/globals.h"
#include "core/loadzip.h"
#include "state/cheats.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool loaded = mrvfuzz::StartPlainCartridge("cheats.sfc");
  if (!loaded) return 0;
  FILE *f = mrvfuzz::OpenInput(data, size);
  if (!f) return 0;
  MrvReadCheats(f);
  std::fclose(f);
  if (Cheat.count > MAX_CHEATS) __builtin_trap();
  Settings.apply_cheats = TRUE;
  // Each input starts from a reset machine: register writes of earlier inputs (DMA set-ups
  // above all) must not make later ones slow or depend on the order.
  mrvfuzz::ForgetFirstReset();
  MrvFinishLoad();
  MrvApplyCheats();
  MrvRemoveCheats();
  Cheat.count = 0;
  return 0;
}
