// The built-in table of per-game fixes, applied at every identification.
#include "core/memmap_fixes.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "chips/dsp1.h"
#include "chips/sa1.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/loadzip.h"
#include "core/memmap.h"
#include "sound/apu.h"

// Tests the identified cartridge's header name, game code, company code or CRC against literal
// keys and adjusts settings, timing, the address map, coprocessor hooks and image bytes to suit.
// The helpers in the unnamed namespace compare fields of Memory or turn addresses into map indexes
// and host pointers; two tables hold the SA-1 addresses and the image patches.
// CMemory::ApplyROMFixes drives them in one pass. The header fields and the memory maps must be
// ready first, because the pass edits map entries in place. Order matters inside it: later steps
// override or build on values set by earlier ones.
GameFixFlags SNESGameFixes;

namespace {

// Names with bytes of the JIS X 0201 half-width katakana page.
const char K1[] = "\xC3\xDD\xBC\xC9\xB3\xC0";
const char K2[] = "\xBD\xDA\xB2\xD4\xB0\xBD\xDE";
// A hex escape swallows every hex digit after it, so the space following \xD8 is what keeps the
// final 1 a separate character.
const char K3[] = "SFX \xC5\xB2\xC4\xB6\xDE\xDD\xC0\xDE\xD1\xD3\xC9\xB6\xDE\xC0\xD8 1";
const char K4[] = "SFC \xB6\xD2\xDD\xD7\xB2\xC0\xDE\xB0";
const char K5[] = "\xBD\xB0\xCA\xDF\xB0\xCC\xA7\xD0\xBD\xC0";
const char K6[] = "\xBD\xB0\xCA\xDF\xB0\xCC\xA7\xD0\xBD\xC0 2";
const char K7[] = "SANKYO Fever! \xCC\xA8\xB0\xCA\xDE\xB0!";

const char *Name()
{
    return Memory.header_name;
}

// Compares the whole name, case included: "STAR FOX" does not match a cartridge named "STAR FOX
// 2".
bool NameIs(const char *key)
{
    return std::strcmp(Name(), key) == 0;
}

bool NameStarts(const char *key)
{
    return std::strncmp(Name(), key, std::strlen(key)) == 0;
}

bool NameStartsAnyCase(const char *key)
{
    return strncasecmp(Name(), key, std::strlen(key)) == 0;
}

bool CodeIs(const char *key)
{
    return std::strcmp(Memory.rom_id, key) == 0;
}

// Leaves the rest of the code open, so "A3R" covers every code that begins with those three
// characters.
bool CodeStarts(const char *key)
{
    return std::strncmp(Memory.rom_id, key, std::strlen(key)) == 0;
}

bool NameIsAny(std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        if (NameIs(k))
            return true;
    return false;
}

// Index into the 4096-entry block arrays: the bank gives the upper eight bits and the top four
// address bits the rest. Bank 0x70 with 0x5000 gives 0x705.
inline uint32 Block(uint32 bank, uint32 a16)
{
    return ((bank & 0xFF) << 4) | ((a16 >> 12) & 0xF);
}

// One SA-1 entry. A row with a single code leaves codes[1] null. idle is a 24-bit address as the
// SA-1 sees it, while each wake value is read according to the kind before it.
struct Sa1Row
{
    const char *codes[2];
    uint32 idle;
    char wake1_kind;  // 'I' I-RAM address, 'B' BW-RAM offset, 0 none
    uint32 wake1;
    char wake2_kind;
    uint32 wake2;
};

const Sa1Row kSa1Table[] = {
    {{"ZBPJ"}, 0x0093F1, 'I', 0x304A, 0, 0},
    {{"AEVJ"}, 0x0ED18D, 'I', 0x3000, 0, 0},
    {{"A2DJ"}, 0x008B62, 0, 0, 0, 0},
    {{"AZIJ"}, 0x008083, 'I', 0x3020, 0, 0},
    {{"ZX3J"}, 0x0087F2, 'I', 0x30C4, 0, 0},
    {{"AARJ"}, 0xC1F85A, 'B', 0x0C64, 'B', 0x0C66},
    {{"A23J"}, 0xC25037, 'B', 0x0C06, 'B', 0x0C08},
    {{"AIIJ"}, 0xC100BE, 'B', 0x1002, 'B', 0x1004},
    {{"AITJ"}, 0x0080B7, 0, 0, 0, 0},
    {{"AJ6J"}, 0xC0F74A, 0, 0, 0, 0},
    {{"AJUJ"}, 0x00D926, 0, 0, 0, 0},
    {{"AKAJ"}, 0x00F070, 0, 0, 0, 0},
    {{"AFJJ", "AFJE"}, 0x0082D4, 'B', 0x72A4, 0, 0},
    {{"AKFJ"}, 0x008C93, 'I', 0x300A, 'I', 0x300E},
    {{"AKFE"}, 0x008CB8, 'I', 0x300A, 'I', 0x300E},
    {{"ARWJ", "ARWE"}, 0xC0816F, 'I', 0x3000, 0, 0},
    {{"AVRJ"}, 0x0085F2, 'I', 0x3024, 0, 0},
    {{"AO3J"}, 0x00DDDB, 'I', 0x37B4, 0, 0},
    {{"AJOJ"}, 0x8084E5, 0, 0, 0, 0},
    {{"APBJ"}, 0x00857A, 0, 0, 0, 0},
    {{"AONJ"}, 0x00DF33, 'I', 0x37B4, 0, 0},
    {{"AEPE"}, 0x003700, 'I', 0x3102, 0, 0},
    {{"A3GE"}, 0x003700, 'I', 0x3102, 0, 0},
    {{"A4RE"}, 0x009899, 'I', 0x3000, 0, 0},
    {{"AGFJ"}, 0x0181BC, 0, 0, 0, 0},
    {{"ASYJ"}, 0x00F2CC, 'B', 0x7FFE, 'B', 0x7FFC},
    {{"AX2J"}, 0x00D675, 0, 0, 0, 0},
    {{"A4WJ"}, 0xC048BE, 0, 0, 0, 0},
    {{"AHJJ"}, 0xC1002A, 'B', 0x0806, 'B', 0x0808},
};

// Turns a wake entry into a host pointer; the masks keep it inside its buffer. 'I' with 0x304A
// gives register_image + 0x304A, 'B' with 0x72A4 gives sram_data + 0x72A4, and kind 0 gives null.
uint8 *WakeLocation(char kind, uint32 where)
{
    if (kind == 'I')
        return Memory.register_image + (where & 0x7FFF);
    if (kind == 'B')
        return Memory.sram_data + (where & (CMemory::SRAM_SIZE - 1));
    return nullptr;
}

// Resolves an address through the SA-1's own read map, not the main CPU's. 0xC1F85A looks up block
// 0xC1F and adds 0xF85A to its base. A block holding a map code has no host byte, hence null.
uint8 *Sa1Host(uint32 address)
{
    MapEntry e = SA1.read_map[(address >> 12) & 0xFFF];
    if (MrvIsMapCode(e))
        return nullptr;
    return MrvMapByte(e, address);
}

// A one-byte image edit. offset counts from rom_image, not from a console address. The expected
// byte leaves a different image under the same name alone, and makes a second pass do nothing once
// the value is in place.
struct Patch
{
    const char *name;
    uint32 offset;
    uint8 expected;
    uint8 value;
};

const Patch kPatches[] = {
    {"LOVE QUEST", 0x1385EC, 0xD0, 0xEA},
    {"LOVE QUEST", 0x1385ED, 0xB2, 0xEA},
    {"NANGOKUSYONEN PAPUWA", 0x1F0D1, 0xA0, 0x6B},
    {"Tetsuwan Atom", 0xE24C5, 0x90, 0xEA},
    {"Tetsuwan Atom", 0xE24C6, 0xF3, 0xEA},
    {"SFC ODA NOBUNAGA", 0x7497, 0x80, 0xEA},
    {"SFC ODA NOBUNAGA", 0x7498, 0xD5, 0xEA},
    {"Super Batter Up", 0x27AE0, 0xD0, 0xEA},
    {"Super Batter Up", 0x27AE1, 0xFA, 0xEA},
};

}  // namespace

// Map edits here follow one pattern: set the read entry and both flags, then call
// MrvProtectWriteMap, which derives the write map from them. A block still flagged as ROM would
// lose its writes.
void CMemory::ApplyROMFixes()
{
    const uint16 red = MrvBuildPixel(31, 0, 0);

    // 1.
    if (rom_crc32 == 0x1B4A5616 && NameStarts("RUDORA NO HIHOU")) {
        // The text is exactly 22 characters and fills header_name up to its last byte, so the
        // terminator is stored separately. Name tests further down see the new text.
        std::memcpy(header_name, "THIS SCRIPT WAS STOLEN", 22);
        header_name[22] = 0;
        Settings.message_colour = red;
    }
    // 2-4.
    if (NameStarts("HIGHWAY BATTLE 2"))
        Settings.message_colour = red;
    if (NameStarts("THE FLINTSTONES TTOSM"))
        SNESGameFixes.invert_oam_priority_bit = 1;
    if (NameStarts("UNIRACERS"))
        SNESGameFixes.hdma_oam_address_fix = 1;

    // 5. No FastROM speed in $80-$BF until the next $420D write.
    if (NameIs("STAR FOX 2")) {
        // Covers banks $00-$3F and their mirrors $80-$BF. Block 0x803, for $80:3000, gets 6
        // cycles; $80:8000 gets 8 even if FastROM was selected.
        for (uint32 c = 0; c < 0x40; c++)
            for (uint32 bank : {c, c + 0x80})
                for (uint32 a = 0; a < 0x10000; a += 0x1000)
                    block_cycles[Block(bank, a)] = (a >= 0x2000 && a < 0x4000) ? 6 : 8;
    }
    // 6.
    if (NameStarts("WAR 2410")) {
        uint32 b = Block(0x00, 0x5000);
        // With a bias of 0 the low 16 address bits index work RAM directly: $00:5000 reads
        // work_ram + 0x5000.
        read_map[b] = MrvMapEntry(work_ram, 0);
        block_holds_ram[b] = 1;
        block_holds_rom[b] = 0;
    }
    // 7.
    if (NameStarts("XBAND")) {
        for (uint32 a = 0; a < 0x10000; a += 0x1000) {
            uint32 b = Block(0xE0, a);
            read_map[b] = MAPCODE_LSRAM;
            block_holds_ram[b] = 1;
            block_holds_rom[b] = 0;
        }
        MrvProtectWriteMap();
    }
    // 8.
    if (NameStarts("DUNGEON MASTER")) {
        SetDSP = DSP2SetByte;
        GetDSP = DSP2GetByte;
    }
    // 9.
    Settings.has_srtc = (cart_type & 0xF0) == 0x50;
    // 10.
    CPU.nmi_delay = NameIs("CACOMA KNIGHT") ? 25 : 4;
    // 11.
    if (NameIsAny({"EARTHWORM JIM 2", "PRIMAL RAGE", "CLAY FIGHTER", "ClayFighter 2",
                   "WeaponLord"}) ||
        NameStartsAnyCase("MADDEN") || NameStarts("NHL") || NameStarts("WAR 2410"))
        Settings.speed_hacks_active = FALSE;
    // 12.
    if (CodeIs("CQ  ") || CodeStarts("JG") || NameIs("GAIA GENSOUKI 1 JPN"))
        IAPU.cycle_scale = 13;
    // 13.
    {
        // Gathers every reason for the larger scale before setting it. This comes after step 12,
        // so a cartridge matching both ends with 15, not 13.
        bool slow = CodeIs("AVCJ");
        for (const char *k : {"ARF", "ATV", "AQT", "E9 ", "APR", "A4B", "Y7 ", "Y9 ", "APB"})
            slow = slow || CodeStarts(k);
        slow = slow || NameStartsAnyCase("ActRaiser");
        slow = slow || NameIsAny({"SOULBLAZER - 1 USA", "SOULBLADER - 1", "SLAP STICK 1 JPN",
                                  "DARK KINGDOM", "ZAN3 SFC", "HIOUDEN", K1, "FORTUNE QUEST",
                                  "FISHING TO BASSING", "OHMONO BLACKBASS"});
        slow = slow || NameStarts("TokyoDome '95Battle 7");
        // These names count only together with company code "A0", since a prefix such as "Parlor"
        // alone is not specific enough to select the scale.
        if (std::strcmp(company_code, "A0") == 0 &&
            (NameStarts("Parlor") || NameIs("HEIWA Parlor!Mini8") || NameStarts(K7)))
            slow = true;
        if (slow)
            IAPU.cycle_scale = 15;
    }
    // 14.
    if (NameIs("BATMAN--REVENGE JOKER")) {
        // The layout begins by clearing the whole map, so any map edit meant for this title has to
        // come after this call.
        is_hirom = FALSE;
        is_lorom = TRUE;
        LoROMMap();
    }
    // 15.
    Settings.star_fox_scroll_fix = NameIs("STAR FOX") || NameIs("STAR WING");
    // 16.
    if (NameIs("RADICAL DREAMERS") || NameIs("TREASURE CONFLIX")) {
        // Banks $70-$77 become 512 KB of writable memory kept inside the image buffer from
        // 0x200000: $71:2000 lands on rom_image + 0x212000. The RAM flag and cleared ROM flag let
        // writes through.
        for (uint32 k = 0; k < 8; k++)
            for (uint32 a = 0; a < 0x10000; a += 0x1000) {
                uint32 b = Block(0x70 + k, a);
                read_map[b] = MrvMapEntry(rom_image, 0x200000 + k * 0x10000);
                block_holds_ram[b] = 1;
                block_holds_rom[b] = 0;
            }
        for (uint32 c = 0; c < 0x40; c++)
            for (uint32 bank : {c, c + 0x80}) {
                uint32 b = Block(bank, 0x5000);
                // The bias subtracts the 0x5000 that the address adds back, so $5000 in each of
                // these banks reaches the same byte, rom_image + 0x305000.
                read_map[b] = MrvMapEntry(rom_image, 0x305000 - 0x5000);
                block_holds_ram[b] = 1;
            }
        MrvProtectWriteMap();
    }
    // 17-22.
    Settings.cycles_per_line = Settings.cycles_percent * 1368 / 100;
    if (NameIs("LEGEND") && !Settings.pal)
        Settings.no_master_volume = TRUE;
    // The 100 percent test preserves a user's other choice: 90 percent keeps its computed 90 *
    // 1368 / 100 = 1231.
    if (CodeIs("ASRJ") && Settings.cycles_percent == 100)
        Settings.cycles_per_line = 1299;
    if (CodeStarts("A3R") || CodeStarts("AJE"))
        Settings.cycles_per_line = 1409;
    if (CodeStarts("A3M") && Settings.cycles_percent == 100)
        Settings.cycles_per_line = 1504;
    if (NameIs(K2) && Settings.cycles_percent == 100)
        Settings.cycles_per_line = 1381;
    // 23.
    if (NameIsAny({"WILD TRAX", "STAR FOX 2", "YOSSY'S ISLAND", "YOSHI'S ISLAND"}))
        CPU.mode2_retry_done = 1;
    // 24-26.
    if (CodeStarts("A9D") && Settings.cycles_percent == 100)
        Settings.cycles_per_line = 1504;
    Settings.nmitimen_keeps_irq = NameIs("DAFFY DUCK: MARV MISS");
    // Derived from the final line length, so it must stay below every override: 1368 gives 1024,
    // 1504 gives 1125.
    Settings.hblank_start_cycle = Settings.cycles_per_line * 256 / 342;

    // 27. SA-1 idle loops and the locations whose writes wake the SA-1.
    SA1.idle_poll_ptr = nullptr;
    // Cleared before the search, so a cartridge without a row does not keep pointers chosen for an
    // earlier one.
    SA1.wake_write_1 = nullptr;
    SA1.wake_write_2 = nullptr;
    for (const Sa1Row &row : kSa1Table) {
        bool match = false;
        // The null check skips the unused second code, which strcmp must not receive.
        for (const char *code : row.codes)
            match = match || (code && CodeIs(code));
        if (!match)
            continue;
        SA1.idle_poll_ptr = Sa1Host(row.idle);
        SA1.wake_write_1 = WakeLocation(row.wake1_kind, row.wake1);
        SA1.wake_write_2 = WakeLocation(row.wake2_kind, row.wake2);
        break;
    }

    // 28.
    if (NameIs(K3)) {
        bytes0x2000[0xB18] = 0x4C;
        bytes0x2000[0xB19] = 0x4B;
        bytes0x2000[0xB1A] = 0xEA;
    }
    // 29.
    if (NameIs("WANDERERS FROM YS")) {
        // Stops at $7D because $7E and $7F are the console's work RAM.
        for (uint32 bank = 0x70; bank <= 0x7D; bank++)
            for (uint32 a = 0; a < 0x10000; a += 0x1000) {
                uint32 b = Block(bank, a);
                read_map[b] = MAPCODE_LSRAM;
                block_holds_ram[b] = 1;
                block_holds_rom[b] = 0;
            }
        MrvProtectWriteMap();
    }
    // 30. Battery RAM straight in the window; such writes mark nothing modified.
    if (NameIs("GOGO ACKMAN3") || NameIs("HOME ALONE")) {
        for (uint32 c = 0; c < 0x40; c++)
            for (uint32 bank : {c, c + 0x80})
                for (uint32 a = 0x6000; a < 0x8000; a += 0x1000) {
                    uint32 b = Block(bank, a);
                    // Both 4 KB blocks share one entry, as the offset comes from the full 16-bit
                    // address: $6000 reaches sram_data + 0x6000 and $7000 reaches sram_data +
                    // 0x7000.
                    read_map[b] = MrvMapEntry(sram_data, 0);
                    block_holds_ram[b] = 1;
                    block_holds_rom[b] = 0;
                }
        MrvProtectWriteMap();
    }
    // 31-38.
    if (NameStarts("SWORD WORLD SFC") || NameIs(K4))
        IAPU.cycle_scale = 15;
    if (NameIs("ALIENS vs. PREDATOR"))
        SNESGameFixes.late_nmi_window = 1;
    if (NameIsAny({K5, K6, "ZENKI TENCHIMEIDOU", "GANBA LEAGUE"}))
        SNESGameFixes.random_apu_port_line0 = 1;
    if (NameIs("HITOMI3")) {
        // The two fields must agree: code 1 means (1024 << 1) - 1 = 0x7FF, a 2 KB battery RAM.
        sram_size_code = 1;
        sram_mask = 0x7FF;
    }
    if (NameIsAny({"SUPER DRIFT OUT", "SATAN IS OUR FATHER!", "goemon 4"}))
        SNESGameFixes.sram_fill_byte = 0;
    if (NameIs(K3))
        SNESGameFixes.sram_fill_byte = 0x6B;
    if (NameStarts("LETs PACHINKO(")) {
        IAPU.cycle_scale = 15;
        // A region forced by the user wins. Otherwise the region flag, frame time and frame rate
        // change together so that pacing matches NTSC.
        if (!Settings.force_ntsc && !Settings.force_pal) {
            Settings.pal = FALSE;
            Settings.frame_time = Settings.frame_time_ntsc;
            frames_per_second = 60;
        }
    }
    if (NameIs("FURAI NO SIREN"))
        SNESGameFixes.envx_always_readable = 1;

    // 39. Image patches, only where the expected byte is found.
    for (const Patch &p : kPatches)
        if (NameIs(p.name) && rom_image[p.offset] == p.expected)
            rom_image[p.offset] = p.value;
}
