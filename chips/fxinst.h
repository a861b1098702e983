// GSU internals shared by the register window, the instruction interpreter and the plotter.
#pragma once

#include "chips/fxemu.h"

// The GSU address space is kept as 32-bit numbers so that the state block never holds a host
// pointer: ROM-backed banks are offsets into the ROM image, RAM banks start at kSfxRamVirt.
enum : uint32
{
    kSfxRomVirtEnd = 0x600000,   // ROM image and its 64 KB-per-bank copy
    kSfxRamVirt = 0x01000000,
    kSfxRamSize = 0x20000,       // the battery RAM: RAM banks 0 and 1
};

extern uint32 SfxMemVirt[256];    // bank -> GSU address-space base
extern uint8 *SfxRomBufPtr;       // host address of SfxRomBuffer

// Plot context.
extern int32 *sfxclineloc;
extern uint32 SCBRrel;            // screen base as an offset into GSU RAM

uint8 *SfxVirtToHost(uint32 virt);
bool SfxVirtValid(uint32 virt);
// Offset of the current RAM bank in GSU RAM (banks 2 and 3 fold onto 0 and 1).
inline uint32 SfxRamBankOffset(uint32 rambr) { return (rambr & 1) << 16; }
void SfxRefreshRomBuffer();
