// The memory block: allocation and release of the console's memories, the pointer mirrors,
// the small map edits, the header text accessors and the BS-X name tests.
#include "core/memmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/ppu.h"

CMemory Memory;

uint8 *ROM = nullptr;
uint8 *SRAM = nullptr;
uint8 *RegRAM = nullptr;
uint8 *SFXPlotTable = nullptr;

namespace {

// Map entries are biased by up to a bank below their buffer and reach up to a bank past it,
// and code may run a few operand bytes past a bank's end before the interpreter re-bases. Every
// buffer the maps can point into therefore sits between zeroed guards of a bank (plus slack),
// so any base + 16-bit offset stays inside its allocation.
constexpr size_t kGuardLead = CMemory::GUARD_LEAD;
constexpr size_t kGuardTail = CMemory::GUARD_TAIL;

uint8 *AllocGuarded(size_t size, uint8 *&alloc)
{
    alloc = static_cast<uint8 *>(calloc(kGuardLead + size + kGuardTail, 1));
    return alloc ? alloc + kGuardLead : nullptr;
}

const size_t kTileCacheSize[3] = {0x80000, 0x40000, 0x20000};
const size_t kTileCachedSize[3] = {0x1000, 0x800, 0x400};

}  // namespace

bool8 CMemory::Init()
{
    // A previous cartridge's buffers are released first, never leaked.
    if (block_alloc || work_ram_alloc || sram_alloc || bsx_ram_alloc || vram || sfx_plot_alloc)
        Deinit();

    work_ram = AllocGuarded(WORK_RAM_SIZE, work_ram_alloc);
    sram_data = AllocGuarded(SRAM_SIZE, sram_alloc);
    vram = static_cast<uint8 *>(calloc(VRAM_SIZE, 1));
    uint8 *block = AllocGuarded(BLOCK_SIZE, block_alloc);
    bsx_ram = AllocGuarded(BSX_RAM_SIZE, bsx_ram_alloc);
    sfx_plot_alloc = static_cast<uint8 *>(calloc(SFX_PLOT_TABLE_SIZE, 1));
    register_image = nullptr;

    bool ok = work_ram && sram_data && vram && block && bsx_ram && sfx_plot_alloc;
    for (int i = 0; i < 3; i++)
    {
        IPPU.tile_cache[i] = static_cast<uint8 *>(calloc(kTileCacheSize[i], 1));
        IPPU.tile_cached[i] = static_cast<uint8 *>(calloc(kTileCachedSize[i], 1));
        ok = ok && IPPU.tile_cache[i] && IPPU.tile_cached[i];
    }
    if (!ok)
    {
        Deinit();
        return FALSE;
    }

    register_image = block;
    rom_image = block + 0x8000;
    c4_area = block + 0x418000;

    ROM = rom_image;
    SRAM = sram_data;
    RegRAM = register_image;
    SFXPlotTable = sfx_plot_alloc;

    sdd1_data = nullptr;
    sdd1_index = nullptr;
    sdd1_data_size = 0;
    return TRUE;
}

void CMemory::Deinit()
{
    free(work_ram_alloc);
    free(sram_alloc);
    free(vram);
    free(block_alloc);
    free(bsx_ram_alloc);
    free(sfx_plot_alloc);
    work_ram_alloc = sram_alloc = block_alloc = bsx_ram_alloc = sfx_plot_alloc = nullptr;
    work_ram = sram_data = vram = bsx_ram = nullptr;
    register_image = rom_image = c4_area = bwram_window = nullptr;

    for (int i = 0; i < 3; i++)
    {
        free(IPPU.tile_cache[i]);
        free(IPPU.tile_cached[i]);
        IPPU.tile_cache[i] = nullptr;
        IPPU.tile_cached[i] = nullptr;
    }

    ROM = SRAM = RegRAM = SFXPlotTable = nullptr;

    // Nothing may lead into the released buffers.
    ClearMaps();

    FreeSDD1Data();
    sdd1_data_size = 0;
    Safe(nullptr);
}

uint32 MrvByteSum(const uint8 *bytes, size_t count)
{
    uint32 total = 0;
    for (size_t i = 0; i < count; i++)
        total += bytes[i];
    return total;
}

void CMemory::ClearImageTail()
{
    constexpr uint32 kMax = MAX_ROM_SIZE;
    const uint32 from = calculated_size < kMax ? calculated_size : kMax;
    uint8 *lo = rom_image + from;
    uint8 *hi = rom_image + kMax;
#ifdef __linux__
    // The whole pages inside go back to the system, which maps them as zeros when next touched:
    // a small image does not make the rest of the 8 MB resident (writing zeros would fault in
    // every page), and pages nothing wrote cost nothing.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uint8 *a = reinterpret_cast<uint8 *>((reinterpret_cast<uintptr_t>(lo) + page - 1) & ~(page - 1));
    uint8 *b = reinterpret_cast<uint8 *>(reinterpret_cast<uintptr_t>(hi) & ~(page - 1));
    if (a < b && madvise(a, static_cast<size_t>(b - a), MADV_DONTNEED) == 0) {
        std::memset(lo, 0, static_cast<size_t>(a - lo));
        std::memset(b, 0, static_cast<size_t>(hi - b));
        return;
    }
#endif
    std::memset(lo, 0, static_cast<size_t>(hi - lo));
}

void CMemory::ClearMaps()
{
    std::fill(std::begin(read_map), std::end(read_map), static_cast<MapEntry>(MAPCODE_NONE));
    std::fill(std::begin(write_map), std::end(write_map), static_cast<MapEntry>(MAPCODE_NONE));
    std::memset(block_cycles, 8, sizeof(block_cycles));
    std::memset(block_holds_ram, 0, sizeof(block_holds_ram));
    std::memset(block_holds_rom, 0, sizeof(block_holds_rom));
}

void CMemory::WriteProtectROM()
{
    memmove(write_map, read_map, sizeof(write_map));
    for (int i = 0; i < MEMMAP_NUM_BLOCKS; i++)
        if (block_holds_rom[i])
            write_map[i] = MAPCODE_NONE;
}

void CMemory::FixROMSpeed()
{
    for (int i = 0x800; i < MEMMAP_NUM_BLOCKS; i++)
        if (block_holds_rom[i])
            block_cycles[i] = static_cast<uint8>(CPU.fastrom_cycles);
}

void CMemory::SPC7110Sram(uint8 value)
{
    MapEntry code = (value & 0x80) ? MAPCODE_HSRAM : MAPCODE_7SRM;
    read_map[0x006] = code;
    read_map[0x007] = code;
    read_map[0x306] = code;
    read_map[0x307] = code;
}

const char *CMemory::TVStandard()
{
    return Settings.pal ? "PAL" : "NTSC";
}

const char *CMemory::Speed()
{
    return (map_mode & 0x10) ? "120ns" : "200ns";
}

const char *CMemory::MapType()
{
    return is_hirom ? "HiROM" : "LoROM";
}

// The cartridge information window calls this and Size from its own thread: each thread gets
// its own buffer, overwritten by its next call.
const char *CMemory::StaticRAMSize()
{
    thread_local char text[20];
    if (sram_size_code > 16)
        strcpy(text, "Corrupt");
    else
        snprintf(text, sizeof(text), "%dKb", static_cast<int>((sram_mask + 1) >> 10));
    return text;
}

const char *CMemory::Size()
{
    thread_local char text[20];
    if (header_rom_size < 7 || header_rom_size > 30)
        strcpy(text, "Corrupt");
    else
        snprintf(text, sizeof(text), "%dMbits", 1 << (header_rom_size - 7));
    return text;
}

const char *CMemory::MapMode()
{
    static char text[4];
    snprintf(text, sizeof(text), "%02x", map_mode & 0xEF);
    return text;
}

const char *CMemory::ROMID()
{
    return rom_id;
}

int check_char(unsigned c)
{
    c &= 0xFF;
    return ((c & 0x80) && ((c - 0x20) & 0x40)) ? 1 : 0;
}

// Reads up to one byte past the 16 name bytes (a lead byte in the last place); callers pass
// the name inside the 32-byte header.
int bs_name(const uint8 *p)
{
    int count = 0;
    int i = 0;
    while (i < 16)
    {
        unsigned c = p[i];
        if (check_char(c))
        {
            unsigned d = p[i + 1];
            if (d < 0x20 && !(count == 11 && d == 0))
                return -1;
            count++;
            i += 2;
        }
        else if (c == 0)
        {
            if (count == 0)
                return -1;
            i++;
        }
        else if (c < 0x20)
            return -1;
        else if (c <= 0x7F)
        {
            count++;
            i++;
        }
        else
        {
            if (c < 0xA0 || c > 0xEF)
                return -1;
            count++;
            i++;
        }
    }
    return count > 0 ? 0 : -1;
}

int is_bsx(const uint8 *h)
{
    if (h[0x19] & 0x4F)
        return -1;
    if (h[0x1A] != 0x33 && h[0x1A] != 0xFF)
        return -1;
    unsigned w = h[0x16] | (h[0x17] << 8);
    if (w != 0 && w != 0xFFFF)
    {
        if ((w & 0x040F) != 0 || h[0x16] > 0xC0)
            return -1;
    }
    if ((h[0x18] & 0xCE) != 0 || (h[0x18] & 0x30) == 0)
        return -1;
    if (h[0x15] & 3)
        return -1;
    if ((h[0x13] != 0 && h[0x13] != 0xFF) || h[0x14] != 0)
        return -1;
    if (bs_name(h) != 0)
        return -1;
    return 0;
}
