// The machine the in-memory fuzz targets share, set up once per run.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/memmap.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace mrvfuzz {

bool InitMachineOnce() {
  static const bool ready = [] {
    ScratchDir();  // the settings directory points into it from now on
    headless::QuietMessages(true);  // libFuzzer's own report stays readable
    headless::ResetDefaults();
    if (!Memory.Init() || !MrvInitAPU()) return false;
    MrvSetRenderPixelFormat(0);
    return true;
  }();
  return ready;
}

bool StartPlainCartridge(const char *name) {
  std::vector<uint8_t> image;
  return StartCartridge(name, mrvtest::RomSpec{}, &image);
}

bool StartCartridge(const char *name, const mrvtest::RomSpec &spec, std::vector<uint8_t> *image) {
  const std::string path = ScratchDir() + "/" + name;
  *image = mrvtest::BuildRom(spec);
  mrvtest::WriteFile(path, *image);
  headless::ResetDefaults();
  headless::QuietMessages(true);
  std::string error;
  return headless::LoadCartridge(path, &error);
}

void ForgetFirstReset() {
  // The sound CPU as MrvInitAPU leaves it at program start: its records zero, its program
  // counter at the start of RAM and its cycle table empty until the reset fills it. The clock
  // scale is the cartridge's, set by the identification before the reset.
  uint8 *const ram = IAPU.ram, *const shadow = IAPU.shadow_ram, *const cache = IAPU.sample_cache;
  const int32 scale = IAPU.cycle_scale;
  IAPU = ApuInternal{};
  IAPU.cycle_scale = scale;
  IAPU.ram = ram;
  IAPU.shadow_ram = shadow;
  IAPU.sample_cache = cache;
  IAPU.pc_ptr = IAPU.direct_page = ram;
  APU = ApuState{};
  APURegisters = SpcRegisters{};
  std::memset(MrvAPUCycles, 0, sizeof MrvAPUCycles);
}

FILE *OpenInput(const uint8_t *data, size_t size) {
  // fmemopen refuses a size of 0: an empty input reads as a stream past its only byte.
  static char empty = 0;
  void *bytes = size ? const_cast<void *>(static_cast<const void *>(data)) : &empty;
  FILE *f = fmemopen(bytes, size ? size : 1, "rb");
  if (f && !size) std::fgetc(f);
  return f;
}

}  // namespace mrvfuzz
