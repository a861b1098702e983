// SuperFX (GSU): the state block, the register window and the entry points used by the core.
#pragma once

#include <cstddef>

#include "core/port.h"

// The GSU's architectural state. Its 692-byte image travels in saved states at register-image
// offset $7000 and is read as is from PELTO states, so the layout is fixed byte for byte:
// 45 little-endian 32-bit slots, then the cache image.
struct SfxStateBlock
{
    uint32 SfxR[16];          // R0-R15, value in the low 16 bits
    uint32 SfxSFR;            // status/flags; bits 1-4 and 12 are copies made by $3030 reads
    uint32 SfxBRAMR;
    uint32 SfxPBR;
    uint32 SfxROMBR;
    uint32 SfxCFGR;           // bit 7: STOP leaves the IRQ flag alone
    uint32 SfxSCBR;           // screen base in KB of GSU RAM
    uint32 SfxCLSR;
    uint32 SfxSCMR;           // depth, layout, RAN, RON
    uint32 SfxVCR;
    uint32 SfxRAMBR;
    uint32 SfxCBR;
    uint32 SfxCOLR;
    uint32 SfxPOR;
    uint32 SfxCacheFlags;
    uint32 SfxLastRamAdr;     // GSU RAM offset of the last load/store (bank-relative when saved)
    uint32 SfxDREG;
    uint32 SfxSREG;
    uint32 SfxRomBuffer;      // ROM-buffer address in the GSU address space (bank-relative when saved)
    uint32 SfxPIPE;
    uint32 SfxPipeAdr;
    uint32 SfxnRamBanks;
    uint32 SfxnRomBanks;
    uint32 SfxvScreenHeight;
    uint32 SfxvScreenSize;
    uint32 SfxCacheActive;
    uint32 SfxCarry;          // bit 0
    uint32 SfxSignZero;       // last result: Z from bits 0-15, S from bit 15 or 19
    uint32 SfxB;              // WITH flag
    uint32 SfxOverflow;
    uint8 SfxCACHERAM[512];
};
static_assert(sizeof(SfxStateBlock) == 692, "the GSU state block is a file format");
static_assert(offsetof(SfxStateBlock, SfxSFR) == 64, "layout");
static_assert(offsetof(SfxStateBlock, SfxLastRamAdr) == 120, "layout");
static_assert(offsetof(SfxStateBlock, SfxRomBuffer) == 132, "layout");
static_assert(offsetof(SfxStateBlock, SfxOverflow) == 176, "layout");
static_assert(offsetof(SfxStateBlock, SfxCACHERAM) == 180, "layout");

extern SfxStateBlock SfxState;
extern uint32 PHnum2writesfxreg;   // 692

// Run-time state derived from the registers; never saved.
extern uint8 *SfxMemTable[256];    // host base of each GSU bank
extern uint8 *SfxCPB;              // program bank base
extern uint8 *SfxCROM;             // ROM bank base
extern uint8 *SfxRAMMem;           // RAM bank base
extern int32 NumberOfOpcodes;
extern int32 NumberOfOpcodes2;
extern uint8 SFXCounter;
extern uint8 SfxAC;
extern int32 ChangeOps;            // IRQ-flag counter; a reset clears it
// Instruction bytes runs may still execute. Every byte takes the chip at least one cycle of
// the master clock: each line end gives a line's cycles, saved up to a (PAL) frame's worth;
// a reset gives the frame's worth, as at power-on.
constexpr int32 kSfxLineCycles = 1368;
constexpr int32 kSfxFrameCycles = kSfxLineCycles * 312;
extern int32 SfxCycleAllowance;
extern uint8 *romdata;
extern uint8 *sfxramdata;
extern uint8 *sfxplottable;

// Register window $3000-$303F; called only while Settings.has_superfx is set.
uint8 MrvSuperFXReadReg(uint16 address);
void MrvSuperFXWriteReg(uint8 byte, uint16 address);

// Runs the GSU at every line end when its GO flag is set and it owns the bus.
void MrvSuperFXExec();
// The same slice, entered from a $3030 write with GO set.
void StartSFX();
// GSU reset: pointers into the ROM copy and battery RAM, tables.
void MrvResetSuperFX();

// Saved-state hooks: the block to and from register image $7000.
void SfxPreSaveState();
void SfxPostLoadState();

// Derived state.
void InitFxTables();
void UpdateSFX();
void UpdatePORSCMR();
void UpdateSCBRCOLR();
void UpdateCLSR();
void MainLoop();
