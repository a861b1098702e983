// The coprocessors' saved-state hooks whose chips are not built yet: state/chip_hooks_seam.cpp
// stands in until each chip provides its own (the SA-1's is in chips/sa1.h).
#pragma once

#include "core/port.h"

// SuperFX: the GSU state block goes into / comes back from register image $7000.
void MrvSuperFXPreSaveState();
void MrvSuperFXPostSaveState();
void MrvSuperFXPostLoadState();
// SPC7110 clock: brings rtc_f9 up to date.
void MrvUpdateRTC();
// S-DD1: re-maps the four bank groups from register image $4804-$4807.
void MrvSDD1PostLoadState();
