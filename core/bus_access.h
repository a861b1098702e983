// The main CPU's bus: every access of the 24-bit address space walks Memory's maps, charges
// the block's cost in master cycles and either touches host memory or calls a register handler.
//
// Two forms share the names:
// - the general form (DMA, HDMA, reset, cheats, saved states, the C4 engine) works on
//   CPU.cycles and CPU.pc_ptr and takes plain arguments: MrvSetByte(byte, address);
// - the handler form (the 65c816 instruction handlers) works on the interpreter's live values
//   and takes them as its first argument: MrvSetByte(LiveCPU, address, byte).
// The live-state parameter keeps a call in the wrong form from compiling.
#pragma once

#include "chips/sa1.h"
#include "core/cpu_loop.h"
#include "core/memmap.h"
#include "core/port.h"

// General form.
uint8 MrvGetByte(uint32 address);
uint16 MrvGetWord(uint32 address);
void MrvSetByte(uint8 byte, uint32 address);
void MrvSetWord(uint16 word, uint32 address);
// The host base of the address's block (base + (address & 0xFFFF) is the byte), or null
// where there is no host memory. The base is good for every 16-bit offset of the bank.
uint8 *GetBasePointer(uint32 address);
// A host pointer to the byte itself, or null.
uint8 *MrvGetMemPointer(uint32 address);
// Chooses the code block for a new PC: sets CPU.pc_bank_base, CPU.pc_ptr and the fetch costs.
void MrvSetPCBase(uint32 address);

// Handler form. Before a register handler runs, the live cycle count, code pointer and P are
// stored into CPU.cycles, CPU.pc_ptr and Registers.processor_status; afterwards the live
// values are taken back from there (a write may start a DMA that adds cycles). Host memory is
// handled inline here; MapCode blocks and split words go out of line.
inline uint8 MrvGetByte(CpuLive &live, uint32 address);
inline uint16 MrvGetWord(CpuLive &live, uint32 address);
inline void MrvSetByte(CpuLive &live, uint32 address, uint8 byte);
inline void MrvSetWord(CpuLive &live, uint32 address, uint16 word);
// Sets CPU.pc_bank_base and the fetch costs, and returns the new code pointer (also stored
// in live.pc).
uint8 *MrvSetPCBase(CpuLive &live, uint32 address);

// A byte or word passed in the other form's order is refused at compile time: these exact
// matches for the swapped argument types win overload resolution and are deleted.
void MrvSetByte(uint32 address, uint8 byte) = delete;
void MrvSetWord(uint32 address, uint16 word) = delete;
void MrvSetByte(CpuLive &live, uint8 byte, uint32 address) = delete;
void MrvSetWord(CpuLive &live, uint16 word, uint32 address) = delete;

// True when a code pointer has left the 64 KB bank of the current code block. Code fetched
// straight through the pointer must not run on into whatever follows the bank: the
// interpreter re-bases (MrvSetPCBase with PB and the PC wrapped to 16 bits) when this holds.
// Every buffer that code can run from carries a guard past its end for the operand bytes of
// one instruction.
inline bool MrvCodeLeftBank(const uint8 *pc)
{
    return reinterpret_cast<uintptr_t>(pc) - CPU.pc_bank_base > 0xFFFF;
}

// Offsets into the battery-RAM buffer for the two battery-RAM map codes. The header's mask is
// kept as reported; addressing is capped to the 128 KB buffer.
inline uint32 MrvLoROMSramOffset(uint32 address)
{
    return (((address & 0xFF0000) >> 1) | (address & 0x7FFF)) & Memory.sram_mask &
           (CMemory::SRAM_SIZE - 1);
}

inline uint32 MrvHiROMSramOffset(uint32 address)
{
    return ((address & 0x7FFF) - 0x6000 + ((address & 0xF0000) >> 3)) & Memory.sram_mask &
           (CMemory::SRAM_SIZE - 1);
}

// Out-of-line parts of the handler form.
uint8 MrvGetByteCode(CpuLive &live, MapEntry code, uint32 address);
uint16 MrvGetWordSlow(CpuLive &live, uint32 address);
void MrvSetByteCode(CpuLive &live, MapEntry code, uint32 address, uint8 byte);
void MrvSetWordSlow(CpuLive &live, uint32 address, uint16 word);

inline void MrvCheckSA1Wake(const uint8 *p)
{
    if (p == SA1.wake_write_1 || p == SA1.wake_write_2)
    {
        SA1.running = SA1.opcode_table ? 1 : 0;
        SA1.idle_poll_hits = 0;
    }
}

inline uint8 MrvGetByte(CpuLive &live, uint32 address)
{
    uint32 block = (address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1);
    MapEntry entry = Memory.read_map[block];
    if (MrvIsMapCode(entry))
        return MrvGetByteCode(live, entry, address);
    live.cycles += Memory.block_cycles[block];
    if (Memory.block_holds_ram[block])
        CPU.idle_poll_ptr = CPU.opcode_start;
    return *MrvMapByte(entry, address);
}

inline uint16 MrvGetWord(CpuLive &live, uint32 address)
{
    uint32 block = (address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1);
    MapEntry entry = Memory.read_map[block];
    if ((address & MEMMAP_MASK) == MEMMAP_MASK || MrvIsMapCode(entry))
        return MrvGetWordSlow(live, address);
    live.cycles += Memory.block_cycles[block] << 1;
    if (Memory.block_holds_ram[block])
        CPU.idle_poll_ptr = CPU.opcode_start;
    const uint8 *p = MrvMapByte(entry, address);
    return static_cast<uint16>(p[0] | (p[1] << 8));
}

inline void MrvSetByte(CpuLive &live, uint32 address, uint8 byte)
{
    CPU.idle_poll_ptr = nullptr;
    uint32 block = (address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1);
    MapEntry entry = Memory.write_map[block];
    if (MrvIsMapCode(entry))
    {
        MrvSetByteCode(live, entry, address, byte);
        return;
    }
    live.cycles += Memory.block_cycles[block];
    uint8 *p = MrvMapByte(entry, address);
    MrvCheckSA1Wake(p);
    *p = byte;
}

inline void MrvSetWord(CpuLive &live, uint32 address, uint16 word)
{
    uint32 block = (address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1);
    MapEntry entry = Memory.write_map[block];
    if ((address & MEMMAP_MASK) == MEMMAP_MASK || MrvIsMapCode(entry))
    {
        MrvSetWordSlow(live, address, word);
        return;
    }
    CPU.idle_poll_ptr = nullptr;
    live.cycles += Memory.block_cycles[block] << 1;
    uint8 *p = MrvMapByte(entry, address);
    MrvCheckSA1Wake(p);
    p[0] = static_cast<uint8>(word);
    p[1] = static_cast<uint8>(word >> 8);
}
