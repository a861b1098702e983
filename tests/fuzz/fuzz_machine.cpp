// The machine the in-memory fuzz targets share, set up once per run.
#include <cstdio>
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
  const std::string path = ScratchDir() + "/" + name;
  mrvtest::WriteFile(path, mrvtest::BuildRom(mrvtest::RomSpec{}));
  headless::ResetDefaults();
  headless::QuietMessages(true);
  std::string error;
  return headless::LoadCartridge(path, &error);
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
