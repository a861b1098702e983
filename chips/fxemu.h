// SuperFX (GSU) entry points used by the core.
#pragma once

#include "core/port.h"

// Register window $3000-$303F; called only while Settings.has_superfx is set.
uint8 MrvSuperFXReadReg(uint16 address);
void MrvSuperFXWriteReg(uint8 byte, uint16 address);

// Runs the GSU at every line end when its GO flag is set and it owns the bus.
void MrvSuperFXExec();
// GSU reset: pointers into the ROM copy and battery RAM, tables.
void MrvResetSuperFX();
