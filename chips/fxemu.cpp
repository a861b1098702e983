// SuperFX (GSU): register window, run slices, reset and the saved-state hooks.
#include <algorithm>
#include <cstring>

#include "chips/fxinst.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "state/chip_hooks.h"

namespace {

// Every slot zero but the RAM bank count.
SfxStateBlock PowerOnState()
{
    SfxStateBlock b{};
    b.SfxnRamBanks = 4;
    return b;
}

} // namespace

SfxStateBlock SfxState = PowerOnState();
uint32 PHnum2writesfxreg = sizeof(SfxStateBlock);

uint8 *SfxMemTable[256];
uint32 SfxMemVirt[256];
uint8 *SfxCPB;
uint8 *SfxCROM;
uint8 *SfxRAMMem;
uint8 *SfxRomBufPtr;
int32 NumberOfOpcodes;
int32 NumberOfOpcodes2 = 0x0FFFFFFF;
uint8 SFXCounter;
uint8 SfxAC;
int32 ChangeOps;
int32 SfxCycleAllowance = kSfxFrameCycles;
uint8 *romdata;
uint8 *sfxramdata;
uint8 *sfxplottable;

namespace {

// A zeroed stand-in so that the derived pointers are never null before a cartridge is loaded.
uint8 null_bank[0x10010];

// The tables point into the buffers of the cartridge that was current at the last GSU reset;
// after the buffers have been released or replaced the GSU stays still until the next reset.
bool Ready()
{
    return romdata && romdata == ROM && sfxramdata == SRAM && sfxplottable == SFXPlotTable;
}

void SetRAMMem()
{
    SfxRAMMem = sfxramdata ? sfxramdata + SfxRamBankOffset(SfxState.SfxRAMBR) : null_bank;
}

void SetBankBases()
{
    SfxCPB = SfxMemTable[SfxState.SfxPBR & 0xFF];
    SfxCROM = SfxMemTable[SfxState.SfxROMBR & 0xFF];
    SetRAMMem();
}

uint8 ReadSFR()
{
    SfxStateBlock &s = SfxState;
    s.SfxSFR &= 0x8F60;
    if (s.SfxCarry & 1) s.SfxSFR |= 0x04;
    if ((s.SfxSignZero & 0xFFFF) == 0) s.SfxSFR |= 0x02;
    if (s.SfxSignZero & 0x88000) s.SfxSFR |= 0x08;
    if (s.SfxOverflow & 0xFF) s.SfxSFR |= 0x10;
    if (s.SfxB & 0xFF) s.SfxSFR |= 0x1000;
    return static_cast<uint8>(s.SfxSFR);
}

uint8 ReadSFRHigh()
{
    SfxStateBlock &s = SfxState;
    if (SfxAC == 1 || ChangeOps >= -84000)
        s.SfxSFR &= ~0x8000u;
    else if (ChangeOps >= -336000)
        ChangeOps += 84000;
    else
        ChangeOps = -336000;
    return static_cast<uint8>(s.SfxSFR >> 8);
}

} // namespace

uint8 *SfxVirtToHost(uint32 virt)
{
    if (virt < kSfxRomVirtEnd) return romdata ? romdata + virt : null_bank;
    if (virt >= kSfxRamVirt && virt < kSfxRamVirt + kSfxRamSize)
        return sfxramdata ? sfxramdata + (virt - kSfxRamVirt) : null_bank;
    return null_bank;
}

bool SfxVirtValid(uint32 virt)
{
    return virt < kSfxRomVirtEnd || (virt >= kSfxRamVirt && virt < kSfxRamVirt + kSfxRamSize);
}

void SfxRefreshRomBuffer()
{
    SfxState.SfxRomBuffer = SfxMemVirt[SfxState.SfxROMBR & 0xFF] + (SfxState.SfxR[14] & 0xFFFF);
    SfxRomBufPtr = SfxVirtToHost(SfxState.SfxRomBuffer);
}

void UpdateCLSR()
{
    NumberOfOpcodes2 = (SfxState.SfxCLSR & 1) ? 700 : 350;
    if (SFXCounter != 1) NumberOfOpcodes2 = 0x0FFFFFFF;
}

void UpdateSFX()
{
    UpdatePORSCMR();
    UpdateSCBRCOLR();
    UpdateCLSR();
}

namespace {

void RunSlice()
{
    SfxStateBlock &s = SfxState;
    if (!Settings.has_superfx || !(s.SfxSFR & 0x20) || !Ready()) return;
    const bool from_ram = (s.SfxPBR & 0x7F) >= 0x70;
    if (!(s.SfxSCMR & (from_ram ? 0x08 : 0x10))) return;
    if (SfxCycleAllowance <= 0) return;
    NumberOfOpcodes = NumberOfOpcodes2;
    MainLoop();
}

} // namespace

// Each line end gives the chip the cycles of one line (it runs on the master clock), saved
// up to one frame's worth while it is idle.
void MrvSuperFXExec()
{
    if (!Settings.has_superfx) return;
    SfxCycleAllowance = std::min(SfxCycleAllowance + kSfxLineCycles, kSfxFrameCycles);
    RunSlice();
}

void StartSFX()
{
    RunSlice();
}

uint8 MrvSuperFXReadReg(uint16 address)
{
    const SfxStateBlock &s = SfxState;
    if (address >= 0x3000 && address < 0x3020) {
        const uint32 r = s.SfxR[(address - 0x3000) >> 1];
        return static_cast<uint8>((address & 1) ? r >> 8 : r);
    }
    switch (address) {
    case 0x3030: return ReadSFR();
    case 0x3031: return ReadSFRHigh();
    case 0x3033: return static_cast<uint8>(s.SfxBRAMR);
    case 0x3034: return static_cast<uint8>(s.SfxPBR);
    case 0x3036: return static_cast<uint8>(s.SfxROMBR);
    case 0x3037: return static_cast<uint8>(s.SfxCFGR);
    case 0x3038: return static_cast<uint8>(s.SfxSCBR);
    case 0x3039: return static_cast<uint8>(s.SfxCLSR);
    case 0x303A: return static_cast<uint8>(s.SfxSCMR);
    case 0x303B: return 0x20;
    case 0x303C: return static_cast<uint8>(s.SfxRAMBR);
    case 0x303E: return static_cast<uint8>(s.SfxCBR);
    case 0x303F: return static_cast<uint8>(s.SfxCBR >> 8);
    case 0x3032:
    case 0x3035:
    case 0x303D: return 0;
    default: return static_cast<uint8>(address);
    }
}

void MrvSuperFXWriteReg(uint8 byte, uint16 address)
{
    SfxStateBlock &s = SfxState;
    if (address >= 0x3000 && address < 0x3020) {
        uint32 &r = s.SfxR[(address - 0x3000) >> 1];
        if (address & 1)
            r = (r & 0x00FF) | (static_cast<uint32>(byte) << 8);
        else
            r = (r & 0xFF00) | byte;
        if (address == 0x301F) {
            s.SfxPIPE = Ready() ? SfxMemTable[s.SfxPBR & 0xFF][r & 0xFFFF] : 0;
            r = (r + 1) & 0xFFFF;
            s.SfxSFR |= 0x8020;
        }
        return;
    }
    switch (address) {
    case 0x3030:
        s.SfxSFR = (s.SfxSFR & ~0xFFu) | byte;
        if (byte & 0x20) StartSFX();
        break;
    case 0x3031: s.SfxSFR = (s.SfxSFR & ~0xFF00u) | (static_cast<uint32>(byte) << 8); break;
    case 0x3033: s.SfxBRAMR = byte & 0xFE; break;
    case 0x3034:
        s.SfxPBR = byte;
        SfxCPB = SfxMemTable[byte];
        break;
    case 0x3036:
        s.SfxROMBR = byte;
        SfxCROM = SfxMemTable[byte];
        break;
    case 0x3037: s.SfxCFGR = byte; break;
    case 0x3038:
        s.SfxSCBR = byte;
        UpdateSCBRCOLR();
        break;
    case 0x3039:
        s.SfxCLSR = byte & 0xFE;
        UpdateCLSR();
        break;
    case 0x303A:
        s.SfxSCMR = byte;
        UpdatePORSCMR();
        break;
    case 0x303C:
        s.SfxRAMBR = byte & ((s.SfxnRamBanks - 1) & 3);
        SetRAMMem();
        break;
    case 0x303E: s.SfxCBR = (s.SfxCBR & 0xFF00) | byte; break;
    case 0x303F: s.SfxCBR = (s.SfxCBR & 0x00FF) | (static_cast<uint32>(byte) << 8); break;
    default: break;
    }
}

void MrvResetSuperFX()
{
    SfxStateBlock &s = SfxState;
    // A reset leaves the chip as power-on does, so two runs of a cartridge in one process
    // start alike.
    s = PowerOnState();
    ChangeOps = 0;
    SfxCycleAllowance = kSfxFrameCycles;
    sfxramdata = SRAM;
    romdata = ROM;
    sfxplottable = SFXPlotTable;
    InitFxTables();
    // Per-title settings.
    SFXCounter = 0;
    SfxAC = 0;
    if (romdata) {
        if (!std::memcmp(romdata + 0x7FC0, "FX S", 4) || !std::memcmp(romdata + 0x7FC0, "Stun", 4))
            SFXCounter = 1;
        SfxAC = MrvGetLE32(romdata + 0x2B80) == 0xAB6CAB6Cu;
    }
    SetBankBases();
    SfxRomBufPtr = SfxVirtToHost(s.SfxRomBuffer);
    UpdateSFX();
}

// The two address slots are stored relative to their current bank bases (the file's form).
void SfxPreSaveState()
{
    SfxStateBlock &s = SfxState;
    const uint32 rom_base = SfxMemVirt[s.SfxROMBR & 0xFF];
    const uint32 ram_base = SfxRamBankOffset(s.SfxRAMBR);
    s.SfxRomBuffer -= rom_base;
    s.SfxLastRamAdr -= ram_base;
    if (Memory.register_image) std::memcpy(Memory.register_image + 0x7000, &s, PHnum2writesfxreg);
    s.SfxRomBuffer += rom_base;
    s.SfxLastRamAdr += ram_base;
}

void SfxPostLoadState()
{
    SfxStateBlock &s = SfxState;
    if (Memory.register_image) std::memcpy(&s, Memory.register_image + 0x7000, PHnum2writesfxreg);
    // A loaded image may come from anywhere: keep every derived address inside the GSU's memory.
    s.SfxnRamBanks = 4;
    s.SfxRAMBR &= 0xFF;
    SetBankBases();
    const uint32 rom_base = SfxMemVirt[s.SfxROMBR & 0xFF];
    s.SfxRomBuffer += rom_base;
    if (!SfxVirtValid(s.SfxRomBuffer)) s.SfxRomBuffer = rom_base + (s.SfxRomBuffer & 0xFFFF);
    SfxRomBufPtr = SfxVirtToHost(s.SfxRomBuffer);
    s.SfxLastRamAdr = (s.SfxLastRamAdr + SfxRamBankOffset(s.SfxRAMBR)) & (kSfxRamSize - 1);
    UpdateSFX();
}

void MrvSuperFXPreSaveState()
{
    SfxPreSaveState();
}

void MrvSuperFXPostSaveState()
{
}

void MrvSuperFXPostLoadState()
{
    SfxPostLoadState();
}
