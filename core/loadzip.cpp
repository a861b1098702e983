// Cartridge image loading: plain, gzip, ZIP and split files, copier headers, IPS patches,
// the LoROM/HiROM decision and the three interleave patterns.
#include "core/loadzip.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <algorithm>
#include <strings.h>

#include <libdeflate.h>
#include <zlib.h>

#include "chips/spc7110.h"
#include "core/cpu.h"
#include "core/files.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/unzip.h"
#include "state/cheats.h"

namespace {

// What a load may fill: the largest image plus one copier header.
constexpr int32 kImageArea = CMemory::MAX_ROM_SIZE + 0x200;
constexpr uint32 kBlock = 0x8000;

bool IsWhite()
{
    return Settings.message_colour == 0xFFFF;
}

uint32 ImageWord(uint32 offset)
{
    return Memory.rom_image[offset] | (static_cast<uint32>(Memory.rom_image[offset + 1]) << 8);
}

bool ImageIs(uint32 offset, const char *text)
{
    return std::memcmp(Memory.rom_image + offset, text, std::strlen(text)) == 0;
}

// Moves n bytes at `to + 512` down to `to`, dropping a copier header. Steps of 512 bytes never
// overlap, so each is a plain copy (an overlapping move is a byte loop under some sanitizers).
void DropHeaderBytes(uint8 *to, size_t n)
{
    for (size_t done = 0; done < n; done += 512)
        std::memcpy(to + done, to + done + 512, n - done < 512 ? n - done : 512);
}

// Drops a 512-byte copier header from a part of r bytes stored at pos, when the size says so
// or it is forced. Returns the bytes kept. Parts under 512 bytes keep everything.
int32 DropCopierHeader(int32 pos, int32 r, int32 *count)
{
    if (r < 512)
        return r;
    if (!((r % 0x2000 == 512 && !Settings.force_no_header) || Settings.force_header))
        return r;
    int32 move = r - r % 0x2000;
    if (move > r - 512)
        move = r - 512;  // never read past what the part stored
    DropHeaderBytes(Memory.rom_image + pos, static_cast<size_t>(move));
    (*count)++;
    return r - 512;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The next part's name by the numbering rules: a one-digit extension counts up to 9; a name
// "sf" + four digits + letter (7 or 8 characters) counts its last letter up. Changes ext or
// name in place; false when the series ends.
bool NextPartName(char *name, char *ext)
{
    if (ext && std::strlen(ext) == 1 && ext[0] >= '0' && ext[0] <= '8') {
        ext[0]++;
        return true;
    }
    size_t n = std::strlen(name);
    if ((n == 7 || n == 8) && (name[0] == 's' || name[0] == 'S') &&
        (name[1] == 'f' || name[1] == 'F') && IsDigit(name[2]) && IsDigit(name[3]) &&
        IsDigit(name[4]) && IsDigit(name[5]) && IsLetter(name[n - 1])) {
        name[n - 1]++;
        return true;
    }
    return false;
}

// Reads a plain or gzip file and its further parts into the image area. *damaged is set when
// a part's compressed data end too soon or do not decode; what did decode is kept.
int32 ReadParts(gzFile file, const char *dir, char *fname, char *ext, bool *damaged, bool *too_large)
{
    int32 pos = 0;
    for (;;) {
        int r = gzread(file, Memory.rom_image + pos, static_cast<unsigned>(kImageArea - pos));
        // A part that fills the area and has more is an image larger than any cartridge.
        uint8 probe;
        if (r == kImageArea - pos && gzread(file, &probe, 1) > 0)
            *too_large = true;
        int err = Z_OK;
        gzerror(file, &err);
        // A truncated stream shows at the close (Z_BUF_ERROR), bad data in the read.
        const int closed = gzclose(file);
        if (r < 0 || (err != Z_OK && err != Z_STREAM_END) || closed != Z_OK)
            *damaged = true;
        if (r < 0)
            r = 0;
        if (*too_large)
            break;
        r = DropCopierHeader(pos, r, &Memory.copier_header_count);
        pos += r;
        if (!NextPartName(fname, ext))
            break;
        char next[MRV_MAX_PATH];
        _makepath(next, "", dir, fname, ext);
        file = MrvOpenGzipForReading(next);
        if (!file)
            break;
        if (pos > kImageArea - 1) {
            // The parts so far fill the area and another follows.
            *too_large = true;
            gzclose(file);
            break;
        }
    }
    return pos;
}

// A gzip member's trailer (CRC-32 and length, little-endian) against what it inflated to.
bool TrailerMatches(const z_stream &z, const uint8 *member_out)
{
    const uint8 *t = z.next_in - 8;
    const size_t n = static_cast<size_t>(z.next_out - member_out);
    return MrvGetLE32(t) == libdeflate_crc32(0, member_out, n) &&
           MrvGetLE32(t + 4) == static_cast<uint32>(n);
}

// ReadParts for an image held in memory: plain, or gzip (members one after another, as gzread
// takes them); one part.
int32 ReadMemoryImage(const uint8 *data, size_t size, bool *damaged, bool *too_large)
{
    int32 r = 0;
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
            *damaged = true;
            return 0;
        }
        z.next_in = const_cast<Bytef *>(data);
        z.avail_in = static_cast<uInt>(size < 0x7FFFFFFF ? size : 0x7FFFFFFF);
        z.next_out = Memory.rom_image;
        z.avail_out = static_cast<uInt>(kImageArea);
        for (;;) {
            // zlib's own check of the trailer runs its slow CRC over every byte; a member
            // without a header CRC is checked here instead, by the same rule.
            const bool own_check = z.avail_in < 4 || !(z.next_in[3] & 0x02);
            inflateValidate(&z, own_check ? 0 : 1);
            const uint8 *member_out = z.next_out;
            int ret = inflate(&z, Z_NO_FLUSH);
            if (ret == Z_STREAM_END && own_check && !TrailerMatches(z, member_out))
                ret = Z_DATA_ERROR;
            if (ret == Z_STREAM_END) {
                // Another member may follow; anything else after one is ignored.
                if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B && z.avail_out == 0) {
                    *too_large = true;  // another member after a full area
                    break;
                }
                if (z.avail_out == 0 || z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B)
                    break;
                inflateReset(&z);
                continue;
            }
            if (ret == Z_OK && z.avail_out == 0) {
                // The image area is full: one more byte means the image does not fit.
                uint8 probe;
                z.next_out = &probe;
                z.avail_out = 1;
                const int more = inflate(&z, Z_NO_FLUSH);
                if ((more == Z_OK || more == Z_STREAM_END) && z.avail_out == 0)
                    *too_large = true;
                z.avail_out = 0;
                break;
            }
            // Bad data, or the input ends inside a member.
            *damaged = true;
            break;
        }
        r = static_cast<int32>(kImageArea - z.avail_out);
        inflateEnd(&z);
    } else {
        if (size > static_cast<size_t>(kImageArea))
            *too_large = true;
        r = static_cast<int32>(size < static_cast<size_t>(kImageArea) ? size : kImageArea);
        std::memcpy(Memory.rom_image, data, static_cast<size_t>(r));
    }
    return DropCopierHeader(0, r, &Memory.copier_header_count);
}

// Block tables: converted block p takes the loaded block T[p].
int BuildPattern1(uint8 *t, int k)
{
    for (int i = 0; i < k; i++) {
        t[2 * i] = static_cast<uint8>(k + i);
        t[2 * i + 1] = static_cast<uint8>(i);
    }
    return 2 * k;
}

int BuildPattern2(uint8 *t, int k)
{
    for (int i = 0; i < 2 * k; i++)
        t[i] = static_cast<uint8>((i & 0xE1) | ((i & 0x06) << 2) | ((i & 0x18) >> 2));
    return 2 * k;
}

int BuildExtended(uint8 *t)
{
    for (int i = 0; i < 32; i++) {
        t[2 * i] = static_cast<uint8>(0x20 + i);
        t[2 * i + 1] = static_cast<uint8>(i);
    }
    for (int i = 0; i < 64; i++) {
        t[64 + 2 * i] = static_cast<uint8>(0x80 + i);
        t[65 + 2 * i] = static_cast<uint8>(0x40 + i);
    }
    return 192;
}

void ApplyTable(uint8 *t, int n)
{
    uint8 *scratch = static_cast<uint8 *>(std::malloc(kBlock));
    if (!scratch)
        return;
    for (int i = 0; i < n; i++) {
        for (int j = i; j < n; j++) {
            if (t[j] == i) {
                // Two distinct blocks swap; a block already in place stays.
                if (t[i] != i) {
                    uint8 *a = Memory.rom_image + static_cast<size_t>(i) * kBlock;
                    uint8 *b = Memory.rom_image + static_cast<size_t>(t[i]) * kBlock;
                    std::memcpy(scratch, a, kBlock);
                    std::memcpy(a, b, kBlock);
                    std::memcpy(b, scratch, kBlock);
                }
                t[j] = t[i];
                t[i] = static_cast<uint8>(i);
                break;
            }
        }
    }
    std::free(scratch);
}

void Message(int type, int number, const char *text)
{
    MrvMessage(type, number, text);
}

// A load failure with its reason; the text stays valid until the next one, as shown messages
// must.
void Failure(const char *format, const char *name, const char *why)
{
    static char text[UNZ_MAXFILENAMEINZIP + 160];
    std::snprintf(text, sizeof(text), format, name, why);
    Message(4, 1, text);
}

// Why a member could not be read, from the reader's codes.
const char *ReadFailure(int got, int closed, uint32 wanted)
{
    if (closed == UNZ_CRC_ERROR)
        return "damaged data (CRC mismatch)";
    if (got == UNZ_IO_ERROR)
        return "its data cannot be read (the archive may be cut short)";
    if (got < 0)
        return "damaged data";
    if (static_cast<uint32>(got) != wanted)
        return "the data end before the stated size";
    return "no data";
}

// A method the reader decodes: stored, the legacy ones and deflate.
bool MethodSupported(uint32 method)
{
    return method <= 6 || method == 8;
}

// LoadZip on an archive already opened (from a file or from memory); label names it in
// messages. Closes the archive.
bool8 LoadZipArchive(unzFile file, const char *label, int32 *loaded_size, int32 *copier_headers)
{
    *loaded_size = 0;
    *copier_headers = 0;
    if (!file) {
        Failure("%s: %s", label, "not a ZIP archive that can be read");
        return FALSE;
    }

    // Names are read into a buffer with room for the longest name the reader can locate;
    // longer names are never chosen.
    char name[UNZ_MAXFILENAMEINZIP + 1];
    char chosen[UNZ_MAXFILENAMEINZIP + 1] = "";
    uint32 best = 0;
    bool unnamed = false;  // a member that fits has a name that cannot be looked up
    int err = unzGoToFirstFile(file);
    while (err == UNZ_OK) {
        UnzFileInfo info;
        err = unzGetCurrentFileInfo(file, &info, name, UNZ_MAXFILENAMEINZIP, nullptr, 0,
                                    nullptr, 0);
        if (err != UNZ_OK)
            break;
        if (info.uncompressed_size > 0 && info.uncompressed_size <= static_cast<uint32>(kImageArea) &&
            (info.name_length == 0 || info.name_length >= UNZ_MAXFILENAMEINZIP))
            unnamed = true;
        else if (info.uncompressed_size <= static_cast<uint32>(kImageArea)) {
            size_t len = std::strlen(name);
            if (len >= 2 && std::strcmp(name + len - 2, ".1") == 0) {
                std::memcpy(chosen, name, len + 1);
                best = info.uncompressed_size;
                break;
            }
            if (info.uncompressed_size > best) {
                std::memcpy(chosen, name, len + 1);
                best = info.uncompressed_size;
            }
        }
        err = unzGoToNextFile(file);
    }
    if ((err != UNZ_OK && err != UNZ_END_OF_LIST) || chosen[0] == 0) {
        if (err != UNZ_OK && err != UNZ_END_OF_LIST)
            Failure("%s: %s", label, "the ZIP archive's directory is damaged");
        else if (unnamed)
            Failure("%s: %s", label,
                    "no member of the ZIP archive can be read (the members that fit have an empty "
                    "name or one of 256 bytes or more)");
        else
            Failure("%s: %s", label, "no member of the ZIP archive fits (all empty or over 8 MB)");
        unzClose(file);
        return FALSE;
    }

    // The extension is a view into the chosen name.
    char *dot = std::strrchr(chosen, '.');
    char *ext = dot ? dot + 1 : chosen + std::strlen(chosen);

    UnzFileInfo info;
    if (unzLocateFile(file, chosen, UNZ_CASE_SENSITIVE) != UNZ_OK ||
        unzGetCurrentFileInfo(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        Failure("ZIP member '%s': %s", chosen, "its directory entry cannot be read");
        unzClose(file);
        return FALSE;
    }
    if (info.flags & 1) {
        Failure("ZIP member '%s': %s", chosen, "it is encrypted (password-protected), which is not supported");
        unzClose(file);
        return FALSE;
    }
    if (!MethodSupported(info.compression_method)) {
        char why[48];
        std::snprintf(why, sizeof(why), "compression method %u is not supported",
                      static_cast<unsigned>(info.compression_method));
        Failure("ZIP member '%s': %s", chosen, why);
        unzClose(file);
        return FALSE;
    }
    if (unzOpenCurrentFile(file) != UNZ_OK) {
        Failure("ZIP member '%s': %s", chosen, "its local header does not match the directory");
        unzClose(file);
        return FALSE;
    }

    int32 pos = 0;
    for (;;) {
        // A part larger than the room left is loaded as far as it fits.
        uint32 room = static_cast<uint32>(kImageArea - pos);
        uint32 want = info.uncompressed_size < room ? info.uncompressed_size : room;
        int got = unzReadCurrentFile(file, Memory.rom_image + pos, want);
        int closed = unzCloseCurrentFile(file);
        if (closed == UNZ_CRC_ERROR || got <= 0 || static_cast<uint32>(got) != want) {
            Failure("ZIP member '%s': %s", chosen, ReadFailure(got, closed, want));
            unzClose(file);
            return FALSE;
        }
        int32 s = DropCopierHeader(pos, got, copier_headers);
        pos += s;
        *loaded_size += s;
        if (pos > kImageArea - 1)
            break;

        // Rule 1 on the extension, rule 2 on the whole member name.
        bool next = false;
        if (std::strlen(ext) == 1 && ext[0] >= '0' && ext[0] <= '8') {
            ext[0]++;
            next = true;
        } else {
            next = NextPartName(chosen, nullptr);
        }
        if (!next)
            break;
        if (unzLocateFile(file, chosen, UNZ_CASE_SENSITIVE) != UNZ_OK ||
            unzGetCurrentFileInfo(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(file) != UNZ_OK)
            break;
    }
    int closed = unzClose(file);
    assert(closed == UNZ_OK && "unzClose(file) == UNZ_OK");
    (void)closed;
    return TRUE;
}

}  // namespace

bool8 LoadZip(const char *path, int32 *loaded_size, int32 *copier_headers)
{
    return LoadZipArchive(unzOpen(path), MrvBasename(path), loaded_size, copier_headers);
}

void CMemory::CheckForIPSPatch(const char *rom_filename, uint8 header, int32 &rom_size)
{
    char dir[MRV_MAX_PATH], fname[MRV_MAX_PATH], ext[MRV_MAX_PATH], name[MRV_MAX_PATH];
    _splitpath(rom_filename, nullptr, dir, fname, ext);
    _makepath(name, "", dir, fname, "ips");

    const char *opened = name;
    int error = 0;
    FILE *patch = MrvOpenFileForReading(name, &error);
    if (!patch) {
        // A patch that is there but cannot be read (a folder, a FIFO) is reported, not skipped.
        if (error != ENOENT) {
            Failure("IPS patch '%s': cannot be read (%s); not applied", MrvBasename(name),
                    MrvFileErrorText(error).c_str());
            return;
        }
        opened = MrvGetFilename(".ips");
        patch = MrvOpenFileForReading(opened, &error);
        if (!patch && error != ENOENT)
            Failure("IPS patch '%s': cannot be read (%s); not applied", MrvBasename(opened),
                    MrvFileErrorText(error).c_str());
    }
    if (!patch)
        return;
    const char *problem = MrvApplyIPSPatch(patch, header, &rom_size);
    std::fclose(patch);
    if (problem)
        Failure("IPS patch '%s': %s", MrvBasename(opened), problem);
}

namespace {

// One record of a patch, as parsed: `data` null for a fill of `value`.
struct IpsRecord {
    int32 offset;
    int32 size;
    const uint8 *data;
    uint8 value;
};

// Real patches write each byte about once; more than this many times the size of the image
// they make is a damaged (or hostile) patch, refused before it costs more than a few loads.
constexpr uint64 kIpsWriteFactor = 4;
// No valid patch is longer than what the write limit lets its records carry.
constexpr size_t kIpsMaxBytes = kIpsWriteFactor * CMemory::MAX_ROM_SIZE * 2;

}  // namespace

const char *MrvApplyIPSPatch(FILE *patch, uint8 header, int32 *size)
{
    const int32 adjust = header ? 512 : 0;
    int32 &rom_size = *size;
    uint8 *const rom_image = Memory.rom_image;
    constexpr int32 MAX_ROM_SIZE = CMemory::MAX_ROM_SIZE;

    std::vector<uint8> bytes;
    {
        uint8 chunk[65536];
        size_t n;
        while (bytes.size() <= kIpsMaxBytes && (n = std::fread(chunk, 1, sizeof chunk, patch)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.size() < 5 || std::memcmp(bytes.data(), "PATCH", 5) != 0)
        return "not an IPS patch (it does not start with \"PATCH\"); not applied";
    if (bytes.size() > kIpsMaxBytes)
        return "damaged: far longer than any patch of an 8 MB image; not applied";

    // First the whole patch is parsed: a patch refused as damaged changes nothing.
    size_t pos = 5;
    auto read_be = [&](int count, int32 *value) {
        if (bytes.size() - pos < static_cast<size_t>(count))
            return false;
        int32 v = 0;
        for (int i = 0; i < count; i++)
            v = (v << 8) | bytes[pos++];
        *value = v;
        return true;
    };
    std::vector<IpsRecord> records;
    const char *problem = nullptr;
    static char text[120];
    int32 truncate = -1;
    bool cut = false;  // the last record stops short: its bytes so far are written
    for (;;) {
        int32 offset;
        if (!read_be(3, &offset)) {
            problem = pos == bytes.size() ? "it ends without its EOF marker; applied as far as it goes"
                                          : "its last record is cut short; applied up to it";
            break;
        }
        if (offset == 0x454F46) {
            int32 length;
            if (read_be(3, &length))
                truncate = length - adjust;
            break;
        }
        offset -= adjust;
        int32 count;
        if (!read_be(2, &count)) {
            problem = "its last record is cut short; applied up to it";
            break;
        }
        IpsRecord r{offset, count, nullptr, 0};
        if (count > 0) {
            if (offset + count > MAX_ROM_SIZE) {
                std::snprintf(text, sizeof text, "a record at $%06X reaches past 8 MB; applied up to it",
                              static_cast<unsigned>(offset + adjust));
                problem = text;
                break;
            }
            r.data = bytes.data() + pos;
            if (bytes.size() - pos < static_cast<size_t>(count)) {
                r.size = static_cast<int32>(bytes.size() - pos);
                cut = true;
            }
            pos += static_cast<size_t>(r.size);
        } else {
            int32 value;
            if (!read_be(2, &count) || !read_be(1, &value)) {
                problem = "its last record is cut short; applied up to it";
                break;
            }
            if (offset + count > MAX_ROM_SIZE) {
                std::snprintf(text, sizeof text, "a fill at $%06X reaches past 8 MB; applied up to it",
                              static_cast<unsigned>(offset + adjust));
                problem = text;
                break;
            }
            r.size = count;
            r.value = static_cast<uint8>(value);
        }
        records.push_back(r);
        if (cut) {
            problem = "its last record is cut short; applied up to it";
            break;
        }
    }

    uint64 writes = 0;
    int32 end = rom_size;
    for (const IpsRecord &r : records) {
        writes += static_cast<uint64>(r.size);
        end = std::max(end, r.offset + r.size);
    }
    if (writes > kIpsWriteFactor * static_cast<uint64>(std::max<int32>(end, 0x10000))) {
        std::snprintf(text, sizeof text,
                      "damaged: its records would write %llu bytes, more than %u times the image; "
                      "not applied",
                      static_cast<unsigned long long>(writes), static_cast<unsigned>(kIpsWriteFactor));
        return text;
    }

    for (size_t i = 0; i < records.size(); i++) {
        const IpsRecord &r = records[i];
        if (r.size <= 0)
            continue;
        // Bytes aimed at the dropped copier header (negative offsets) are skipped.
        const int32 skip = r.offset < 0 ? std::min(-r.offset, r.size) : 0;
        if (skip == r.size)
            continue;
        if (r.data)
            std::memcpy(rom_image + r.offset + skip, r.data + skip, static_cast<size_t>(r.size - skip));
        else
            std::memset(rom_image + r.offset + skip, r.value, static_cast<size_t>(r.size - skip));
        // A record cut short does not raise the size.
        if (!(cut && i + 1 == records.size()) && r.offset + r.size > rom_size)
            rom_size = r.offset + r.size;
    }
    if (truncate >= 0 && truncate < rom_size)
        rom_size = truncate;
    return problem;
}

void ForceInterleave1OverrideMirvak(int32 loaded_size)
{
    if (IsWhite())
        Settings.message_colour = MrvBuildPixel(0, 31, 0);
    int k = loaded_size >> 16;
    if (k > 128)
        k = 128;
    if (k <= 0)
        return;
    uint8 table[256];
    int n = BuildPattern1(table, k);
    ApplyTable(table, n);
}

void MrvDeinterleaveMode2()
{
    if (IsWhite() || Settings.message_colour == MrvBuildPixel(0, 31, 0))
        Settings.message_colour = MrvBuildPixel(0, 31, 31);
    Message(3, 3, "ROM image is in interleaved format - converting...");
    uint32 b = Memory.calculated_size / 32768;
    int k = 0;
    if (b > 64) {
        k = 64;
    } else {
        for (int c : {32, 16, 8, 4, 2, 1}) {
            if (static_cast<uint32>(c) < b) {
                k = c;
                break;
            }
        }
    }
    if (k > 0) {
        uint8 table[256];
        int n = BuildPattern2(table, k);
        ApplyTable(table, n);
    }
    Memory.InitROM(FALSE);
    MrvReset();
}

bool8 CMemory::LoadROM(const char *path)
{
    return LoadImage(path, nullptr, 0);
}

bool8 CMemory::LoadROMFromMemory(const char *name, const uint8 *data, size_t size)
{
    return LoadImage(name, data ? data : reinterpret_cast<const uint8 *>(""), size);
}

bool8 CMemory::LoadImage(const char *path, const uint8 *data, size_t size)
{
    if (CleanUp7110)
        CleanUp7110();

    std::memset(&SNESGameFixes, 0, sizeof(SNESGameFixes));
    SNESGameFixes.sram_fill_byte = 0x60;
    std::memset(bytes0x2000, 0, sizeof(bytes0x2000));
    CPU.mode2_retry_done = 0;
    calculated_size = 0;
    bool8 extended_interleave = FALSE;
    bool retried = false;

    if (!path || std::strlen(path) >= sizeof(rom_path)) {
        Message(4, 1, "Cartridge file name too long.");
        return FALSE;
    }

    for (;;) {
        Settings.message_colour = 0xFFFF;

        char dir[MRV_MAX_PATH], fname[MRV_MAX_PATH], ext[MRV_MAX_PATH], name[MRV_MAX_PATH];
        _splitpath(path, nullptr, dir, fname, ext);
        _makepath(name, "", dir, fname, ext);
        if (std::strlen(name) >= sizeof(rom_path)) {
            Message(4, 1, "Cartridge file name too long.");
            return FALSE;
        }
        int32 loaded = 0;
        bool damaged = false;
        bool too_large = false;

        if (strcasecmp(ext, "zip") == 0) {
            unzFile archive = data ? unzOpenMemory(data, size) : unzOpen(name);
            if (!LoadZipArchive(archive, MrvBasename(name), &loaded, &copier_header_count))
                return FALSE;
            std::memcpy(rom_path, name, std::strlen(name) + 1);
        } else if (data) {
            std::memcpy(rom_path, name, std::strlen(name) + 1);
            copier_header_count = 0;
            loaded = ReadMemoryImage(data, size, &damaged, &too_large);
        } else {
            gzFile file = MrvOpenGzipForReading(name);
            if (!file)
                return FALSE;
            std::memcpy(rom_path, name, std::strlen(name) + 1);
            copier_header_count = 0;
            loaded = ReadParts(file, dir, fname, ext, &damaged, &too_large);
        }
        if (too_large) {
            Message(4, 1, "Cartridge image is too large: more than 8 MB (8 MB and 512 bytes with a "
                          "copier header).");
            return FALSE;
        }

        if (copier_header_count == 0)
            Message(3, 1, "No ROM file header found.");
        else if (copier_header_count == 1)
            Message(3, 1, "Found ROM file header (and ignored it).");
        else
            Message(3, 1, "Found multiple ROM file headers (and ignored them).");

        CheckForIPSPatch(path, copier_header_count != 0, loaded);

        // Neither reset vector usable: the halves of each 64 KB bank are swapped.
        if (ImageWord(0x7FFC) < 0x8000 && ImageWord(0xFFFC) < 0x8000) {
            if (IsWhite())
                Settings.message_colour = MrvBuildPixel(0, 31, 0);
            if (!Settings.force_interleaved)
                ForceInterleave1OverrideMirvak(loaded);
        }

        for (uint32 base : {0x7FC0u, 0xFFC0u}) {
            if (ImageIs(base, "HONKAKUHA IGO GOSEI") && rom_image[base + 0x15] != 0x31) {
                rom_image[base + 0x15] = 0x31;
                rom_image[base + 0x16] = 0x02;
                Settings.message_colour = MrvBuildPixel(31, 0, 0);
                Message(4, 2, "Warning! Hacked Dump!");
            }
        }
        if (rom_image[0x7FD5] == 0x42 && rom_image[0x7FD6] == 0x13 &&
            ImageIs(0x7FC0, "METAL COMBAT")) {
            Settings.message_colour = MrvBuildPixel(31, 0, 0);
            Message(4, 2, "Warning! Hacked Dump!");
        }

        int hi = ScoreHiROM(FALSE);
        int lo = ScoreLoROM(FALSE);

        if (copier_header_count == 0 && !Settings.force_no_header && loaded > 512 &&
            ((hi > lo && ScoreHiROM(TRUE) > hi) || (hi <= lo && ScoreLoROM(TRUE) > lo))) {
            DropHeaderBytes(rom_image, static_cast<size_t>(loaded - 512));
            loaded -= 512;
            Message(3, 20, "Try specifying the -nhd command line option if the game doesn't work\n");
        }

        calculated_size = static_cast<uint32>(loaded) & ~0x1FFFu;
        if (calculated_size == 0) {
            Message(4, 1, damaged ? "Cartridge image's compressed data are damaged."
                                  : "Cartridge image is empty or smaller than 8 KB.");
            return FALSE;
        }
        if (damaged)
            Message(4, 1, "Cartridge image's compressed data are damaged: "
                          "loaded what could be decoded.");
        ClearImageTail();

        bool interleaved = Settings.force_interleaved || Settings.force_interleaved2;
        if (Settings.force_lorom || (!Settings.force_hirom && lo >= hi)) {
            is_lorom = TRUE;
            is_hirom = FALSE;
            uint8 m = rom_image[0x7FD5];
            if ((m & 0xF0) == 0x20 || (m & 0xF0) == 0x30) {
                if ((m & 0x0F) == 1 && !ImageIs(0x7FC0, "TREASURE HUNTER G"))
                    interleaved = true;
                else if ((m & 0x0F) == 5) {
                    interleaved = true;
                    extended_interleave = TRUE;
                }
            }
        } else {
            uint8 m = rom_image[0xFFD5];
            if (((m & 0xF0) == 0x20 || (m & 0xF0) == 0x30) &&
                ((m & 0x0F) == 0 || (m & 0x0F) == 3))
                interleaved = true;
            is_lorom = FALSE;
            is_hirom = TRUE;
        }

        if (!Settings.force_lorom && !Settings.force_hirom && !Settings.force_interleaved &&
            !Settings.force_interleaved2 && !Settings.force_not_interleaved &&
            !Settings.force_pal && !Settings.force_superfx && !Settings.force_dsp1 &&
            !Settings.force_sa1 && !Settings.force_c4 && !Settings.force_sdd1) {
            if (ImageIs(0x7FC0, "YOSHI'S ISLAND") && ImageWord(0x7FDE) == 0xE10B &&
                rom_image[0x10002] == 0xA9) {
                interleaved = true;
                Settings.force_interleaved2 = TRUE;
            }
            if (ImageIs(0x7FC0, "YUYU NO QUIZ DE GO!GO!") ||
                ImageIs(0x7FC0, "SP MOMOTAROU DENTETSU2")) {
                is_lorom = TRUE;
                is_hirom = FALSE;
                interleaved = false;
            } else if (calculated_size == 0x100000 && ImageIs(0xFFC0, "WWF SUPER WRESTLEMANIA")) {
                std::memmove(rom_image + 0x100000, rom_image, 0x100000);
                for (uint32 i = 0; i < 16; i++) {
                    std::memmove(rom_image + i * 0x8000, rom_image + 0x108000 + i * 0x10000, 0x8000);
                    std::memmove(rom_image + 0x80000 + i * 0x8000, rom_image + 0x100000 + i * 0x10000,
                                 0x8000);
                }
                is_lorom = TRUE;
                is_hirom = FALSE;
                ClearImageTail();
            }
        }

        bool contradicts = false;
        if (interleaved && !Settings.force_not_interleaved) {
            CPU.mode2_retry_done = 1;
            Message(3, 3, "ROM image is in interleaved format - converting...");
            int n = static_cast<int>(calculated_size / 0x10000);
            uint8 table[256];
            int entries;
            if (extended_interleave) {
                entries = BuildExtended(table);
                is_hirom = TRUE;
                is_lorom = FALSE;
            } else if (Settings.force_interleaved2) {
                if (IsWhite())
                    Settings.message_colour = MrvBuildPixel(0, 31, 31);
                entries = BuildPattern2(table, n);
            } else {
                if (IsWhite())
                    Settings.message_colour = MrvBuildPixel(0, 31, 0);
                bool8 t = is_lorom;
                is_lorom = is_hirom;
                is_hirom = t;
                entries = BuildPattern1(table, n);
            }
            ApplyTable(table, entries);

            int hi2 = ScoreHiROM(FALSE);
            int lo2 = ScoreLoROM(FALSE);
            contradicts = (is_hirom && (lo2 >= hi2 || hi2 < 0)) ||
                          (is_lorom && (hi2 > lo2 || lo2 < 0));
        }

        if (contradicts && !retried) {
            Message(3, 2, "ROM lied about its type! Trying again.");
            Settings.force_not_interleaved = TRUE;
            Settings.force_interleaved = FALSE;
            retried = true;
            continue;
        }
        break;
    }

    FreeSDD1Data();
    InitROM(extended_interleave);
    MrvLoadCheatFile(MrvGetFilename(".cht"));
    MrvFinishLoad();
    return TRUE;
}

void MrvFinishLoad()
{
    MrvInitCheatData();
    MrvApplyCheatsBeforeReset();
    MrvReset();
}
