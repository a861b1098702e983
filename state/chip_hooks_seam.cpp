// Stand-ins for the coprocessors' saved-state hooks until the chips are built. The chips that
// are stand-ins themselves keep no state that a hook would move.
#include "chips/sdd1.h"
#include "core/memmap.h"
#include "state/chip_hooks.h"

void MrvSuperFXPreSaveState() {}
void MrvSuperFXPostSaveState() {}
void MrvSuperFXPostLoadState() {}
void MrvUpdateRTC() {}

void MrvSDD1PostLoadState() {
  for (uint32 group = 0; group < 4; group++)
    MrvSetSDD1MemoryMap(group, Memory.register_image[0x4804 + group] & 7);
}
