// The saved-state readers: any bytes give a clean refusal or a machine that runs on. An input
// that starts like a gzip stream goes through the slot loader as a file; any other is offered
// to the three readers in the slot loader's order as the uncompressed content of a file.
#include <string>

#include "state/snapshot.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

bool StartCartridge() {
  const std::string path = mrvfuzz::ScratchDir() + "/state.sfc";
  mrvtest::WriteFile(path, mrvtest::BuildRom(mrvtest::RomSpec{}));
  headless::ResetDefaults();
  std::string error;
  return headless::LoadCartridge(path, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool loaded = StartCartridge();
  if (!loaded) return 0;
  bool8 ok;
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    const std::string path = mrvfuzz::WriteInput("input.000", data, size);
    ok = MrvLoadSnapshot(path.c_str());
  } else {
    ok = MrvReadOrigSnapshotFromMemory(data, size) == 1 ||
         MrvUnfreezePELTOFromMemory(data, size) == 1 || MrvUnfreezeFromMemory(data, size) == 1;
  }
  // Whatever a loaded file held, the machine must run a frame on it.
  if (ok) headless::RunFrames(1);
  return 0;
}
