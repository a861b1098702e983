// Cartridge identification: header scores, chip detection, layout choice, checksum, CRC-32,
// TV standard, battery-RAM size and the information line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <libdeflate.h>

#include "chips/dsp1.h"
#include "chips/seta.h"
#include "chips/spc7110.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/loadzip.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "gfx/gfx.h"
#include "sound/apu.h"

namespace {

// InitROM fills this in step 14, and the text stays valid until the next identification overwrites
// it. MrvCartridgeInfoLine hands out the buffer itself, not a copy.
char info_line[STRING_SIZE];

inline bool Printable(uint8 c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Little-endian read. The 32-bit result lets callers add two words without losing the carry, so a
// sum of 0x1FFFE cannot pass for 0xFFFF.
inline uint32 Word(const uint8 *p)
{
    return p[0] | (static_cast<uint32>(p[1]) << 8);
}

// The score terms shared by both header places; b is the base (header at b + 0xC0).
int CommonTerms(const uint8 *b)
{
    int score = 0;
    // A checksum and its complement add up to exactly 0xFFFF, for example 0x1234 + 0xEDCB. A
    // zeroed area gives 0 and earns nothing.
    if (Word(b + 0xDC) + Word(b + 0xDE) == 0xFFFF)
        score += 2;
    if (b[0xDA] == 0x33)
        score += 2;
    if ((b[0xD5] & 0x0F) <= 3)
        score += 2;
    // This is the high byte of the reset vector. Below 0x80 the CPU would start outside the ROM
    // half of bank $00, so the place is almost certainly no header; hence the largest penalty.
    if (b[0xFD] < 0x80)
        score -= 4;
    // 2^((code - 7) mod 32) as a signed 32-bit value above 48: 2^31 counts as negative.
    uint32 e = (static_cast<uint32>(b[0xD7]) - 7) & 31;
    // Code 12 gives e = 5 (32) and passes; code 13 gives e = 6 (64) and costs a point. Code 0
    // wraps to e = 25 and costs one too, while code 6 gives e = 31, the negative case, and does
    // not.
    if (e != 31 && e >= 6)
        score -= 1;
    // One unprintable byte among the maker and game codes costs the point, and the break keeps
    // further ones from costing more.
    for (int i = 0; i < 6; i++) {
        if (!Printable(b[0xB0 + i])) {
            score -= 1;
            break;
        }
    }
    // The 22 bytes are the 21 title characters plus the map byte, which is printable for usual
    // values such as 0x20 or 0x31.
    for (int i = 0; i < 22; i++) {
        if (!Printable(b[0xC0 + i])) {
            score -= 1;
            break;
        }
    }
    return score;
}

bool Starts(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Compares raw image bytes, so it works before ReadHeader has filled header_name. There is no
// bounds test: the buffer must reach offset plus the text length even when the image is shorter.
bool ImageIs(uint32 offset, const char *text)
{
    return std::memcmp(Memory.rom_image + offset, text, std::strlen(text)) == 0;
}

// h is the image offset of the title, so the maker and game codes lie before it and h must be at
// least 0x10. The chip tests and layout choice work on the fields filled here.
void ReadHeader(uint32 h)
{
    const uint8 *p = Memory.rom_image + h;
    std::memcpy(Memory.company_code, p - 0x10, 2);
    Memory.company_code[2] = 0;
    std::memcpy(Memory.rom_id, p - 0x0E, 4);
    Memory.rom_id[4] = 0;
    // A bounded string copy: stops at a zero byte and fills the rest with zeros.
    uint32 i = 0;
    for (; i < 22 && p[i] != 0; i++)
        Memory.header_name[i] = static_cast<char>(p[i]);
    for (; i < sizeof(Memory.header_name); i++)
        Memory.header_name[i] = 0;
    Memory.map_mode = p[0x15];
    Memory.cart_type = p[0x16];
    Memory.header_rom_size = p[0x17];
    Memory.sram_size_code = p[0x18];
    Memory.region_code = p[0x19];
    Memory.header_checksum_complement = Word(p + 0x1C);
    Memory.header_checksum = Word(p + 0x1E);
}

// Adds the bytes as if the part above the largest power of two were repeated to fill that power
// again. For 3 MB, P is 2 MB and R is 1 MB, so the last megabyte counts P / R = 2 times.
void ComputeChecksum()
{
    const uint32 S = Memory.calculated_size;
    uint32 P = 1;
    // The second condition stops at 2^31; without it P * 2 would wrap to 0, stay below S and loop
    // forever.
    while (P * 2 <= S && P < 0x80000000u)
        P *= 2;
    if (S <= 1)
        P = 1;
    const uint32 R = S > P ? S - P : 0;
    uint32 sum1 = MrvByteSum(Memory.rom_image, P < S ? P : S);
    const uint32 sum2 = S > P ? MrvByteSum(Memory.rom_image + P, S - P) : 0;
    // A memory pack leaves its own 48 header bytes out of the sum. Type 0xE5 also sets bsx_cart in
    // LoROMChipTests but keeps the full sum. A wrap below zero does no harm, because the low 16
    // bits are all that is kept.
    if (Settings.bsx_cart && Memory.cart_type != 0xE5) {
        uint32 base = 0;
        bool any = false;
        if (Memory.is_hirom) {
            base = 0xFFB0;
            any = true;
        } else if (Memory.is_lorom) {
            base = 0x7FB0;
            any = true;
        }
        if (any)
            for (uint32 i = 0; i < 48; i++)
                sum1 -= Memory.rom_image[base + i];
    }
    // R is 0 for power-of-two sizes, and the test also avoids dividing by it. The division
    // truncates: with P = 2 MB and R = 1.5 MB the rest counts once.
    if (R != 0)
        sum1 += sum2 * (P / R);
    Memory.actual_checksum = sum1 & 0xFFFF;
}

void HiROMChipTests()
{
    const uint8 type = Memory.cart_type;
    // Type 0xF5 with a map byte ending in A selects the SPC7110; 0xF9 selects it with its clock.
    if ((Memory.map_mode & 0x0F) == 0x0A && (type & 0xF0) == 0xF0) {
        Settings.has_spc7110 = TRUE;
        if ((type & 0x0F) == 9)
            Settings.has_spc7110_rtc = TRUE;
    }
    // Types 0x03 to 0x0F name a DSP, while 0x00 to 0x02 are plain ROM, RAM and battery. InitROM
    // has already seeded has_dsp1 from force_dsp1, so this test can raise the flag but does not
    // clear it.
    if (!Settings.force_no_dsp1 && (type & 0x0F) > 2 && (type & 0xF0) == 0)
        Settings.has_dsp1 = TRUE;
    // The forcing field is the starting value, but a type of 0x4x decides afresh, so force_no_sdd1
    // beats force_sdd1 on such a cartridge.
    Settings.has_sdd1 = Settings.force_sdd1;
    if ((type & 0xF0) == 0x40)
        Settings.has_sdd1 = !Settings.force_no_sdd1;
}

// Needs the header fields from ReadHeader and must run before ChooseLoROMLayout, which branches on
// the flags set here.
void LoROMChipTests()
{
    const uint8 type = Memory.cart_type;
    Settings.has_superfx = Settings.force_superfx;
    if (type == 0x25)
        Settings.has_obc1 = TRUE;
    if (type == 0xE5)
        Settings.bsx_cart = TRUE;
    if ((type & 0xF0) == 0x10)
        Settings.has_superfx = !Settings.force_no_superfx;

    if (!Settings.force_no_dsp1 && (type & 0x0F) > 2 && (type & 0xF0) == 0)
        Settings.has_dsp1 = TRUE;

    Settings.has_sdd1 = Settings.force_sdd1;
    if ((type & 0xF0) == 0x40)
        Settings.has_sdd1 = !Settings.force_no_sdd1;
    // Runs after both assignments above, so the data is loaded for a forced chip as well as a
    // detected one.
    if (Settings.has_sdd1)
        MrvLoadSDD1Data();

    // Types 0xFx are shared by the C4 and the Seta chips, and the title tells them apart: these
    // two names lead to the C4 test at the end, others to the Seta branch.
    const bool megaman = Starts(Memory.header_name, "MEGAMAN X") ||
                         Starts(Memory.header_name, "ROCKMAN X");
    if ((type & 0xF0) == 0xF0 && (Memory.map_mode & 0x0F) != 5 && !megaman) {
        // Overrides the header's size code. Code 2 becomes a mask of (0x80 << 5) - 1 = 0xFFF in
        // InitROM, which is the 4 KB that LoROMMap clears for the first two Seta chips.
        Memory.sram_size_code = 2;
        SNESGameFixes.sram_fill_byte = 0;
        if ((type & 0x0F) == 6) {
            // Both chips have type 0xF6; the ROM size byte of the header separates them, 9 meaning
            // the ST-011.
            if (Memory.rom_image[0x7FD7] == 9) {
                Settings.seta_chip = 2;
                SetSETA = MrvSetST011;
                GetSETA = MrvGetST011;
            } else {
                Settings.seta_chip = 1;
                SetSETA = MrvSetST010;
                GetSETA = MrvGetST010;
            }
        } else {
            // The ST-018 is reached through the MAPCODE_SRISC block that LoROMMap places at $3000,
            // so the SetSETA and GetSETA handlers are left alone.
            Settings.seta_chip = 3;
        }
    }

    Settings.has_c4 = Settings.force_c4;
    if ((type & 0xF0) == 0xF0 && megaman)
        Settings.has_c4 = !Settings.force_no_c4;
}

void ChooseHiROMLayout(uint8 interleaved)
{
    // Masking out bit 4, the fast-ROM flag, makes 0x25 and 0x35 the same mode. The first match
    // below wins, so a BS-X or SPC7110 cartridge ignores the map byte, and mode 0x25 at 4 MB or
    // less falls through to plain HiROM.
    const uint8 mode = Memory.map_mode & 0xEF;
    if (Settings.bsx_cart)
        Memory.BSHiROMMap();
    else if (Settings.has_spc7110)
        Memory.SPC7110HiROMMap();
    else if (mode == 0x25 && Memory.calculated_size > 0x400000)
        Memory.TalesROMMap(interleaved);
    else if (mode == 0x22 && !Starts(Memory.header_name, "Super Street Fighter"))
        Memory.AlphaROMMap();
    else
        Memory.HiROMMap();
}

void ChooseLoROMLayout(uint8 interleaved)
{
    const uint8 mode = Memory.map_mode & 0xEF;
    const uint8 type = Memory.cart_type;
    // The tests run from the strongest evidence to the weakest and the first match wins. A SuperFX
    // cartridge drops the other chip flags, including forced ones, so that later steps see one
    // coprocessor.
    if (Settings.has_superfx) {
        Memory.SuperFXROMMap();
        Settings.multiplayer5_enabled = FALSE;
        Settings.has_dsp1 = FALSE;
        Settings.has_sa1 = FALSE;
        Settings.has_c4 = FALSE;
        Settings.has_sdd1 = FALSE;
    } else if (Settings.force_sa1 ||
               (!Settings.force_no_sa1 && mode == 0x23 && (type & 0x0F) > 3 &&
                (type & 0xF0) == 0x30)) {
        // Reached when forced, or for map byte 0x23 or 0x33 with a type such as 0x34 or 0x35.
        Settings.has_sa1 = TRUE;
        Settings.has_dsp1 = FALSE;
        Settings.has_c4 = FALSE;
        Settings.has_sdd1 = FALSE;
        Memory.SA1ROMMap();
    } else if (mode == 0x25 && Memory.calculated_size > 0x400000) {
        // Only an image above 4 MB has the second half this layout folds into.
        Memory.TalesROMMap(interleaved);
    } else if (Memory.calculated_size > 0x400000 && !Starts(Memory.header_name, "Star Ocean")) {
        // Star Ocean is exempt although it is above 4 MB. InitROM makes the same exception when it
        // picks the header offset, and the two tests must stay in step.
        Memory.JumboLoROMMap();
    } else if (ImageIs(0x7FC0, "SOUND NOVEL-TCOOL") || ImageIs(0x7FC0, "DERBY STALLION 96")) {
        Memory.LoROM24MBSMap();
        Settings.has_dsp1 = FALSE;
    } else if (ImageIs(0x7FC0, "THOROUGHBRED BREEDER3") || ImageIs(0x7FC0, "RPG-TCOOL 2")) {
        Memory.SRAM512KLoROMMap();
        Settings.has_dsp1 = FALSE;
    } else if (ImageIs(0x7FC0, "ADD-ON BASE CASSETE")) {
        // These flags are cleared before the layout call because SufamiTurboLoROMMap would place
        // DSP blocks if has_dsp1 were still set.
        Settings.multiplayer5_enabled = FALSE;
        Settings.mouse_enabled = FALSE;
        Settings.superscope_enabled = FALSE;
        Settings.has_dsp1 = FALSE;
        Memory.SufamiTurboLoROMMap();
        // Code 3 gives InitROM a mask of 0x1FFF, which is 8 KB.
        Memory.sram_size_code = 3;
    } else if (mode == 0x22 && !Starts(Memory.header_name, "Super Street Fighter")) {
        Memory.AlphaROMMap();
    } else if (Settings.bsx_cart) {
        Memory.BSLoROMMap();
    } else {
        Memory.LoROMMap();
    }
}

}  // namespace

// Channels run from 0 to 31 in the calls here. Colours that are compared with each other, such as
// the red in InitROM, must come from this one function, since the pixel format depends on the
// renderer.
uint16 MrvBuildPixel(uint32 red, uint32 green, uint32 blue)
{
    if (GFX.build_pixel)
        return static_cast<uint16>(GFX.build_pixel(red, green, blue));
    return static_cast<uint16>(BuildPixelRGB565(red, green, blue));
}

const char *MrvCartridgeInfoLine()
{
    return info_line;
}

// calculated_size must be set before scoring. A matching header in a 4 MB image earns 2 + 2 + 4
// here and up to 6 from CommonTerms, 14 in all.
int CMemory::ScoreHiROM(uint8 skip_header)
{
    const uint8 *b = rom_image + 0xFF00 + (skip_header ? 0x200 : 0);
    int score = 0;
    if (b[0xD5] & 1)
        score += 2;
    if (b[0xD4] == 0x20)
        score += 2;
    if (calculated_size > 0x300000)
        score += 4;
    return score + CommonTerms(b);
}

// A matching header earns 4 + 2 here plus up to 6 shared points, 12 in all. skip_header moves the
// base past a 512-byte copier header.
int CMemory::ScoreLoROM(uint8 skip_header)
{
    const uint8 *b = rom_image + 0x7F00 + (skip_header ? 0x200 : 0);
    int score = 0;
    if (!(b[0xD5] & 1))
        score += 4;
    if (calculated_size <= 0x1000000)
        score += 2;
    return score + CommonTerms(b);
}

bool8 CMemory::AllASCII(const uint8 *bytes, int length)
{
    for (int i = 0; i < length; i++)
        if (!Printable(bytes[i]))
            return FALSE;
    return TRUE;
}

namespace {
char *safe_buffer = nullptr;
size_t safe_size = 0;
}  // namespace

// The result lives in one shared buffer that the next call overwrites or moves, so callers must
// use or copy it first. Passing null frees the buffer.
char *CMemory::Safe(const char *text)
{
    if (!text) {
        std::free(safe_buffer);
        safe_buffer = nullptr;
        safe_size = 0;
        return nullptr;
    }
    size_t len = std::strlen(text);
    if (len + 1 > safe_size) {
        // A failed realloc leaves the old block valid, so the pointer and size stay untouched
        // until success.
        char *grown = static_cast<char *>(std::realloc(safe_buffer, len + 1));
        if (!grown)
            return nullptr;
        safe_buffer = grown;
        safe_size = len + 1;
    }
    for (size_t i = 0; i < len; i++)
        safe_buffer[i] = Printable(static_cast<uint8>(text[i])) ? text[i] : '?';
    safe_buffer[len] = 0;
    return safe_buffer;
}

// The cartridge information window calls this from its own thread while the emulation thread
// may be identifying another cartridge: each thread gets its own buffer, as with Size.
const char *CMemory::KartContents()
{
    thread_local char contents[64];
    static const char *const kinds[3] = {"ROM", "ROM+RAM", "ROM+RAM+BAT"};
    static const char *const chips[16] = {
        "DSP1", "SuperFX", "OBC1", "SA-1", "S-DD1", "S-RTC", "CoPro#6", "CoPro#7",
        "CoPro#8", "CoPro#9", "CoPro#10", "CoPro#11", "CoPro#12", "CoPro#13", "CoPro#14",
        "CoPro-Custom"};

    if (cart_type == 0 && !Settings.bsx_cart) {
        std::snprintf(contents, sizeof(contents), "%s", "ROM only");
        return contents;
    }
    const char *chip = nullptr;
    // The detected chips are asked first because their types share the high nibble F, which the
    // table could only call CoPro-Custom.
    if (Settings.has_spc7110)
        chip = Settings.has_spc7110_rtc ? "SPC7110+RTC" : "SPC7110";
    else if (Settings.seta_chip == 1)
        chip = "ST-010";
    else if (Settings.seta_chip == 2)
        chip = "ST-011";
    else if (Settings.seta_chip == 3)
        chip = "ST-018";
    else if ((cart_type & 0x0F) > 2)
        chip = chips[(cart_type >> 4) & 0x0F];
    // The low nibble modulo 3 gives the memory kind: type 0x02 is ROM+RAM+BAT, and 0x35 gives 5 %
    // 3 = 2, the same kind plus SA-1.
    std::snprintf(contents, sizeof(contents), "%s%s%s%s", kinds[(cart_type & 0x0F) % 3],
                  Settings.bsx_cart ? "+BSX" : "", chip ? "+" : "", chip ? chip : "");
    return contents;
}

// Expects the loader to have set rom_image, calculated_size and is_hirom or is_lorom. The steps
// depend on each other: chip tests need the header, the layout needs the chip flags, and the
// checksum step must know whether the layout made its own.
void CMemory::InitROM(uint8 interleaved)
{
    // 1. Chip settings start cleared.
    Settings.has_superfx = FALSE;
    Settings.has_sa1 = FALSE;
    Settings.has_c4 = FALSE;
    Settings.has_sdd1 = FALSE;
    Settings.has_srtc = FALSE;
    Settings.has_spc7110 = FALSE;
    Settings.has_spc7110_rtc = FALSE;
    Settings.bsx_cart = FALSE;
    Settings.has_obc1 = FALSE;
    Settings.seta_chip = 0;
    s7r.data_rom_length = 0;
    Settings.multiplayer5_enabled = Settings.allow_multiplayer5;
    Settings.mouse_enabled = Settings.allow_mouse;
    Settings.superscope_enabled = Settings.allow_superscope;
    Settings.has_dsp1 = Settings.force_dsp1;
    actual_checksum = 0;
    checksum_from_layout = FALSE;

    // 2. A BS-X memory-pack header overrides the layout decision of the loader.
    if (is_bsx(rom_image + 0x7FC0) == 0) {
        // is_bsx returns 0 for a match. The LoROM place is tested first and wins if both match.
        Settings.bsx_cart = TRUE;
        is_lorom = TRUE;
        is_hirom = FALSE;
    } else if (is_bsx(rom_image + 0xFFC0) == 0) {
        Settings.bsx_cart = TRUE;
        is_hirom = TRUE;
        is_lorom = FALSE;
    }

    // 3. Fresh maps and flags: nothing of an earlier cartridge survives.
    ClearMaps();
    SRAM = sram_data;
    std::memset(rom_id, 0, sizeof(rom_id));
    std::memset(company_code, 0, sizeof(company_code));

    // 4. Header and layout.
    if (ImageIs(0x40FFC0, "DAIKAIJYUMONOGATARI2")) {
        // This title sits at the header place of the part above 4 MB. The match overrides the
        // loader's decision and bypasses the chip tests, so the clock chip is set by hand.
        is_hirom = TRUE;
        is_lorom = FALSE;
        ReadHeader(0x40FFC0);
        Settings.has_srtc = TRUE;
        TalesROMMap(FALSE);
    } else if (is_hirom) {
        ReadHeader(0xFFC0);
        HiROMChipTests();
        ChooseHiROMLayout(interleaved);
    } else {
        is_hirom = FALSE;
        // Above 4 MB, bank $00 shows the image from 0x400000 (see JumboLoROMMap), so $00:FFC0 is
        // image offset 0x407FC0.
        if (calculated_size > 0x400000 && !ImageIs(0x7FC0, "Star Ocean"))
            ReadHeader(0x407FC0);
        else
            ReadHeader(0x7FC0);
        LoROMChipTests();
        ChooseLoROMLayout(interleaved);
    }

    // 5.
    if (Settings.bsx_cart)
        region_code = 0;

    // 6. The Tales and SPC7110 layouts compute their own checksum, which may well be 0.
    if (!checksum_from_layout)
        ComputeChecksum();
    // Runs after the layout. SuperFXROMMap writes its doubled banks from 0x200000 up, so the CRC
    // of an image of up to 2 MB is not affected.
    rom_crc32 = libdeflate_crc32(0, rom_image, calculated_size);

    // 7. Video standard.
    bool pal;
    // NTSC wins if both are forced. A BS-X cartridge had its region set to 0 above and so counts
    // as NTSC.
    if (Settings.force_ntsc)
        pal = false;
    else if (Settings.force_pal)
        pal = true;
    else
        pal = !(region_code == 0 || region_code == 1 || region_code == 13);
    Settings.pal = pal;
    Settings.frame_time = pal ? Settings.frame_time_pal : Settings.frame_time_ntsc;
    frames_per_second = pal ? 50 : 60;

    // 8. The name loses its last character (the map byte of a full copy) and trailing blanks.
    header_name[22] = 0;
    size_t len = std::strlen(header_name);
    if (len > 0) {
        header_name[--len] = 0;
        while (len > 0 && header_name[len - 1] == ' ')
            header_name[--len] = 0;
    }

    // 9. Battery-RAM mask.
    if (Settings.has_superfx) {
        // The mask is size minus one, so battery addresses can be wrapped with AND. SuperFX gets a
        // fixed 64 KB; otherwise code 3 gives 0x80 << 6 = 0x2000 and the mask 0x1FFF.
        sram_mask = 0xFFFF;
        sram_size_code = 16;
    } else if (sram_size_code) {
        sram_mask = (0x80u << ((sram_size_code + 3u) & 31)) - 1;
    } else {
        sram_mask = 0;
    }

    // 10. Damaged-looking images colour the text yellow.
    const uint16 red = MrvBuildPixel(31, 0, 0);
    // Code 7 stands for 128 KB and each step doubles it, so code 10 allows 1 MB.
    const uint32 size_limit = 0x20000u << ((static_cast<uint32>(header_rom_size) - 7) & 31);
    if (header_checksum + header_checksum_complement != 0xFFFF ||
        header_checksum != actual_checksum || calculated_size > size_limit) {
        // Red was set by a layout as the stronger warning and must not be softened to yellow.
        if (Settings.message_colour != red)
            Settings.message_colour = MrvBuildPixel(31, 31, 0);
    }

    // 11.
    IAPU.cycle_scale = 21;
    Settings.speed_hacks_active = Settings.speed_hacks;
    // The default DSP handlers go in before ApplyROMFixes, so whatever that call changes stands.
    SetDSP = DSP1SetByte;
    GetDSP = DSP1GetByte;

    // 12.
    ApplyROMFixes();

    // 13. Printable texts only.
    for (char *text : {header_name, rom_id, company_code})
        for (char *c = text; *c; c++)
            if (!Printable(static_cast<uint8>(*c)))
                *c = '?';

    // 14. The information line.
    const bool checksum_ok = header_checksum + header_checksum_complement == 0xFFFF &&
                             header_checksum == actual_checksum;
    char company[3] = {company_code[0], company_code[1], 0};
    // Each accessor returns a static buffer, so take them one at a time.
    char map_type[16], size_text[32], contents[96], mode_text[16], tv[8], sram_text[32];
    std::snprintf(map_type, sizeof(map_type), "%s", MapType());
    std::snprintf(size_text, sizeof(size_text), "%s", Size());
    std::snprintf(contents, sizeof(contents), "%s", KartContents());
    std::snprintf(mode_text, sizeof(mode_text), "%s", MapMode());
    std::snprintf(tv, sizeof(tv), "%s", TVStandard());
    std::snprintf(sram_text, sizeof(sram_text), "%s", StaticRAMSize());
    std::snprintf(String, STRING_SIZE,
                  "\"%s\" [%s] %s, %s, Type: %s, Mode: %s, TV: %s, S-RAM: %s, ROMId: %s "
                  "Company: %2.2s CRC32: %08X",
                  header_name, checksum_ok ? "checksum ok" : "bad checksum", map_type, size_text,
                  contents, mode_text, tv, sram_text, rom_id, company,
                  static_cast<unsigned>(rom_crc32));
    // String is a shared scratch buffer, so the line is copied before other code reuses it. The
    // copy takes STRING_SIZE bytes whatever the text length.
    std::memcpy(info_line, String, sizeof(info_line));
    MrvMessage(3, 0, String);

    // 15. The one-shot forcing fields govern one load only.
    Settings.force_lorom = FALSE;
    Settings.force_hirom = FALSE;
    Settings.force_header = FALSE;
    Settings.force_no_header = FALSE;
    Settings.force_interleaved = FALSE;
    Settings.force_interleaved2 = FALSE;
    Settings.force_not_interleaved = FALSE;
}
