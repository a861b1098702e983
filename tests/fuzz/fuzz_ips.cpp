// The IPS patcher: any patch, read from memory, over a good image.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/loadzip.h"
#include "core/memmap.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/support/rom_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!mrvfuzz::InitMachineOnce()) return 0;
  static const std::vector<uint8> image = [] {
    mrvtest::RomSpec spec;
    spec.size = 0x20000;
    return mrvtest::BuildRom(spec);
  }();
  // The part of the image area a patch can reach beyond the image was cleared by the load.
  std::memcpy(Memory.rom_image, image.data(), image.size());
  FILE *patch = mrvfuzz::OpenInput(data, size);
  if (!patch) return 0;
  for (uint8 header : {0, 1}) {
    int32 rom_size = int32(image.size());
    std::rewind(patch);
    MrvApplyIPSPatch(patch, header, &rom_size);
    if (rom_size < 0 || rom_size > CMemory::MAX_ROM_SIZE) __builtin_trap();
  }
  std::fclose(patch);
  return 0;
}
