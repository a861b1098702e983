// GSU internals shared by the register window, the instruction interpreter and the plotter.
#pragma once

#include <array>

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

// Plane-pair masks: low byte $FF when the pair's lower colour bit is set, high byte when the
// upper one is; fxxand clears pixel x's bit in both bytes of a pair.
extern uint16 fxbit01[256], fxbit23[256], fxbit45[256], fxbit67[256];
extern uint16 fxxand[256];
// The masks of the current colour: [0] COLR, [1] its upper nibble (dithered 4 and 16 colours),
// [2] its nibbles exchanged (dithered 256 colours); four plane pairs each.
constexpr uint32 kPcalColour = 0, kPcalHigh = 1, kPcalSwap = 2;
extern uint16 fxbitpcal[3][4];
void SfxRefreshColourMasks();

// PLOT routines, one per depth, opacity, dither and freeze-high (64 entries indexed by
// (SCMR & 3) | (POR & 15) << 2): PLOTJmpa for the call-and-return sets, PLOTJmpb for the
// threaded one. The current pair is chosen whenever the plot mode changes.
using SfxPlotRoutine = void (*)();
extern const std::array<SfxPlotRoutine, 64> PLOTJmpa;
extern const std::array<SfxPlotRoutine, 64> PLOTJmpb;
extern SfxPlotRoutine SfxPlotA;
extern SfxPlotRoutine SfxPlotD;


uint8 *SfxVirtToHost(uint32 virt);
bool SfxVirtValid(uint32 virt);
// Offset of the current RAM bank in GSU RAM (banks 2 and 3 fold onto 0 and 1).
inline uint32 SfxRamBankOffset(uint32 rambr) { return (rambr & 1) << 16; }
void SfxRefreshRomBuffer();
