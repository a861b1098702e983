/*
 * Resets Memory and the CPU, then fills map entries block by block, 4 KB at a time.
 */
#include "tests/support/memory_map.h"

#include <cstring>

#include "core/cpu_loop.h"

namespace mrvtest {

bool FreshMemory()
{
    Memory.Deinit();
    if (!Memory.Init())
        return false;
    Memory.ClearMaps();
    memset(&CPU, 0, sizeof(CPU));
    return true;
}

void MapHost(uint32 bank, uint32 lo, uint32 hi, uint8 *buffer, intptr_t bias, uint8 speed,
             uint8 ram, uint8 rom)
{
    // Steps one block at a time: bank 0x7E, offsets 0x2000 to 0x3FFF, sets entries 0x7E2 and
    // 0x7E3. Both maps get the same entry, so writes land where reads look.
    for (uint32 a = lo; a <= hi; a += 0x1000)
    {
        uint32 b = BlockIndex((bank << 16) | a);
        Memory.read_map[b] = Memory.write_map[b] = MrvMapEntry(buffer, bias);
        Memory.block_cycles[b] = speed;
        Memory.block_holds_ram[b] = ram;
        Memory.block_holds_rom[b] = rom;
    }
}

void MapCodeBlocks(uint32 bank, uint32 lo, uint32 hi, MapCode code)
{
    for (uint32 a = lo; a <= hi; a += 0x1000)
    {
        uint32 b = BlockIndex((bank << 16) | a);
        Memory.read_map[b] = Memory.write_map[b] = code;
    }
}

}  // namespace mrvtest
