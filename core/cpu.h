// Power-on and reset of the console.
#pragma once

#include "core/port.h"

// The main CPU's power-on registers and run state (reset vector at $00FFFC).
void MrvResetCPU();
// Power-on reset of the whole console: memories cleared, work RAM filled with $55, every unit
// reset in a fixed order, the coprocessors only when the cartridge has them.
void MrvReset();
// As MrvReset, but work RAM is kept and the PPU's soft reset keeps the controller state.
void MrvSoftReset();
