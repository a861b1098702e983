// The SuperFX's saved-state hooks (defined in chips/fxemu.cpp). The other chips declare theirs
// in their own headers: chips/sa1.h, chips/spc7110.h, chips/sdd1.h.
#pragma once

#include "core/port.h"

// SuperFX: the GSU state block goes into / comes back from register image $7000.
void MrvSuperFXPreSaveState();
void MrvSuperFXPostSaveState();
void MrvSuperFXPostLoadState();
