// DSP-1 / DSP-2 window entry points used by the core.
#pragma once

#include "core/port.h"

// The window's handlers, installed per cartridge (DSP-1 for every cartridge, DSP-2 for one).
extern void (*SetDSP)(uint8 byte, uint16 address);
extern uint8 (*GetDSP)(uint16 address);

void DSP1SetByte(uint8 byte, uint16 address);
uint8 DSP1GetByte(uint16 address);
void DSP2SetByte(uint8 byte, uint16 address);
uint8 DSP2GetByte(uint16 address);

// What the bus calls for MAPCODE_DSP.
uint8 MrvGetDSP(uint16 address);
void MrvSetDSP(uint8 byte, uint16 address);

// Protocol reset and sine tables; called by both resets.
void MrvResetDSP1();
