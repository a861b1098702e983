// The ZIP reader with every member method, through the loader's archive path, from memory.
#include "core/memmap.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!mrvfuzz::InitMachineOnce()) return 0;
  headless::ResetDefaults();
  Memory.LoadROMFromMemory("cart.zip", data, size);
  return 0;
}
