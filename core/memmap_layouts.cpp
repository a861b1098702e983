// The thirteen memory-map layouts and the two finishing operations.
//
// Each layout fills the read map, speeds and RAM/ROM flags of the 4096 blocks for one kind of
// cartridge. The identification clears every map first (CMemory::ClearMaps), so a block that a
// layout leaves alone reads as unmapped, never as a buffer of an earlier cartridge.
#include <cstring>
#include <initializer_list>

#include "chips/sa1.h"
#include "chips/spc7110.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/loadzip.h"

namespace {
uint8 bytes0x2000_guarded[CMemory::GUARD_LEAD + 0x2000 + CMemory::GUARD_TAIL];
}
// The public name refers to the middle of the guarded array, so sizeof still yields 0x2000 and
// users need not know about the guards.
uint8 (&bytes0x2000)[0x2000] =
    *reinterpret_cast<uint8 (*)[0x2000]>(bytes0x2000_guarded + CMemory::GUARD_LEAD);

namespace {

// The index is the top 12 bits of the 24-bit address: $7E:6000 is block 0x7E6. Masking the bank
// keeps the index inside the 4096 blocks.
inline uint32 Block(uint32 bank, uint32 a16)
{
    return ((bank & 0xFF) << 4) | ((a16 >> 12) & 0xF);
}

// One block: entry, speed and both flags.
void Set(uint32 bank, uint32 a16, MapEntry entry, uint8 cycles, uint8 ram, uint8 rom)
{
    // Does not touch write_map, which MrvProtectWriteMap derives at the end of a layout. A later
    // Set on the same block replaces the earlier one, and the layouts rely on this to lay chips
    // and RAM over image blocks.
    uint32 b = Block(bank, a16);
    Memory.read_map[b] = entry;
    Memory.block_cycles[b] = cycles;
    Memory.block_holds_ram[b] = ram;
    Memory.block_holds_rom[b] = rom;
}

// Blocks a_lo..a_hi (inclusive 16-bit offsets) of a bank, with the byte at A16 being
// buffer[bias + A16].
void Range(uint32 bank, uint32 a_lo, uint32 a_hi, const uint8 *buffer, intptr_t bias,
           uint8 ram, uint8 rom)
{
    // All blocks of the range share one entry, because the bias is relative to the 16-bit address
    // and not to the block. The step is 4 KB, so $6000 to $7FFF makes two blocks.
    for (uint32 a = a_lo; a <= a_hi; a += 0x1000)
        Set(bank, a, MrvMapEntry(buffer, bias), 8, ram, rom);
}

// Stores a code in place of a buffer entry, so the access is handled by kind, not by pointer. The
// speed is a parameter because the PPU area runs at 6 and not at 8.
void Code(uint32 bank, uint32 a_lo, uint32 a_hi, MapCode code, uint8 cycles, uint8 ram, uint8 rom)
{
    for (uint32 a = a_lo; a <= a_hi; a += 0x1000)
        Set(bank, a, static_cast<MapEntry>(code), cycles, ram, rom);
}

// Image bytes: the byte at A16 is rom_image[bias + A16]. ROM flag, speed 8.
void Image(uint32 bank, uint32 a_lo, uint32 a_hi, intptr_t bias)
{
    Range(bank, a_lo, a_hi, Memory.rom_image, bias, 0, 1);
}

enum WindowKind { WINDOW_CODE, WINDOW_SPARE, WINDOW_SRAM };

// The low half of banks $00-$3F/$80-$BF: work RAM, PPU, CPU and the layout's window.
void SystemArea(uint32 bank, MapCode window, bool spare, uint8 window_ram)
{
    // The first 8 KB of work RAM appear in each of these banks, the same bytes as $7E:0000.
    // Layouts call this first and then overwrite what differs.
    Range(bank, 0x0000, 0x1FFF, Memory.work_ram, 0, 1, 0);
    Code(bank, 0x2000, 0x3FFF, MAPCODE_PPU, 6, 0, 0);
    Code(bank, 0x4000, 0x5FFF, MAPCODE_CPU, 8, 0, 0);
    // spare takes precedence over window. The bias of -0x6000 makes $6000 the first byte of the
    // buffer. Without the ROM flag the window stays writable.
    if (spare)
        Range(bank, 0x6000, 0x7FFF, bytes0x2000, -0x6000, 0, 0);
    else
        Code(bank, 0x6000, 0x7FFF, window, 8, window_ram, 0);
}

// fold(c, n): c when c <= n - 1, else c AND (n - 1).
inline uint32 Fold(uint32 c, uint32 n)
{
    // Mirrors banks beyond the image. With n = 0x20, bank 0x25 becomes 0x05; with n = 0x60, bank
    // 0x70 becomes 0x70 AND 0x5F = 0x50, inside the last third. An n of 0 wraps to 0xFFFFFFFF and
    // returns c unchanged.
    return c <= n - 1 ? c : (c & (n - 1));
}

// x mod size; the loader guarantees a non-zero size, this keeps a zero from dividing.
inline uint32 ModSize(uint32 x, uint32 size)
{
    return size ? x % size : x;
}

void WorkRamBanks()
{
    Range(0x7E, 0x0000, 0xFFFF, Memory.work_ram, 0, 1, 0);
    Range(0x7F, 0x0000, 0xFFFF, Memory.work_ram, 0x10000, 1, 0);
}

}  // namespace

// Copies the read map and closes the ROM blocks to writes. It looks at block_holds_rom alone, so
// the flag must be right even for code blocks, and it must run after the last change to the read
// map, or writes would follow an outdated one.
void MrvProtectWriteMap()
{
    for (uint32 b = 0; b < MEMMAP_NUM_BLOCKS; b++)
        Memory.write_map[b] = Memory.block_holds_rom[b] ? static_cast<MapEntry>(MAPCODE_NONE)
                                                        : Memory.read_map[b];
}

// Finishing step for most layouts: it lays battery and work RAM over whatever image blocks were
// there, then protects the write map. It leaves block_cycles as the layout set it.
void CMemory::MapRAM()
{
    if (is_lorom) {
        // LoROM cartridges show battery RAM in the low halves of $70-$7E and, mirrored, of
        // $F0-$FE. Bank $7E is included here but is taken back by the work RAM loop below, so the
        // two loops must keep this order.
        for (uint32 bank = 0x70; bank <= 0x7E; bank++) {
            for (uint32 a = 0; a < 0x8000; a += 0x1000) {
                uint32 b = Block(bank, a);
                read_map[b] = MAPCODE_LSRAM;
                block_holds_ram[b] = 1;
                block_holds_rom[b] = 0;
                b = Block(bank + 0x80, a);
                if (bank + 0x80 <= 0xFE) {
                    read_map[b] = MAPCODE_LSRAM;
                    block_holds_ram[b] = 1;
                    block_holds_rom[b] = 0;
                }
            }
        }
    }
    for (uint32 a = 0; a < 0x10000; a += 0x1000) {
        uint32 b = Block(0x7E, a);
        read_map[b] = MrvMapEntry(work_ram, 0);
        block_holds_ram[b] = 1;
        block_holds_rom[b] = 0;
        b = Block(0x7F, a);
        read_map[b] = MrvMapEntry(work_ram, 0x10000);
        block_holds_ram[b] = 1;
        block_holds_rom[b] = 0;
    }
    MrvProtectWriteMap();
}

void CMemory::MapExtraRAM()
{
    WorkRamBanks();
    // $70-$73 show battery RAM at (b - $70) x 32 KB; the high half of $73 would pass the
    // 128 KB buffer and wraps to its start instead.
    for (uint32 bank = 0x70; bank <= 0x73; bank++) {
        for (uint32 a = 0; a < 0x10000; a += 0x1000) {
            // The bank step is 32 KB but each bank shows 64 KB, so neighbours overlap: $70:8000
            // and $71:0000 are both offset 0x8000. $73:8000 gives 0x20000, which wraps to 0.
            // Subtracting a turns the offset into the bias that an entry expects.
            uint32 offset = ((bank - 0x70) * 0x8000 + a) & (CMemory::SRAM_SIZE - 1);
            Set(bank, a, MrvMapEntry(sram_data, static_cast<intptr_t>(offset) - a), 8, 1, 0);
        }
    }
}

void CMemory::LoROMMap()
{
    const uint32 size = calculated_size;
    // The image size in 32 KB banks, as Fold wants it; a trailing partial bank is not counted.
    const uint32 L = size / 0x8000;
    MapCode window = MAPCODE_NONE;
    bool spare = false;
    // One chip can own the $6000 window, in the order DSP-1, C4, OBC1; without these the spare RAM
    // goes there.
    if (Settings.has_dsp1)
        window = MAPCODE_DSP;
    else if (Settings.has_c4)
        window = MAPCODE_C4;
    else if (Settings.has_obc1)
        window = MAPCODE_OBC1;
    else
        spare = true;

    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            SystemArea(bank, window, spare, 0);
            // Must follow SystemArea, which has just marked $3000 as PPU space.
            if (Settings.seta_chip == 3)
                Code(bank, 0x3000, 0x3FFF, MAPCODE_SRISC, 6, 0, 0);
            // The extra -0x8000 makes $8000 the first byte of the 32 KB bank. In a 1 MB image L is
            // 0x20, so bank $21 folds to 1 and $21:8000 reads offset 0x8000.
            Image(bank, 0x8000, 0xFFFF,
                  static_cast<intptr_t>(Fold(bank & 0x7F, L)) * 0x8000 - 0x8000);
        }
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            // The low halves start again from the beginning of the image, $40:0000 and $C0:0000 at
            // offset 0, while the high halves carry on the 32 KB numbering from bank 0x40.
            Image(bank, 0x0000, 0x7FFF, ModSize((bank & 0x3F) * 0x8000, size));
            Image(bank, 0x8000, 0xFFFF,
                  static_cast<intptr_t>(Fold(bank & 0x7F, L)) * 0x8000 - 0x8000);
        }
    }

    // The DSP takes these high halves away from the image, so this must come after the image
    // loops.
    if (Settings.has_dsp1) {
        for (uint32 c = 0x30; c < 0x40; c++) {
            Code(c, 0x8000, 0xFFFF, MAPCODE_DSP, 8, 0, 0);
            Code(c + 0x80, 0x8000, 0xFFFF, MAPCODE_DSP, 8, 0, 0);
        }
    }
    // The ST-010 and ST-011 keep their data in battery RAM, and its first 4 KB start at zero. Only
    // the $68 blocks carry the RAM flag.
    if (Settings.seta_chip != 0 && Settings.seta_chip != 3) {
        std::memset(sram_data, 0, 0x1000);
        Code(0x68, 0x0000, 0x7FFF, MAPCODE_SDSP, 8, 1, 0);
        Code(0x60, 0x0000, 0x0FFF, MAPCODE_SDSP, 8, 0, 0);
    }
    if (Settings.has_dsp1) {
        for (uint32 c = 0xE0; c <= 0xEF; c++)
            Code(c, 0x0000, 0xFFFF, MAPCODE_DSP, 8, 0, 0);
    }
    MapRAM();  // protects the write map last
}

void CMemory::HiROMMap()
{
    // The same SA-1 test as in ChooseLoROMLayout, but here it merely turns the text red: an SA-1
    // header in a HiROM image suggests a wrong layout. InitROM keeps that red.
    if (Settings.force_sa1 ||
        (!Settings.force_no_sa1 && (map_mode & 0xEF) == 0x23 && (cart_type & 0x0F) > 3 &&
         (cart_type & 0xF0) == 0x30))
        Settings.message_colour = MrvBuildPixel(31, 0, 0);

    const uint32 H = calculated_size / 0x10000;
    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            SystemArea(bank, Settings.has_dsp1 ? MAPCODE_DSP : MAPCODE_NONE, false, 0);
            // Battery RAM replaces the window that SystemArea has just set, so in banks $30-$3F
            // and $B0-$BF it wins over a DSP.
            if (c >= 0x30)
                Code(bank, 0x6000, 0x7FFF, MAPCODE_HSRAM, 8, 1, 0);
            // No -0x8000 here, because HiROM banks are 64 KB and the low half is hidden: $00:8000
            // is offset 0x8000, the same byte as $C0:8000.
            Image(bank, 0x8000, 0xFFFF, static_cast<intptr_t>(Fold(c, H)) * 0x10000);
        }
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        // In a 2 MB image H is 0x20, so $E0 gives 0x20 and folds to 0. Banks $7E and $7F are
        // filled too, until MapRAM replaces them.
        for (uint32 bank : {c, c + 0x80})
            Image(bank, 0x0000, 0xFFFF, static_cast<intptr_t>(Fold(bank & 0x3F, H)) * 0x10000);
    }
    MapRAM();
}

void CMemory::TalesROMMap(uint8 interleaved)
{
    const uint32 size = calculated_size;
    // P is the image base for banks $00-$7F and Q the one for $80-$FF. Normally the part above 4
    // MB goes to the lower banks and the first 4 MB to the upper ones; an interleaved image has
    // its parts in a different order.
    const uint32 P = interleaved ? 0 : 0x400000;
    const uint32 Q = interleaved ? 0x200000 : 0;
    // Chosen only for images above 4 MB; r stays non-zero here all the same.
    const uint32 r = size > 0x400000 ? size - 0x400000 : 0x10000;

    // Green replaces the colour only while it is 0xFFFF, so a warning colour set earlier survives.
    if (interleaved && Settings.message_colour == 0xFFFF)
        Settings.message_colour = MrvBuildPixel(0, 31, 0);

    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            SystemArea(bank, MAPCODE_NONE, false, 0);
            if (c >= 0x30)
                Code(bank, 0x6000, 0x7FFF, MAPCODE_HSRAM, 8, 1, 0);
        }
        // The part above 4 MB is repeated to fill 64 banks. In a 6 MB image r is 0x200000, so bank
        // $25 reads 0x400000 + 0x50000 = 0x450000. The upper banks need no folding, as 64 of them
        // cover 4 MB.
        Image(c, 0x8000, 0xFFFF, P + (c * 0x10000) % r);
        Image(c + 0x80, 0x8000, 0xFFFF, Q + c * 0x10000);
    }
    for (uint32 c = 0; c < 0x40; c++) {
        Image(0x40 + c, 0x0000, 0xFFFF, P + (c * 0x10000) % r);
        Image(0xC0 + c, 0x0000, 0xFFFF, Q + c * 0x10000);
    }

    // Reads one byte through the map just built, so the header comes from where the console would
    // see it. Code blocks have no buffer and yield 0.
    auto mapped = [this](uint32 address) -> uint8 {
        MapEntry e = read_map[(address >> 12) & 0xFFF];
        return MrvIsMapCode(e) ? 0 : *MrvMapByte(e, address);
    };
    static const char tales[] = "TALES";
    bool is_tales = true;
    for (uint32 i = 0; i < 5; i++)
        is_tales = is_tales && mapped(0x00FFC0 + i) == static_cast<uint8>(tales[i]);
    // For this title the two halves should carry different checksum bytes; equal ones suggest that
    // both show the same data, so the text turns red.
    if (is_tales && mapped(0x80FFDE) == mapped(0x00FFDE))
        Settings.message_colour = MrvBuildPixel(31, 0, 0);

    // Replaces the values from ReadHeader, which for a HiROM image came from 0xFFC0, whereas
    // $00:FFC0 is at 0x40FFC0 unless the image is interleaved.
    header_checksum = mapped(0x00FFDE) | (mapped(0x00FFDF) << 8);
    header_checksum_complement = mapped(0x00FFDC) | (mapped(0x00FFDD) << 8);

    uint32 sum = 0;
    // Sums what the full 64 KB banks show, so a folded part counts once per mirror: in 6 MB the
    // upper 2 MB count twice. This must precede MapRAM, which puts work RAM into $7E and $7F and
    // would spoil the sum.
    for (uint32 bank = 0x40; bank < 0x100; bank++) {
        // Banks $80-$BF show bytes that $C0-$FF already cover and would be counted twice.
        if (bank >= 0x80 && bank < 0xC0)
            continue;
        for (uint32 a = 0; a < 0x10000; a += 0x1000) {
            MapEntry e = read_map[Block(bank, a)];
            if (MrvIsMapCode(e))
                continue;
            const uint8 *p = MrvMapByte(e, (bank << 16) | a);
            for (uint32 i = 0; i < 0x1000; i++)
                sum += p[i];
        }
    }
    actual_checksum = sum & 0xFFFF;
    checksum_from_layout = TRUE;
    MapRAM();
}

void CMemory::AlphaROMMap()
{
    const uint32 size = calculated_size;
    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            SystemArea(bank, MAPCODE_DSP, false, 0);
            // The first 2 MB appear here in 32 KB pieces, and the loop below shows the image again
            // in 64 KB banks: $02:8000 and $C1:0000 are both offset 0x10000.
            Image(bank, 0x8000, 0xFFFF, static_cast<intptr_t>(c) * 0x8000 - 0x8000);
        }
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        for (uint32 bank : {c, c + 0x80})
            Image(bank, 0x0000, 0xFFFF, ModSize((bank & 0x3F) * 0x10000, size));
    }
    MapRAM();
}

void CMemory::SuperFXROMMap()
{
    const uint32 size = calculated_size;
    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            SystemArea(bank, MAPCODE_NONE, false, 0);
            // Lays the first 8 KB of the RAM of bank $70 over the empty window, so both addresses
            // reach the same bytes.
            Range(bank, 0x6000, 0x7FFF, sram_data, -0x6000, 1, 0);
            Image(bank, 0x8000, 0xFFFF, static_cast<intptr_t>(c) * 0x8000 - 0x8000);
        }
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        for (uint32 bank : {c, c + 0x80})
            Image(bank, 0x0000, 0xFFFF, ModSize((bank & 0x3F) * 0x10000, size));
    }
    // These banks and the work RAM come after the image loop, which has just filled $70, $71, $7E
    // and $7F.
    Range(0x70, 0x0000, 0xFFFF, sram_data, 0, 1, 0);
    Range(0x71, 0x0000, 0xFFFF, sram_data, 0x10000, 1, 0);
    WorkRamBanks();

    // The GSU reads its ROM banks $00-$3F as 64 KB banks that each hold one 32 KB bank twice.
    for (uint32 c = 0; c < 0x40; c++) {
        // Bank 1 at 0x8000 is copied to 0x210000 and, below, to 0x218000. The sources end at
        // 0x1FFFFF and the copies start at 0x200000, so no source is overwritten. The last copy
        // ends at 0x5FFFFF, so the buffer must hold 6 MB whatever the image size.
        std::memmove(rom_image + 0x200000 + c * 0x10000, rom_image + c * 0x8000, 0x8000);
        std::memmove(rom_image + 0x208000 + c * 0x10000, rom_image + c * 0x8000, 0x8000);
    }
    // MapRAM is not used here: for a LoROM cartridge it would put its own battery mapping over the
    // RAM of $70 and $71.
    MrvProtectWriteMap();
}

void CMemory::SA1ROMMap()
{
    const uint32 size = calculated_size;
    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            Range(bank, 0x0000, 0x1FFF, work_ram, 0, 1, 0);
            Code(bank, 0x2000, 0x2FFF, MAPCODE_PPU, 6, 0, 0);
            // With a bias of 0, $3000 reads register_image[0x3000], the RAM that both processors
            // share.
            Set(bank, 0x3000, MrvMapEntry(register_image, 0), 6, 0, 0);
            Code(bank, 0x4000, 0x5FFF, MAPCODE_CPU, 8, 0, 0);
            Code(bank, 0x6000, 0x7FFF, MAPCODE_BWRAM, 8, 0, 0);
            Image(bank, 0x8000, 0xFFFF, static_cast<intptr_t>(c) * 0x8000 - 0x8000);
        }
    }
    // Two 64 KB halves of battery RAM alternate, even banks showing the first and odd banks the
    // second.
    for (uint32 bank = 0x40; bank <= 0x7D; bank++)
        Range(bank, 0x0000, 0xFFFF, sram_data, (bank & 1) * 0x10000, 0, 0);
    WorkRamBanks();
    for (uint32 bank = 0xC0; bank <= 0xFF; bank++)
        Image(bank, 0x0000, 0xFFFF, ModSize((bank - 0xC0) * 0x10000, size));
    // Must run before the copies below, since the SA-1 takes its write map from the protected one.
    MrvProtectWriteMap();

    std::memcpy(SA1.write_map, write_map, sizeof(SA1.write_map));
    std::memcpy(SA1.read_map, read_map, sizeof(SA1.read_map));
    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            uint32 b = Block(bank, 0);
            // The bias of 0x3000 puts the shared RAM at $0000 for the SA-1 as well: its $0000 and
            // the main CPU's $3000 are the same byte. The next line unmaps $1000, so work RAM does
            // not show through there.
            SA1.read_map[b] = SA1.write_map[b] = MrvMapEntry(register_image, 0x3000);
            SA1.read_map[b + 1] = SA1.write_map[b + 1] = MAPCODE_NONE;
        }
    }
    // The bitmap view exists in the SA-1's maps alone; the main CPU keeps plain battery RAM in
    // these banks.
    for (uint32 b = Block(0x60, 0); b <= Block(0x6F, 0xF000); b++)
        SA1.read_map[b] = SA1.write_map[b] = MAPCODE_BWBITMAP;
    // The $6000 window starts on the first battery RAM block until the program moves it.
    bwram_window = sram_data;
}

namespace {

// The 24 Mbit and 512 Kbit layouts differ only in the high halves of $80-$BF.
void TwentyFourMbitFamily(bool is_24mbit)
{
    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80})
            SystemArea(bank, MAPCODE_NONE, false, 0);
        Image(c, 0x8000, 0xFFFF, static_cast<intptr_t>(c) * 0x8000 - 0x8000);
        // In the 24 Mbit layout $80-$9F show the third megabyte and $A0-$BF the second: $80:8000
        // is offset 0x200000 and $A0:8000 is 0x100000. In the other layout $80-$BF repeat $00-$3F.
        intptr_t high;
        if (!is_24mbit)
            high = static_cast<intptr_t>(c) * 0x8000 - 0x8000;
        else if (c < 0x20)
            high = 0x200000 + static_cast<intptr_t>(c) * 0x8000 - 0x8000;
        else
            high = 0x100000 + static_cast<intptr_t>(c - 0x20) * 0x8000 - 0x8000;
        Image(c + 0x80, 0x8000, 0xFFFF, high);
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            // Each bank holds one 32 KB piece twice: the -0x8000 on the high half makes $40:8000
            // the same byte as $40:0000.
            intptr_t base = 0x200000 + static_cast<intptr_t>(bank & 0x3F) * 0x8000;
            Image(bank, 0x0000, 0x7FFF, base);
            Image(bank, 0x8000, 0xFFFF, base - 0x8000);
        }
    }
    // Takes $70-$73, $7E and $7F from the image loop. It does not protect the write map, so the
    // next call has to follow.
    Memory.MapExtraRAM();
    MrvProtectWriteMap();
}

}  // namespace

void CMemory::LoROM24MBSMap()
{
    TwentyFourMbitFamily(true);
}

void CMemory::SRAM512KLoROMMap()
{
    TwentyFourMbitFamily(false);
}

void CMemory::SufamiTurboLoROMMap()
{
    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            SystemArea(bank, Settings.has_dsp1 ? MAPCODE_DSP : MAPCODE_NONE, false, 0);
            Image(bank, 0x8000, 0xFFFF, static_cast<intptr_t>(c) * 0x8000 - 0x8000);
        }
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            intptr_t base = 0x200000 + static_cast<intptr_t>(bank & 0x3F) * 0x8000;
            Image(bank, 0x0000, 0x7FFF, base);
            Image(bank, 0x8000, 0xFFFF, base - 0x8000);
        }
    }
    // Battery RAM replaces the image blocks that the loop above put into these banks.
    for (uint32 bank = 0x60; bank <= 0x67; bank++)
        Code(bank, 0x0000, 0xFFFF, MAPCODE_LSRAM, 8, 1, 0);
    WorkRamBanks();
    if (Settings.has_dsp1) {
        for (uint32 c = 0x30; c < 0x40; c++) {
            Code(c, 0x8000, 0xFFFF, MAPCODE_DSP, 8, 0, 0);
            Code(c + 0x80, 0x8000, 0xFFFF, MAPCODE_DSP, 8, 0, 0);
        }
        for (uint32 bank = 0xE0; bank <= 0xEF; bank++)
            Code(bank, 0x0000, 0xFFFF, MAPCODE_DSP, 8, 0, 0);
    }
    // MapRAM is not used, since for a LoROM cartridge it would put battery RAM into $70-$7D, which
    // show the image here.
    MrvProtectWriteMap();
}

void CMemory::BSLoROMMap()
{
    const uint32 size = calculated_size;
    // Code 5 gives a mask of 0x7FFF, which is 32 KB.
    if (Settings.bsx_cart)
        sram_size_code = 5;

    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            Range(bank, 0x0000, 0x1FFF, work_ram, 0, 1, 0);
            Code(bank, 0x2000, 0x3FFF, MAPCODE_PPU, 6, 0, 0);
            Code(bank, 0x4000, 0x4FFF, MAPCODE_CPU, 8, 0, 0);
            // Work RAM is the default for the three blocks from $5000 up; the bank tests below
            // then replace $5000 in part of the lower banks, while $80-$BF keep it.
            Range(bank, 0x5000, 0x7FFF, work_ram, 0, 1, 0);
            Image(bank, 0x8000, 0xFFFF, static_cast<intptr_t>(ModSize(c * 0x8000, size)) - 0x8000);
        }
        // Banks $00-$07 show the start of the memory pack RAM at $5000. From $20 up the bias has
        // no -0x5000, so $21:5000 is offset 0x15000, the byte that $71:5000 is given below. Banks
        // $08-$0F and $18-$1F keep work RAM.
        if (c <= 0x07)
            Range(c, 0x5000, 0x5FFF, bsx_ram, -0x5000, 1, 0);
        else if (c >= 0x10 && c <= 0x17)
            Code(c, 0x5000, 0x5FFF, MAPCODE_LSRAM, 8, 1, 0);
        else if (c >= 0x20)
            Range(c, 0x5000, 0x5FFF, bsx_ram, (c & 7) * 0x10000, 1, 0);
    }
    for (uint32 bank = 0x41; bank <= 0x44; bank++)
        Code(bank, 0x0000, 0xFFFF, MAPCODE_LSRAM, 8, 1, 0);
    for (uint32 bank = 0x70; bank <= 0x77; bank++)
        Range(bank, 0x0000, 0xFFFF, bsx_ram, (bank - 0x70) * 0x10000, 1, 0);
    MapRAM();
}

void CMemory::BSHiROMMap()
{
    const uint32 size = calculated_size;
    sram_size_code = 5;

    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            Range(bank, 0x0000, 0x1FFF, work_ram, 0, 1, 0);
            Code(bank, 0x2000, 0x3FFF, MAPCODE_PPU, 6, 0, 0);
            Code(bank, 0x4000, 0x4FFF, MAPCODE_CPU, 8, 0, 0);
            Range(bank, 0x5000, 0x7FFF, work_ram, 0, 1, 0);
            // The bank == c test keeps this out of the mirrors at $A0-$BF, which stay on work RAM.
            if (c >= 0x20 && bank == c)
                Range(bank, 0x5000, 0x5FFF, bsx_ram, (c & 7) * 0x10000, 1, 0);
            Image(bank, 0x8000, 0xFFFF, ModSize(c * 0x10000, size));
        }
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        for (uint32 bank : {c, c + 0x80}) {
            Image(bank, 0x0000, 0xFFFF, ModSize((bank & 0x3F) * 0x10000, size));
            // Adds the RAM flag to blocks that keep their image entry and ROM flag, so they remain
            // closed to writes.
            if ((bank >= 0x60 && bank <= 0x6F) || (bank >= 0x78 && bank <= 0x7D))
                for (uint32 a = 0; a < 0x10000; a += 0x1000)
                    block_holds_ram[Block(bank, a)] = 1;
        }
    }
    for (uint32 bank = 0x70; bank <= 0x77; bank++)
        Range(bank, 0x0000, 0xFFFF, bsx_ram, (bank - 0x70) * 0x10000, 1, 0);
    MapRAM();
}

void CMemory::JumboLoROMMap()
{
    const uint32 size = calculated_size;
    // The length of the part above 4 MB, which the lower banks repeat; the fallback keeps the
    // modulo from dividing by zero.
    const uint32 r = size > 0x400000 ? size - 0x400000 : 0x8000;
    MapCode window = MAPCODE_NONE;
    bool spare = false;
    if (Settings.has_dsp1)
        window = MAPCODE_DSP;
    else if (Settings.has_c4)
        window = MAPCODE_C4;
    else
        spare = true;

    for (uint32 c = 0; c < 0x40; c++) {
        for (uint32 bank : {c, c + 0x80})
            SystemArea(bank, window, spare, 0);
    }
    // In a 6 MB image r is 0x200000, so bank $41 gives 0x208000 % r = 0x8000 and $41:8000 reads
    // offset 0x408000.
    for (uint32 bank = 0x00; bank <= 0x7D; bank++)
        Image(bank, 0x8000, 0xFFFF, 0x400000 + static_cast<intptr_t>((bank * 0x8000) % r) - 0x8000);
    for (uint32 bank = 0x80; bank <= 0xBF; bank++)
        Image(bank, 0x8000, 0xFFFF, static_cast<intptr_t>(bank - 0x80) * 0x8000 - 0x8000);
    for (uint32 bank = 0xC0; bank <= 0xFF; bank++) {
        // Low and high halves come from different places: $C0:0000 is offset 0, while $C0:8000 is
        // offset 0x200000.
        Image(bank, 0x0000, 0x7FFF, static_cast<intptr_t>(bank - 0xC0) * 0x8000);
        Image(bank, 0x8000, 0xFFFF, 0x200000 + static_cast<intptr_t>(bank - 0xC0) * 0x8000 - 0x8000);
    }
    // The low halves of $40-$7F carry the ROM flag only; their entries stay unmapped.
    for (uint32 bank = 0x40; bank <= 0x7F; bank++)
        for (uint32 a = 0; a < 0x8000; a += 0x1000) {
            // The ROM flag makes MrvProtectWriteMap close these blocks to writes. In a LoROM
            // cartridge MapRAM later gives the low halves from $70 up to RAM and clears the flag
            // there.
            uint32 b = Block(bank, a);
            block_holds_rom[b] = 1;
            block_cycles[b] = 8;
        }
    if (Settings.has_dsp1) {
        for (uint32 bank = 0xB0; bank <= 0xBF; bank++)
            Code(bank, 0x8000, 0xFFFF, MAPCODE_DSP, 8, 0, 0);
    }
    MapRAM();
}

void CMemory::SPC7110HiROMMap()
{
    const uint32 size = calculated_size;
    for (uint32 c = 0; c < 0x40; c++) {
        // Battery RAM answers in the window of all banks $00-$3F, but just $30-$3F carry the RAM
        // flag. The mirrors from $80 up have no window.
        SystemArea(c, MAPCODE_HSRAM, false, c >= 0x30 ? 1 : 0);
        SystemArea(c + 0x80, MAPCODE_NONE, false, 0);
        for (uint32 bank : {c, c + 0x80})
            Image(bank, 0x8000, 0xFFFF, ModSize(c * 0x10000, size));
    }
    for (uint32 c = 0x40; c < 0x80; c++) {
        for (uint32 bank : {c, c + 0x80})
            Image(bank, 0x0000, 0xFFFF, ModSize((bank & 0x3F) * 0x10000, size));
    }
    // Bank $50 and, below, $D0-$FF go through the chip instead of the image, so they must follow
    // the image loop. The ROM flag is set although the entries are codes, which closes them to
    // writes.
    Code(0x50, 0x0000, 0xFFFF, MAPCODE_7RAM, 8, 0, 1);
    for (uint32 bank = 0xD0; bank <= 0xFF; bank++)
        Code(bank, 0x0000, 0xFFFF, MAPCODE_7ROM, 8, 0, 1);

    MrvSpc7110Init();

    uint32 sum = MrvByteSum(rom_image, size);
    // A 3 MB image counts twice as a whole. ComputeChecksum would instead take the first 2 MB once
    // and the last megabyte twice, so the layout makes its own sum and sets the flag that makes
    // InitROM keep it.
    if (size == 0x300000)
        sum += sum;
    actual_checksum = sum & 0xFFFF;
    checksum_from_layout = TRUE;
    MapRAM();
}
