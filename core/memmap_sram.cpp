// Battery RAM files (".srm", with the S-RTC clock appended) and the S-DD1 pack release.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "chips/srtc.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"

namespace {

constexpr uint32 kSramFileMax = CMemory::SRAM_SIZE;  // a ".srm" file never exceeds 128 KB
constexpr uint32 kClockBytes = 25;

// Bytes of battery RAM in use: 1024 << code in 32-bit arithmetic, capped at the buffer.
// Codes whose value overflows to 0 mean none; the one that gives 0x80000000 is capped too.
uint32 UsedSize()
{
    if (Memory.sram_size_code == 0)
        return 0;
    uint32 size = 0x80u << ((Memory.sram_size_code + 3u) & 31);
    return size > kSramFileMax ? kSramFileMax : size;
}

}  // namespace

bool8 CMemory::LoadSRAM(const char *path)
{
    const uint32 size = UsedSize();
    std::memset(sram_data, SNESGameFixes.sram_fill_byte, SRAM_SIZE);

    if (size == 0) {
        if (Settings.has_sdd1)
            MrvSDD1LoadLoggedData();
        return TRUE;
    }

    FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        MrvHardResetSRTC();
        return FALSE;
    }
    size_t n = std::fread(sram_data, 1, kSramFileMax, file);
    std::fclose(file);

    if (n == size + 512)
        std::memmove(sram_data, sram_data + 512, size);
    if (n == size + kClockBytes) {
        MrvSRTCPostLoadState();
        MrvResetSRTC();
        rtc.digit_index = -1;
        rtc.io_mode = 0;
    } else {
        MrvHardResetSRTC();
    }
    if (Settings.has_spc7110_rtc)
        MrvLoadSPC7110RTC(&rtc_f9);
    return TRUE;
}

bool8 CMemory::SaveSRAM(const char *path)
{
    uint32 size = UsedSize();
    // The clock goes right after the battery RAM, only when it fits in the file's 128 KB.
    if (Settings.has_srtc && size + kClockBytes <= kSramFileMax) {
        MrvSRTCPreSaveState();
        size += kClockBytes;
    }
    if (Settings.has_sdd1)
        MrvSDD1SaveLoggedData();
    if (size > kSramFileMax)
        size = kSramFileMax;
    if (size == 0 || rom_path[0] == 0 || !path || !*path)
        return FALSE;

    // Written beside the old file and renamed over it only when every byte reached the disk,
    // so a failed save keeps the previous one.
    std::string temp = std::string(path) + ".tmp";
    FILE *file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return FALSE;
    bool ok = std::fwrite(sram_data, 1, size, file) == size;
    ok = (std::fflush(file) == 0) && ok;
    ok = (fsync(fileno(file)) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return FALSE;
    }
    if (Settings.has_spc7110_rtc)
        MrvSaveSPC7110RTC(&rtc_f9);
    return TRUE;
}

void CMemory::FreeSDD1Data()
{
    std::free(sdd1_index);
    sdd1_index = nullptr;
    std::free(sdd1_data);
    sdd1_data = nullptr;
    sdd1_index_entries = 0;
    sdd1_data_size = 0;
}
