// Hand-built memory maps for tests: a fresh Memory with every block unmapped, then blocks
// placed one range at a time.
#pragma once

#include "core/memmap.h"

namespace mrvtest {

// Memory.Init plus ClearMaps, and the CPU fields the bus touches zeroed. Returns false when
// the buffers cannot be allocated.
bool FreshMemory();

// Blocks of bank `bank` from 16-bit offset lo to hi (inclusive), each a host pointer such that
// the byte at A16 is buffer[bias + A16].
void MapHost(uint32 bank, uint32 lo, uint32 hi, uint8 *buffer, intptr_t bias, uint8 speed = 8,
             uint8 ram = 0, uint8 rom = 0);
// The same blocks given a MapCode, in both maps.
void MapCodeBlocks(uint32 bank, uint32 lo, uint32 hi, MapCode code);

inline uint32 BlockIndex(uint32 address) { return (address >> 12) & 0xFFF; }

}  // namespace mrvtest
