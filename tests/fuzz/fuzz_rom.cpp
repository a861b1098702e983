// The cartridge loader's format detection: copier headers, interleave, gzip, header scoring,
// identification. The image comes from memory, into a machine set up once.
#include "core/memmap.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!mrvfuzz::InitMachineOnce()) return 0;
  headless::ResetDefaults();  // a load may force settings for its retry
  Memory.LoadROMFromMemory("cart.sfc", data, size);
  return 0;
}
