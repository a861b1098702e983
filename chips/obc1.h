// OBC1 sprite-table chip. Its 8 KB RAM is the register image's $6000-$7FFF; its working
// state (toggles T0-T7, table address B) lives in register-image bytes 0-9.
#pragma once

#include "core/port.h"

// The OBC1 RAM (register image + 0x6000), set by ResetOBC1.
extern uint8 *obc1ram;

uint8 GetOBC1(uint16 address);
void SetOBC1(uint8 byte, uint16 address);
uint8 *GetBasePointerOBC1(uint32 address);
uint8 *GetMemPointerOBC1(uint32 address);

void ResetOBC1();
