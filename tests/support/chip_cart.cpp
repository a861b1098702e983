/*
 * Brings the global machine up around one built image in a fresh directory. A failed start of
 * memory or sound leaves loaded() false, and the destructor shuts both down before deleting the
 * directory.
 */
#include "tests/support/chip_cart.h"

#include <cstdlib>

#include "core/memmap.h"
#include "sound/apu.h"
#include "tools/headless/headless.h"

namespace mrvtest {

ChipCart::ChipCart(const RomSpec &spec) {
  dir_ = MakeTempDir();
  setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  headless::ResetDefaults();
  if (!Memory.Init() || !MrvInitAPU())
    return;
  const std::string path = Path("game.sfc");
  WriteFile(path, BuildRom(spec));
  loaded_ = Memory.LoadROM(path.c_str());
}

ChipCart::~ChipCart() {
  Memory.Deinit();
  MrvDeinitAPU();
  std::string cmd = "rm -rf '" + dir_ + "'";
  (void)std::system(cmd.c_str());
}

}  // namespace mrvtest
