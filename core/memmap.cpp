// The memory block: allocation and release of the console's memories, the pointer mirrors,
// the small map edits, the header text accessors and the BS-X name tests.
#include "core/memmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "chips/c4.h"
#include "chips/sa1.h"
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

// Where the running SA-1 writes its character conversions into the image buffer
// (chips/sa1.cpp, core/dma.cpp); the C4's RAM is the other such area.
constexpr uint32 kSA1Scratch = 0x7F0000;

// How far past the image's start the writable blocks of a map reach (0 when none points into
// it).
size_t WritableMapReach(const MapEntry *map, const uint8 *image)
{
    const uintptr_t lo = reinterpret_cast<uintptr_t>(image);
    const uintptr_t hi = lo + CMemory::MAX_ROM_SIZE;
    size_t reach = 0;
    for (uint32 b = 0; b < MEMMAP_NUM_BLOCKS; b++) {
        if (MrvIsMapCode(map[b]))
            continue;
        const uintptr_t first = map[b] + ((b << MEMMAP_SHIFT) & 0xFFFF);
        const uintptr_t end = first + MEMMAP_BLOCK_SIZE;
        if (end > lo && first < hi && end - lo > reach)
            reach = end - lo;
    }
    return reach;
}

// The main CPU's and the SA-1's write maps, both of which the running machine writes through.
void NoteWritableMaps(CMemory &memory)
{
    memory.NoteImageWrite(WritableMapReach(memory.write_map, memory.rom_image));
    memory.NoteImageWrite(WritableMapReach(SA1.write_map, memory.rom_image));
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

    image_dirty_end = 0;  // calloc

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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Thirty-two bytes a step where the CPU has AVX2; moves bytes and count past what it added.
__attribute__((target("avx2"))) static uint64 ByteSumWide(const uint8 *&bytes, size_t &count)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i lanes = zero;
    for (; count >= 32; count -= 32, bytes += 32)
        lanes = _mm256_add_epi64(
            lanes, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes)), zero));
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    return static_cast<uint64>(_mm_cvtsi128_si64(half)) +
           static_cast<uint64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}
#endif

uint32 MrvByteSum(const uint8 *bytes, size_t count)
{
    uint64 total = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        total = ByteSumWide(bytes, count);
#endif
#if defined(__SSE2__)
    // Sixteen bytes a step, added into two 64-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    for (; count >= 16; count -= 16, bytes += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(v, zero));
    }
    total += static_cast<uint64>(_mm_cvtsi128_si64(lanes)) +
             static_cast<uint64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
    for (; count; count--)
        total += *bytes++;
    return static_cast<uint32>(total);
}

void CMemory::NoteImageWrite(size_t end)
{
    constexpr size_t kMax = MAX_ROM_SIZE;
    if (end > image_dirty_end)
        image_dirty_end = static_cast<uint32>(end < kMax ? end : kMax);
}

void CMemory::NoteImageWrite(const uint8 *byte)
{
    // Addresses, as the byte may lie in another buffer.
    const uintptr_t at = reinterpret_cast<uintptr_t>(byte);
    const uintptr_t lo = reinterpret_cast<uintptr_t>(rom_image);
    if (rom_image && at >= lo && at - lo < MAX_ROM_SIZE)
        NoteImageWrite(static_cast<size_t>(at - lo) + 1);
}

void CMemory::ClearImageTail()
{
    constexpr uint32 kMax = MAX_ROM_SIZE;
    const uint32 from = calculated_size < kMax ? calculated_size : kMax;
    // The maps are those of the cartridge that ran last, or the ones this load's layout made.
    NoteWritableMaps(*this);
    auto clear = [&](uint32 lo, uint32 hi) {
        lo = lo > from ? lo : from;
        if (hi > lo)
            std::memset(rom_image + lo, 0, hi - lo);
    };
    clear(from, image_dirty_end);
    const uint32 c4 = static_cast<uint32>(c4_area - rom_image);
    clear(c4, c4 + C4_RAM_SIZE);
    clear(kSA1Scratch, kMax);
#ifndef NDEBUG
    // A writer that did not say how far it wrote shows here in the checked builds.
    for (uint32 i = from; i < kMax; i += 8) {
        uint64 w;
        std::memcpy(&w, rom_image + i, 8);
        if (w) {
            std::fprintf(stderr, "image byte past the noted end: 0x%X (end 0x%X)\n",
                         static_cast<unsigned>(i), static_cast<unsigned>(image_dirty_end));
            std::abort();
        }
    }
#endif
    image_dirty_end = from;
}

void CMemory::ClearMaps()
{
    // What the outgoing maps could write stays noted for the next load's clear.
    if (rom_image)
        NoteWritableMaps(*this);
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
