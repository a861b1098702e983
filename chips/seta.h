// Seta ST-010 / ST-011 / ST-018 entry points used by the core.
#pragma once

#include "core/port.h"

// The ST-010/ST-011 window's handlers, installed per cartridge (initially the ST-010 pair).
// They take the whole 24-bit address, and the address before the byte.
extern void (*SetSETA)(uint32 address, uint8 byte);
extern uint8 (*GetSETA)(uint32 address);

// ST-011 status byte.
extern uint8 ST011;

void MrvSetST010(uint32 address, uint8 byte);
uint8 MrvGetST010(uint32 address);
void MrvSetST011(uint32 address, uint8 byte);
uint8 MrvGetST011(uint32 address);

// What the bus calls for MAPCODE_SDSP.
uint8 MrvGetSetaDSP(uint32 address);
void MrvSetSetaDSP(uint32 address, uint8 byte);

// The ST-018 access stub (MAPCODE_SRISC).
uint8 MrvGetST018(uint32 address);
void MrvSetST018(uint32 address, uint8 byte);
