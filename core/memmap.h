// The console's memories and its 24-bit address map: the one CMemory object `Memory`.
#pragma once

#include <cstdint>

#include "core/port.h"

// The 24-bit address space is 4096 blocks of 4 KB.
enum
{
    MEMMAP_BLOCK_SIZE = 0x1000,
    MEMMAP_NUM_BLOCKS = 0x1000,
    MEMMAP_SHIFT = 12,
    MEMMAP_MASK = MEMMAP_BLOCK_SIZE - 1
};

// Special values of a map entry. Any entry of MAPCODE_COUNT or more is a biased host base.
enum MapCode
{
    MAPCODE_PPU = 0,       // PPU-side registers
    MAPCODE_CPU = 1,       // CPU-side registers
    MAPCODE_DSP = 2,       // DSP-1 / DSP-2 window
    MAPCODE_LSRAM = 3,     // LoROM battery RAM
    MAPCODE_HSRAM = 4,     // HiROM battery RAM
    MAPCODE_NONE = 5,      // unmapped: reads give OpenBus, writes are dropped
    MAPCODE_DEBUG = 6,     // never placed
    MAPCODE_C4 = 7,        // C4 window
    MAPCODE_BWRAM = 8,     // SA-1 BW-RAM window at $6000-$7FFF
    MAPCODE_BWBITMAP = 9,  // SA-1's own maps only
    MAPCODE_BWBITMAP2 = 10,// SA-1's own maps only
    MAPCODE_SA1SRAM = 11,  // never placed
    MAPCODE_7ROM = 12,     // SPC7110 data ROM
    MAPCODE_7RAM = 13,     // SPC7110 decompression stream
    MAPCODE_7SRM = 14,     // SPC7110 battery RAM, read side only
    MAPCODE_OBC1 = 15,     // OBC1 window
    MAPCODE_SDSP = 16,     // Seta ST-010 / ST-011
    MAPCODE_SRISC = 17,    // Seta ST-018
    MAPCODE_COUNT = 18
};

// A map entry: a MapCode, or a host base biased so that entry + (address & 0xFFFF) is the
// byte. The bias may put the value below its buffer, so entries are integers, never pointers;
// only entry + offset is ever turned into a pointer.
typedef uintptr_t MapEntry;

inline MapEntry MrvMapEntry(const uint8 *buffer, intptr_t bias)
{
    return reinterpret_cast<uintptr_t>(buffer) + static_cast<uintptr_t>(bias);
}

inline bool MrvIsMapCode(MapEntry entry)
{
    return entry < MAPCODE_COUNT;
}

// The sum of count bytes, modulo 2^32: the header checksums' plain byte sum.
uint32 MrvByteSum(const uint8 *bytes, size_t count);

inline uint8 *MrvMapByte(MapEntry entry, uint32 address)
{
    return reinterpret_cast<uint8 *>(entry + (address & 0xFFFF));
}

class CMemory
{
  public:
    enum
    {
        MAX_ROM_SIZE = 0x800000,        // the largest image; a load may write 512 bytes more
        BLOCK_SIZE = 0x808200,          // register image + ROM image with scratch areas
        WORK_RAM_SIZE = 0x20000,
        VRAM_SIZE = 0x10000,
        SRAM_SIZE = 0x20000,            // the battery-RAM buffer; every access stays inside it
        BSX_RAM_SIZE = 0x80000,
        SFX_PLOT_TABLE_SIZE = 0x100000, // the GSU plot tables (own allocation)
        // Zeroed guards around every buffer the maps can point into (work RAM, battery RAM,
        // the block, BS-X): a biased base plus any 16-bit offset, and a few operand bytes of
        // code run past a bank's end, stay inside the allocation.
        GUARD_LEAD = 0x10000,
        GUARD_TAIL = 0x10010
    };

    uint8 *work_ram;                  // 128 KB
    uint8 *rom_image;                 // block start + 0x8000
    uint8 *vram;                      // 64 KB
    uint8 *sram_data;                 // 128 KB battery RAM, also the SA-1's BW-RAM
    uint8 *bwram_window;              // 8 KB of BW-RAM the main CPU sees at $6000-$7FFF (SA-1)
    uint8 *register_image;            // 32 KB register image = block start
    uint8 *c4_area;                   // rom_image + 0x410000
    bool8 is_hirom;
    bool8 is_lorom;
    uint32 sram_mask;                 // (1024 << sram_size_code) - 1, 0 without battery RAM
    uint8 sram_size_code;
    MapEntry read_map[MEMMAP_NUM_BLOCKS];
    MapEntry write_map[MEMMAP_NUM_BLOCKS];
    uint8 block_cycles[MEMMAP_NUM_BLOCKS];
    uint8 block_holds_ram[MEMMAP_NUM_BLOCKS];
    uint8 block_holds_rom[MEMMAP_NUM_BLOCKS];
    char header_name[23];
    char rom_id[5];
    char company_code[3];
    uint8 map_mode;                   // bit 4 = FastROM
    uint8 cart_type;
    uint8 header_rom_size;
    int32 frames_per_second;          // 50 or 60
    int32 copier_header_count;
    uint32 calculated_size;
    uint32 actual_checksum;
    bool8 checksum_from_layout;       // the layout summed its own banks: actual_checksum stands
    uint32 header_checksum;
    uint32 header_checksum_complement;
    uint8 *sdd1_index;
    uint8 *sdd1_data;
    uint32 sdd1_index_entries;
    uint32 sdd1_log_count_saved;
    uint32 sdd1_log_count;
    uint8 sdd1_log[8192];
    char rom_path[1024];
    uint8 region_code;
    uint32 rom_crc32;
    uint8 *bsx_ram;                   // 512 KB

    // Bytes in Memory.sdd1_data (0 when no pack is loaded).
    uint32 sdd1_data_size;

    // --- memory block (core/memmap.cpp) ---
    bool8 Init();
    void Deinit();
    // Sets every map entry to MAPCODE_NONE, every speed to 8 and every flag to 0; each layout
    // starts with it, so no entry of an earlier cartridge survives.
    void ClearMaps();
    void WriteProtectROM();
    void FixROMSpeed();
    void SPC7110Sram(uint8 value);
    const char *TVStandard();
    const char *Speed();
    const char *MapType();
    const char *StaticRAMSize();
    const char *Size();
    const char *MapMode();
    const char *ROMID();

    // --- cartridge loading (core/loadzip.cpp, core/memmap_*.cpp) ---
    // Layouts.
    void MapRAM();
    void MapExtraRAM();
    void LoROMMap();
    void HiROMMap();
    void TalesROMMap(uint8 interleaved);
    void AlphaROMMap();
    void SuperFXROMMap();
    void SA1ROMMap();
    void LoROM24MBSMap();
    void SRAM512KLoROMMap();
    void SufamiTurboLoROMMap();
    void BSLoROMMap();
    void BSHiROMMap();
    void JumboLoROMMap();
    void SPC7110HiROMMap();
    // Image loading.
    bool8 LoadROM(const char *path);
    // LoadROM for an image held in memory (the fuzz targets): name stands for the file's name
    // (a ".zip" one is read as an archive); no further parts, no file read for the image.
    bool8 LoadROMFromMemory(const char *name, const uint8 *data, size_t size);
    // Both of them: data null reads path's files.
    bool8 LoadImage(const char *path, const uint8 *data, size_t size);
    void CheckForIPSPatch(const char *rom_filename, uint8 header, int32 &rom_size);
    // Zeroes the image past calculated_size: nothing an earlier cartridge, a patch or a chip
    // left there shows to the next one.
    void ClearImageTail();
    int ScoreHiROM(uint8 skip_header);
    int ScoreLoROM(uint8 skip_header);
    // Identification and fixes.
    void InitROM(uint8 interleaved);
    const char *KartContents();
    bool8 AllASCII(const uint8 *bytes, int length);
    char *Safe(const char *text);
    void ApplyROMFixes();
    // Battery RAM files and the S-DD1 pack.
    bool8 LoadSRAM(const char *path);
    // TRUE when a file was written. A save that fails keeps the old file, says why on standard
    // error and on the picture, and leaves the reason in SRAMSaveError.
    bool8 SaveSRAM(const char *path);
    // Why the last SaveSRAM failed (the system's reason, e.g. "No space left on device"); ""
    // when it wrote its file or had nothing to write.
    const char *SRAMSaveError() const;
    void FreeSDD1Data();

    // --- allocation bookkeeping (core/memmap.cpp) ---
    // Start of each allocation; the buffers above point inside them past leading guards.
    uint8 *block_alloc;
    uint8 *sram_alloc;
    uint8 *work_ram_alloc;
    uint8 *bsx_ram_alloc;
    uint8 *sfx_plot_alloc;
};

extern CMemory Memory;

// Mirrors of Memory's buffers for code that does not reach the object.
extern uint8 *ROM;
extern uint8 *SRAM;
extern uint8 *RegRAM;
extern uint8 *SFXPlotTable;   // 1 MB of GSU plot tables, apart from the image and its copy

// BS-X header tests.
int is_bsx(const uint8 *header);
int bs_name(const uint8 *name);
int check_char(unsigned c);
