// Both forms of the bus functions. The code paths are shared; the template flag marks the
// handler form, which differs in a few costs and in the code-fetch base of register areas.
#include "core/bus_access.h"

#include "chips/c4.h"
#include "chips/dsp1.h"
#include "chips/obc1.h"
#include "chips/sa1.h"
#include "chips/seta.h"
#include "chips/spc7110.h"
#include "core/globals.h"
#include "core/ppu.h"

namespace {

// A 24-bit address is cut into a block number that selects an entry of read_map or write_map: a
// host pointer or a MapCode naming a register area or chip. Pointers are served directly at the
// block's cost; codes go to shared switches that charge CPU.cycles themselves. The general form
// works on CPU, while the handler form keeps cycles, PC and status in a CpuLive, published before
// a switch runs and reloaded after. Words crossing a block are split into bytes, since the next
// block may be mapped differently. The pointer functions use the same map but charge nothing.
inline uint32 BlockOf(uint32 address)
{
    return (address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1);
}

// Wraps inside 24 bits: after 0xFFFFFF comes 0.
inline uint32 NextAddress(uint32 address)
{
    return (address + 1) & 0xFFFFFF;
}

// A biased host address, formed as an integer so that a null buffer or a bias below the
// buffer never makes an invalid pointer expression.
inline uint8 *Biased(const uint8 *buffer, intptr_t bias)
{
    return reinterpret_cast<uint8 *>(reinterpret_cast<uintptr_t>(buffer) +
                                     static_cast<uintptr_t>(bias));
}

// The SA-1's BW-RAM window as the main CPU sees it; only the SA-1 layout places it, and it
// falls back to the start of battery RAM while unset.
inline uint8 *BWRAMWindow()
{
    return Memory.bwram_window ? Memory.bwram_window : Memory.sram_data;
}

// The shared switches and the chip functions know only the globals, so the live copies must be
// written back before they run.
inline void Publish(const CpuLive &live)
{
    CPU.cycles = live.cycles;
    CPU.pc_ptr = live.pc;
    Registers.processor_status = live.p;
}

// Taken back because the switch charged CPU.cycles and a register access may have changed the
// rest; skipping this would lose those cycles.
inline void Reload(CpuLive &live)
{
    live.cycles = CPU.cycles;
    live.pc = CPU.pc_ptr;
    live.p = Registers.processor_status;
}

// Reads, writes and word operations of a MapCode block. They charge CPU.cycles; the handler
// form has published its live values before and takes them back after.

template <bool kHandlerForm>
uint8 GetByteCode(MapEntry code, uint32 address)
{
    // Register areas get the 16-bit offset alone. Where the bank matters, as for battery RAM and
    // the SPC7110 data ROM, the full address is passed.
    uint16 a16 = static_cast<uint16>(address);
    switch (code)
    {
    case MAPCODE_PPU:
        // Nothing is charged during DMA, so a transfer that needs this time counted has to add it
        // itself. The CPU registers below charge in both cases.
        if (!CPU.in_dma)
            CPU.cycles += 6;
        return MrvGetPPU(a16);
    case MAPCODE_CPU:
        CPU.cycles += 6;
        return MrvGetCPU(a16);
    case MAPCODE_DSP:
        CPU.cycles += 8;
        return MrvGetDSP(a16);
    case MAPCODE_LSRAM:
        CPU.cycles += 8;
        return Memory.sram_data[MrvLoROMSramOffset(address)];
    case MAPCODE_HSRAM:
    case MAPCODE_7SRM:
        CPU.cycles += 8;
        return Memory.sram_data[MrvHiROMSramOffset(address)];
    case MAPCODE_C4:
        // The two forms charge differently here, so a shared constant would change the timing of
        // one of them.
        CPU.cycles += kHandlerForm ? 8 : 0;
        return MrvGetC4(a16);
    case MAPCODE_BWRAM:
        CPU.cycles += 8;
        // An 8 KB window: 0x6123 reads offset 0x0123.
        return BWRAMWindow()[address & 0x1FFF];
    case MAPCODE_7ROM:
        CPU.cycles += 8;
        return MrvGetSPC7110Byte(address);
    case MAPCODE_7RAM:
        CPU.cycles += 8;
        // The address is not passed on: a read anywhere in the area goes to register 0x4800.
        return MrvGetSPC7110(0x4800);
    case MAPCODE_OBC1:
        CPU.cycles += 8;
        return GetOBC1(a16);
    case MAPCODE_SDSP:
        CPU.cycles += 8;
        return MrvGetSetaDSP(address);
    case MAPCODE_SRISC:
        CPU.cycles += 8;
        return MrvGetST018(address);
    default:
        CPU.cycles += 8;
        // Nothing answers, so the last value left on the bus is returned.
        return OpenBus;
    }
}

template <bool kHandlerForm>
uint16 GetWordCode(MapEntry code, uint32 address)
{
    // Never at a block's last byte, so the high byte's 16-bit offset does not wrap.
    uint16 a16 = static_cast<uint16>(address);
    uint16 b16 = static_cast<uint16>(a16 + 1);
    uint32 next = NextAddress(address);
    uint8 lo, hi;
    switch (code)
    {
    case MAPCODE_PPU:
        if (!CPU.in_dma)
            CPU.cycles += 12;
        // Two statements rather than one expression: C++ leaves the order of the operands of |
        // open, and register reads can have side effects.
        lo = MrvGetPPU(a16);
        hi = MrvGetPPU(b16);
        break;
    case MAPCODE_CPU:
        CPU.cycles += 12;
        lo = MrvGetCPU(a16);
        hi = MrvGetCPU(b16);
        break;
    case MAPCODE_DSP:
        CPU.cycles += 16;
        lo = MrvGetDSP(a16);
        hi = MrvGetDSP(b16);
        break;
    case MAPCODE_LSRAM:
        CPU.cycles += 16;
        lo = Memory.sram_data[MrvLoROMSramOffset(address)];
        // The high byte is mapped from its own address, since neighbouring addresses need not land
        // on neighbouring offsets.
        hi = Memory.sram_data[MrvLoROMSramOffset(next)];
        break;
    case MAPCODE_HSRAM:
    case MAPCODE_7SRM:
        CPU.cycles += 16;
        lo = Memory.sram_data[MrvHiROMSramOffset(address)];
        hi = Memory.sram_data[MrvHiROMSramOffset(next)];
        break;
    case MAPCODE_C4:
        CPU.cycles += kHandlerForm ? 12 : 0;
        lo = MrvGetC4(a16);
        hi = MrvGetC4(b16);
        break;
    case MAPCODE_BWRAM:
        CPU.cycles += 16;
        lo = BWRAMWindow()[address & 0x1FFF];
        hi = BWRAMWindow()[next & 0x1FFF];
        break;
    case MAPCODE_7ROM:
        CPU.cycles += kHandlerForm ? 12 : 16;
        lo = MrvGetSPC7110Byte(address);
        hi = MrvGetSPC7110Byte(next);
        break;
    case MAPCODE_7RAM:
        CPU.cycles += kHandlerForm ? 12 : 16;
        // Both bytes come from the same register, one read after the other, so the first read
        // supplies the low byte.
        lo = MrvGetSPC7110(0x4800);
        hi = MrvGetSPC7110(0x4800);
        break;
    case MAPCODE_OBC1:
        CPU.cycles += 16;
        lo = GetOBC1(a16);
        hi = GetOBC1(b16);
        break;
    case MAPCODE_SDSP:
        CPU.cycles += 16;
        lo = MrvGetSetaDSP(address);
        hi = MrvGetSetaDSP(next);
        break;
    case MAPCODE_SRISC:
        CPU.cycles += 16;
        lo = MrvGetST018(address);
        hi = MrvGetST018(next);
        break;
    default:
        CPU.cycles += 16;
        lo = hi = OpenBus;
        break;
    }
    // Low byte first: 0x34 and 0x12 give 0x1234.
    return static_cast<uint16>(lo | (hi << 8));
}

// Write side of the same switch. The cycles are charged even when the write is then dropped, so a
// cartridge without battery RAM keeps the same timing.
template <bool kHandlerForm>
void SetByteCode(MapEntry code, uint8 byte, uint32 address)
{
    uint16 a16 = static_cast<uint16>(address);
    switch (code)
    {
    case MAPCODE_PPU:
        if (!CPU.in_dma)
            CPU.cycles += 6;
        MrvSetPPU(byte, a16);
        return;
    case MAPCODE_CPU:
        CPU.cycles += 6;
        MrvSetCPU(byte, a16);
        return;
    case MAPCODE_DSP:
        CPU.cycles += 8;
        MrvSetDSP(byte, a16);
        return;
    case MAPCODE_LSRAM:
        CPU.cycles += 8;
        // A zero mask means there is no battery RAM to write; the dirty flag is then left alone
        // too, so nothing is marked as changed.
        if (Memory.sram_mask)
        {
            Memory.sram_data[MrvLoROMSramOffset(address)] = byte;
            CPU.sram_dirty = 1;
        }
        return;
    case MAPCODE_HSRAM:
        CPU.cycles += 8;
        if (Memory.sram_mask)
        {
            Memory.sram_data[MrvHiROMSramOffset(address)] = byte;
            CPU.sram_dirty = 1;
        }
        return;
    case MAPCODE_C4:
        CPU.cycles += kHandlerForm ? 6 : 0;
        MrvSetC4(byte, a16);
        return;
    case MAPCODE_BWRAM:
        CPU.cycles += 8;
        // Goes through the window pointer, so the bytes land in whichever 8 KB part is selected;
        // unlike the two cases above, sram_mask is not consulted.
        BWRAMWindow()[address & 0x1FFF] = byte;
        CPU.sram_dirty = 1;
        return;
    case MAPCODE_OBC1:
        CPU.cycles += kHandlerForm ? 6 : 8;
        SetOBC1(byte, a16);
        return;
    case MAPCODE_SDSP:
        CPU.cycles += kHandlerForm ? 6 : 8;
        // The Seta functions take the address first and the byte second, the reverse of the other
        // chips. Both are integers, so swapped arguments would still compile.
        MrvSetSetaDSP(address, byte);
        return;
    case MAPCODE_SRISC:
        CPU.cycles += kHandlerForm ? 6 : 8;
        MrvSetST018(address, byte);
        return;
    default:
        // Unmapped, write-protected, and the read-only SPC7110 codes: dropped.
        CPU.cycles += 8;
        return;
    }
}

// The word is taken apart once and written low byte first, at address and then address + 1.
// Registers with write latches can depend on that order, so the pairs of calls must not be
// swapped.
template <bool kHandlerForm>
void SetWordCode(MapEntry code, uint16 word, uint32 address)
{
    uint16 a16 = static_cast<uint16>(address);
    uint16 b16 = static_cast<uint16>(a16 + 1);
    uint32 next = NextAddress(address);
    uint8 lo = static_cast<uint8>(word);
    uint8 hi = static_cast<uint8>(word >> 8);
    switch (code)
    {
    case MAPCODE_PPU:
        if (!CPU.in_dma)
            CPU.cycles += 12;
        MrvSetPPU(lo, a16);
        MrvSetPPU(hi, b16);
        return;
    case MAPCODE_CPU:
        CPU.cycles += 12;
        MrvSetCPU(lo, a16);
        MrvSetCPU(hi, b16);
        return;
    case MAPCODE_DSP:
        CPU.cycles += 16;
        MrvSetDSP(lo, a16);
        MrvSetDSP(hi, b16);
        return;
    case MAPCODE_LSRAM:
        CPU.cycles += 16;
        if (Memory.sram_mask)
        {
            Memory.sram_data[MrvLoROMSramOffset(address)] = lo;
            // Mapped separately, as in the word read, so a word at the end of the RAM follows the
            // map instead of running past it.
            Memory.sram_data[MrvLoROMSramOffset(next)] = hi;
            CPU.sram_dirty = 1;
        }
        return;
    case MAPCODE_HSRAM:
        CPU.cycles += 16;
        if (Memory.sram_mask)
        {
            Memory.sram_data[MrvHiROMSramOffset(address)] = lo;
            Memory.sram_data[MrvHiROMSramOffset(next)] = hi;
            CPU.sram_dirty = 1;
        }
        return;
    case MAPCODE_C4:
        CPU.cycles += kHandlerForm ? 12 : 16;
        MrvSetC4(lo, a16);
        MrvSetC4(hi, b16);
        return;
    case MAPCODE_BWRAM:
        CPU.cycles += 16;
        BWRAMWindow()[address & 0x1FFF] = lo;
        BWRAMWindow()[next & 0x1FFF] = hi;
        CPU.sram_dirty = 1;
        return;
    case MAPCODE_OBC1:
        CPU.cycles += kHandlerForm ? 12 : 16;
        SetOBC1(lo, a16);
        SetOBC1(hi, b16);
        return;
    case MAPCODE_SDSP:
        CPU.cycles += kHandlerForm ? 12 : 16;
        MrvSetSetaDSP(address, lo);
        MrvSetSetaDSP(next, hi);
        return;
    case MAPCODE_SRISC:
        CPU.cycles += kHandlerForm ? 12 : 16;
        MrvSetST018(address, lo);
        MrvSetST018(next, hi);
        return;
    default:
        CPU.cycles += 16;
        return;
    }
}

// The code block's base and fetch cost for a new PC.
template <bool kHandlerForm>
uint8 *CodeBase(uint32 address, int32 &cost)
{
    uint32 block = BlockOf(address);
    MapEntry entry = Memory.read_map[block];
    // A pointer entry is already biased: adding the 16-bit PC to it gives the host address, so no
    // correction is needed and the cost comes from the block table.
    if (!MrvIsMapCode(entry))
    {
        cost = Memory.block_cycles[block];
        return reinterpret_cast<uint8 *>(entry);
    }
    // Cost for the coded areas; the PPU and CPU register areas lower it to 6.
    cost = 8;
    switch (entry)
    {
    case MAPCODE_PPU:
        cost = 6;
        // The forms place register code differently. At PC 0x2100 the handler form fetches from
        // image offset 0x2100, the general form from 0x0100.
        return kHandlerForm ? Memory.register_image : Biased(Memory.register_image, -0x2000);
    case MAPCODE_CPU:
        cost = 6;
        return kHandlerForm ? Memory.register_image : Biased(Memory.register_image, -0x4000);
    case MAPCODE_DSP:
        return kHandlerForm ? Memory.register_image : Biased(Memory.register_image, -0x6000);
    case MAPCODE_HSRAM:
        // The bias cancels the window's start: PC 0x6010 fetches from offset 0x0010.
        return Biased(Memory.sram_data, -0x6000);
    case MAPCODE_C4:
        return Biased(Memory.c4_area, -0x6000);
    case MAPCODE_BWRAM:
        return Biased(BWRAMWindow(), -0x6000);
    default:
        // Codes without a case of their own take the start of battery RAM as their base.
        return Memory.sram_data;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// General form

uint8 MrvGetByte(uint32 address)
{
    uint32 block = BlockOf(address);
    MapEntry entry = Memory.read_map[block];
    if (!MrvIsMapCode(entry))
    {
        CPU.cycles += Memory.block_cycles[block];
        // Notes that the current instruction read RAM. Writes in this file's general form clear
        // the pointer again, while reads through a MapCode leave it as it is.
        if (Memory.block_holds_ram[block])
            CPU.idle_poll_ptr = CPU.opcode_start;
        return *MrvMapByte(entry, address);
    }
    return GetByteCode<false>(entry, address);
}

uint16 MrvGetWord(uint32 address)
{
    // The word starts on the last byte of its block, so both halves look up their own entry and
    // pay their own cost.
    if ((address & MEMMAP_MASK) == MEMMAP_MASK)
    {
        uint8 lo = MrvGetByte(address);
        // Set before the second read: if the next block is unmapped, its byte repeats the low one,
        // so a low byte of 0x5A gives 0x5A5A.
        OpenBus = lo;
        uint8 hi = MrvGetByte(NextAddress(address));
        return static_cast<uint16>(lo | (hi << 8));
    }
    uint32 block = BlockOf(address);
    MapEntry entry = Memory.read_map[block];
    if (!MrvIsMapCode(entry))
    {
        // Both bytes lie in one block, so the cost is simply doubled.
        CPU.cycles += Memory.block_cycles[block] << 1;
        if (Memory.block_holds_ram[block])
            CPU.idle_poll_ptr = CPU.opcode_start;
        const uint8 *p = MrvMapByte(entry, address);
        // Put together byte by byte, so neither host byte order nor alignment matters.
        return static_cast<uint16>(p[0] | (p[1] << 8));
    }
    return GetWordCode<false>(entry, address);
}

void MrvSetByte(uint8 byte, uint32 address)
{
    // Cleared for every write, whether it reaches memory, a register or nothing at all.
    CPU.idle_poll_ptr = nullptr;
    uint32 block = BlockOf(address);
    MapEntry entry = Memory.write_map[block];
    if (!MrvIsMapCode(entry))
    {
        CPU.cycles += Memory.block_cycles[block];
        uint8 *p = MrvMapByte(entry, address);
        // Called with the host address before the byte is stored. Only pointer blocks pass through
        // here; writes handled by a MapCode do not.
        MrvCheckSA1Wake(p);
        *p = byte;
        return;
    }
    SetByteCode<false>(entry, byte, address);
}

void MrvSetWord(uint16 word, uint32 address)
{
    if ((address & MEMMAP_MASK) == MEMMAP_MASK)
    {
        // The byte function does the rest for each half, including clearing idle_poll_ptr, which
        // is why this branch comes before that line.
        MrvSetByte(static_cast<uint8>(word), address);
        MrvSetByte(static_cast<uint8>(word >> 8), NextAddress(address));
        return;
    }
    CPU.idle_poll_ptr = nullptr;
    uint32 block = BlockOf(address);
    MapEntry entry = Memory.write_map[block];
    if (!MrvIsMapCode(entry))
    {
        CPU.cycles += Memory.block_cycles[block] << 1;
        uint8 *p = MrvMapByte(entry, address);
        MrvCheckSA1Wake(p);
        p[0] = static_cast<uint8>(word);
        p[1] = static_cast<uint8>(word >> 8);
        return;
    }
    SetWordCode<false>(entry, word, address);
}

// Gives a base to which the caller adds the 16-bit address, whereas MrvGetMemPointer has it added
// already. Null comes back for codes with no memory behind them, so callers must check.
uint8 *GetBasePointer(uint32 address)
{
    MapEntry entry = Memory.read_map[BlockOf(address)];
    if (!MrvIsMapCode(entry))
        return reinterpret_cast<uint8 *>(entry);
    // The mask folds bank 0x80 onto bank 0x00, so 0x804800 matches as well. Tested before the
    // switch, so it wins over whatever code the block carries.
    if (Settings.has_spc7110 && (address & 0x7FFFFF) == 0x4800)
        return s7r.stream_buf;
    switch (entry)
    {
    case MAPCODE_PPU:
    case MAPCODE_CPU:
        return Memory.register_image;
    case MAPCODE_DSP:
        return Biased(Memory.register_image, -0x6000);
    case MAPCODE_LSRAM:
        return Memory.sram_data;
    case MAPCODE_HSRAM:
        // Biased so that base + 0x6010 lands on offset 0x0010 of battery RAM.
        return Biased(Memory.sram_data, -0x6000);
    case MAPCODE_C4:
        return Biased(Memory.c4_area, -0x6000);
    case MAPCODE_BWRAM:
        return Biased(BWRAMWindow(), -0x6000);
    case MAPCODE_7ROM:
        return Get7110BasePtr(address);
    case MAPCODE_7RAM:
        return s7r.stream_buf;
    case MAPCODE_OBC1:
        return GetBasePointerOBC1(address);
    case MAPCODE_SDSP:
        return Memory.sram_data;
    default:
        return nullptr;
    }
}

uint8 *MrvGetMemPointer(uint32 address)
{
    MapEntry entry = Memory.read_map[BlockOf(address)];
    if (!MrvIsMapCode(entry))
        return MrvMapByte(entry, address);
    if (Settings.has_spc7110 && (address & 0x7FFFFF) == 0x4800)
        return s7r.stream_buf;
    // Signed, so subtracting an area's start may go below zero without wrapping as an unsigned
    // value would.
    intptr_t a16 = address & 0xFFFF;
    switch (entry)
    {
    case MAPCODE_PPU:
        return Biased(Memory.register_image, a16 - 0x2000);
    case MAPCODE_CPU:
        return Biased(Memory.register_image, a16 - 0x4000);
    case MAPCODE_DSP:
        return Biased(Memory.register_image, a16 - 0x6000);
    case MAPCODE_LSRAM:
        return Biased(Memory.sram_data, a16);
    case MAPCODE_HSRAM:
        // The area's start comes off directly here: 0x6010 gives offset 0x0010.
        return Biased(Memory.sram_data, a16 - 0x6000);
    case MAPCODE_C4:
        return Biased(Memory.c4_area, a16 - 0x6000);
    case MAPCODE_BWRAM:
        return Biased(BWRAMWindow(), a16 - 0x6000);
    case MAPCODE_7RAM:
        return s7r.stream_buf + a16;
    case MAPCODE_OBC1:
        return GetMemPointerOBC1(address);
    case MAPCODE_SDSP:
        return Memory.sram_data;
    default:
        return nullptr;
    }
}

void MrvSetPCBase(uint32 address)
{
    int32 cost;
    uint8 *base = CodeBase<false>(address, cost);
    // Kept as an integer beside pc_ptr: their difference is the 16-bit PC. Both must change
    // together, or a PC worked out from them would be wrong.
    CPU.pc_bank_base = reinterpret_cast<uintptr_t>(base);
    CPU.pc_ptr = Biased(base, address & 0xFFFF);
    CPU.fetch_cycles = cost;
    // A two-byte fetch costs twice the single one; stored here so that it need not be worked out
    // at each fetch.
    CPU.fetch_cycles_word = cost << 1;
}

// ---------------------------------------------------------------------------------------------
// Handler form

uint8 MrvGetByteCode(CpuLive &live, MapEntry code, uint32 address)
{
    // The live values go out before the switch and come back after it, so a register read sees the
    // current cycle count and its charge is not lost.
    Publish(live);
    uint8 byte = GetByteCode<true>(code, address);
    Reload(live);
    return byte;
}

uint16 MrvGetWordSlow(CpuLive &live, uint32 address)
{
    if ((address & MEMMAP_MASK) == MEMMAP_MASK)
    {
        // No publish here: the byte calls take the live values themselves and handle each half by
        // its own block.
        uint8 lo = MrvGetByte(live, address);
        OpenBus = lo;
        uint8 hi = MrvGetByte(live, NextAddress(address));
        return static_cast<uint16>(lo | (hi << 8));
    }
    Publish(live);
    // The entry is used as a code without a test, so callers must serve pointer blocks on their
    // own; here such an entry would match no case and read as open bus.
    uint16 word = GetWordCode<true>(Memory.read_map[BlockOf(address)], address);
    Reload(live);
    return word;
}

void MrvSetByteCode(CpuLive &live, MapEntry code, uint32 address, uint8 byte)
{
    Publish(live);
    SetByteCode<true>(code, byte, address);
    Reload(live);
}

void MrvSetWordSlow(CpuLive &live, uint32 address, uint16 word)
{
    if ((address & MEMMAP_MASK) == MEMMAP_MASK)
    {
        // Low byte first, as in the general form; each half finds its own block, so one may reach
        // RAM and the other a register.
        MrvSetByte(live, address, static_cast<uint8>(word));
        MrvSetByte(live, NextAddress(address), static_cast<uint8>(word >> 8));
        return;
    }
    CPU.idle_poll_ptr = nullptr;
    Publish(live);
    // As in the slow read, the entry must be a MapCode: a pointer entry would fall to the default
    // case and the write would be dropped.
    SetWordCode<true>(Memory.write_map[BlockOf(address)], word, address);
    Reload(live);
}

uint8 *MrvSetPCBase(CpuLive &live, uint32 address)
{
    int32 cost;
    uint8 *base = CodeBase<true>(address, cost);
    CPU.pc_bank_base = reinterpret_cast<uintptr_t>(base);
    CPU.fetch_cycles = cost;
    CPU.fetch_cycles_word = cost << 1;
    // Only the live PC moves; CPU.pc_ptr keeps its old value until the next publish, so code
    // reading it before then sees the address from before the jump.
    live.pc = Biased(base, address & 0xFFFF);
    return live.pc;
}
