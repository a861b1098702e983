// C4 entry points used by the core.
#pragma once

#include "core/port.h"

// The C4 window $6000-$7FFF (registers and RAM at Memory.c4_area); a write to $7F4F runs the
// command held in the registers.
uint8 MrvGetC4(uint16 address);
void MrvSetC4(uint8 byte, uint16 address);

// C4 reset: RAM cleared, handler tables built.
void MrvInitC4();
