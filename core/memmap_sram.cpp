// Battery RAM files (".srm", with the S-RTC clock appended) and the S-DD1 pack release.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "chips/srtc.h"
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
// sentence shown on the picture, which keeps only the pointer.
char save_error[128];
char save_message[MRV_MAX_PATH + 160];

// The file a path names, following symbolic links (a link to the save is written through, not
// replaced). A path that does not exist, or a chain of links too long, is taken as it stands.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[MRV_MAX_PATH];
        ssize_t n = ::readlink(path.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            break;
        target[n] = 0;
        size_t slash = path.rfind('/');
        if (target[0] == '/' || slash == std::string::npos)
            path = target;
        else
            path = path.substr(0, slash + 1) + target;
    }
    return path;
}

// Records, reports on standard error and shows on the picture a save that failed.
void SaveFailed(const char *path, int error)
{
    std::snprintf(save_error, sizeof(save_error), "%s", std::strerror(error ? error : EIO));
    std::snprintf(save_message, sizeof(save_message), "Battery RAM not saved to '%s': %s", path,
                  save_error);
    std::fprintf(stderr, "%s\n", save_message);
    MrvSetInfoString(save_message);
}

// Writes size bytes of battery RAM to path through a temporary file beside it, renamed over the
// old file only when every byte reached the disk, so a failed save keeps the previous one. The
// new file keeps the old one's permission bits. 0 or the errno of the failure.
int WriteSafely(const char *path, uint32 size)
{
    const std::string target = FollowLinks(path);
    const std::string temp = target + ".tmp";
    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    errno = 0;
    FILE *file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return errno;
    int error = 0;
    auto step = [&error](bool ok) {
        if (!ok && !error)
            error = errno ? errno : EIO;
    };
    if (existed)
        step(::fchmod(fileno(file), old.st_mode & 07777) == 0);
    step(std::fwrite(Memory.sram_data, 1, size, file) == size);
    step(std::fflush(file) == 0);
    step(fsync(fileno(file)) == 0);
    step(std::fclose(file) == 0);
    if (!error)
        step(std::rename(temp.c_str(), target.c_str()) == 0);
    if (error)
        std::remove(temp.c_str());
    return error;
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

    if (int error = WriteSafely(path, size)) {
        SaveFailed(path, error);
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
