// OBC1 entry points used by the core. Its 8 KB RAM is the register image's $6000-$7FFF.
#pragma once

#include "core/port.h"

uint8 GetOBC1(uint16 address);
void SetOBC1(uint8 byte, uint16 address);
uint8 *GetBasePointerOBC1(uint32 address);
uint8 *GetMemPointerOBC1(uint32 address);

void ResetOBC1();
