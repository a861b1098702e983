// The IPS patcher: any ".ips" beside a good image.
#include <string>

#include "tests/fuzz/fuzz_util.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string rom = [] {
    mrvtest::RomSpec spec;
    spec.size = 0x20000;
    std::vector<uint8> image = mrvtest::BuildRom(spec);
    return mrvfuzz::WriteInput("patched.sfc", image.data(), image.size());
  }();
  mrvfuzz::WriteInput("patched.ips", data, size);
  std::string error;
  if (headless::LoadCartridge(rom, &error)) headless::Unload();
  return 0;
}
