// Battery RAM files (".srm", with the S-RTC clock appended) and the S-DD1 pack release.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "chips/srtc.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "gfx/gfx.h"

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

// Why the last save failed, "" when it wrote its file or had nothing to write; and the
// sentences shown on the picture, which keeps only the pointer.
char save_error[256];
char save_message[MRV_MAX_PATH + 300];
char load_message[MRV_MAX_PATH + 300];

// A battery file that exists but could not be read, or does not fit the cartridge, is never
// saved over: the file (links followed) and why it was kept.
std::string kept_file;
std::string kept_reason;

// Records, reports on standard error and shows on the picture a save that failed.
void SaveFailed(const char *path, const std::string &reason)
{
    std::snprintf(save_error, sizeof(save_error), "%s", reason.c_str());
    std::snprintf(save_message, sizeof(save_message), "Battery RAM not saved to '%s': %s", path,
                  save_error);
    std::fprintf(stderr, "%s\n", save_message);
    MrvSetInfoString(save_message);
}

// Reports a battery file that is kept as it is, and remembers not to save over it.
void KeepFile(const char *path, const std::string &why)
{
    kept_file = MrvFollowLinks(path);
    kept_reason = why;
    std::snprintf(load_message, sizeof(load_message),
                  "Battery RAM file '%s' %s: it is kept as it is and this run does not save to it",
                  path, why.c_str());
    std::fprintf(stderr, "%s\n", load_message);
    MrvSetInfoString(load_message);
}

// Whether a file of n bytes holds this cartridge's battery RAM: exactly its size, with a
// copier header in front, or with the S-RTC clock behind.
bool Fits(size_t n, uint32 size)
{
    return n == size || n == size + 512 || (Settings.has_srtc && n == size + kClockBytes);
}

}  // namespace

const char *CMemory::SRAMSaveError() const
{
    return save_error;
}

bool8 CMemory::LoadSRAM(const char *path)
{
    const uint32 size = UsedSize();
    std::memset(sram_data, SNESGameFixes.sram_fill_byte, SRAM_SIZE);
    kept_file.clear();
    kept_reason.clear();

    if (size == 0) {
        if (Settings.has_sdd1)
            MrvSDD1LoadLoggedData();
        return TRUE;
    }

    int error = 0;
    FILE *file = path ? MrvOpenFileForReading(path, &error) : nullptr;
    if (!file) {
        if (path && error != ENOENT)
            KeepFile(path, "cannot be read (" + MrvFileErrorText(error) + ")");
        MrvHardResetSRTC();
        return FALSE;
    }
    size_t n = std::fread(sram_data, 1, kSramFileMax, file);
    uint8 more;
    const bool longer = n == kSramFileMax && std::fread(&more, 1, 1, file) == 1;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::memset(sram_data, SNESGameFixes.sram_fill_byte, SRAM_SIZE);
        KeepFile(path, "cannot be read (" + MrvFileErrorText(EIO) + ")");
        MrvHardResetSRTC();
        return FALSE;
    }
    // Loaded as far as it goes, but never replaced by a save of this cartridge's size. An
    // empty file holds nothing to keep and counts as none.
    if (longer || (n > 0 && !Fits(n, size))) {
        char why[128];
        std::snprintf(why, sizeof(why), "holds %s%zu byte%s, not the %u of this cartridge",
                      longer ? "more than " : "", n, n == 1 && !longer ? "" : "s", unsigned(size));
        KeepFile(path, why);
    }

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
    save_error[0] = 0;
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

    if (!kept_file.empty() && MrvFollowLinks(path) == kept_file) {
        SaveFailed(path, "the file there " + kept_reason + ", so it is kept");
        return FALSE;
    }
    std::string reason;
    if (!MrvWriteFileSafely(path, sram_data, size, &reason)) {
        SaveFailed(path, reason);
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
