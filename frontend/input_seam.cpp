// Defaults for the input side of the host port until the input code (keyboard, joysticks,
// pointing devices) defines the real ones: weak, so those replace them without a clash.
#include "core/host.h"
#include "frontend/mrv_main_window.h"

#define MRV_WEAK __attribute__((weak))

MRV_WEAK void MrvInputCreate(mrv_main_window *) {}
MRV_WEAK void MrvInputDestroy() {}
MRV_WEAK thread_id MrvSpawnKeyThread(mrv_main_window *) { return -1; }
MRV_WEAK void MrvClearKeyboardInput() {}

// No keys are read: every pad is connected with no button held.
MRV_WEAK void MrvProcessEvents(bool8) {}
MRV_WEAK uint32 MrvReadJoypad(int32 which) { return which >= 0 && which <= 4 ? 0x80000000u : 0; }
MRV_WEAK bool MrvReadMousePosition(int32, int32 *, int32 *, uint32 *) { return false; }
MRV_WEAK bool MrvReadSuperScopePosition(int32 *, int32 *, uint32 *) { return false; }
MRV_WEAK bool JustifierOffscreen() { return true; }
MRV_WEAK void JustifierButtons(uint32 *) {}
