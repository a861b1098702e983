// SPC7110 graphics packs: the chip's compressed graphics come ready-made from "index.bin" and
// one "%06X.bin" per table. A $4806 write copies the selected entry into the stream buffer;
// missing entries go to "sp7err.out" and the spans games read to a usage log, both in the
// working directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/spc7110.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"

// Three function pointers tie the pack to the emulated chip: loading fills decompack and installs
// the copy and clean-up hooks, which are null until then. Index records are sorted into a fixed
// set of table slots, and a slot pairs its entries with one file image. A copy first notes how far
// the previously selected entry was read, then switches to the entry the registers name. Clean-up
// merges those notes into the log on disk before it frees the pack, so that order matters.
Spc7110Pack *decompack = nullptr;
void (*LoadUp7110)(const char *directory) = SPC7110Load;
void (*Copy7110)() = nullptr;
void (*CleanUp7110)() = nullptr;

namespace {

// Outside files are read whole up to this size; no table of a real pack comes near it.
constexpr size_t kMaxPackFile = size_t(64) << 20;

// Missing lookups repeat every time a game selects the entry: the log stays open rather than
// being reopened for each line.
FILE *error_log = nullptr;

// false when the file is missing, unreadable, not a regular file or too large.
bool ReadWhole(const std::string &path, std::vector<uint8> &out, bool *too_large = nullptr)
{
    int error = 0;
    if (MrvReadWholeFile(path.c_str(), &out, kMaxPackFile, &error))
        return true;
    // The flag is only raised here, so a caller clears it first; other failures leave it as it
    // was.
    if (too_large && error == EFBIG)
        *too_large = true;
    return false;
}

// The table images come from malloc, so they go back through free, and before the struct holding
// their pointers is deleted. With no pack loaded the call does nothing.
void FreePack()
{
    if (!decompack)
        return;
    for (uint8 *&data : decompack->table_data) {
        std::free(data);
        data = nullptr;
    }
    delete decompack;
    decompack = nullptr;
}

// Linear search over the slots. Address 0 marks a free slot, so a search for 0 finds the first
// unused one.
int FindSlot(const Spc7110Pack *pack, int32 table)
{
    for (int i = 0; i < SPC7110_PACK_TABLES; i++)
        if (pack->pack_tables[i].table_address == table)
            return i;
    return -1;
}

// The 21-byte title at ROM offset 0xFFC0 picks the log. Titles are padded with spaces to 21
// characters; the array's 22nd byte is the terminator, which the comparison leaves out. An unknown
// title or no ROM gives the shared name.
const char *UsageLogName()
{
    static const struct {
        const char title[22];
        const char *file;
    } kLogs[] = {
        {"SUPER POWER LEAG 4   ", "spl4-sp7.dat"},
        {"MOMOTETSU HAPPY      ", "smht-sp7.dat"},
        {"HU TENGAI MAKYO ZERO ", "feoezsp7.dat"},
        {"JUMP TENGAIMAKYO ZERO", "sjumpsp7.dat"},
    };
    if (Memory.rom_image)
        for (const auto &log : kLogs)
            if (std::memcmp(Memory.rom_image + 0xFFC0, log.title, 21) == 0)
                return log.file;
    return "misc-sp7.dat";
}

} // namespace

uint32 MrvParse7110Index(const uint8 *data, size_t size, Spc7110Pack *pack)
{
    const size_t records = size / SPC7110_INDEX_RECORD;
    uint32 taken = 0;
    for (size_t i = 0; i < records; i++) {
        const uint8 *r = data + i * SPC7110_INDEX_RECORD;
        const uint8 entry = r[0];
        // Little-endian 24-bit address: bytes 34 12 C0 give 0xC01234.
        const int32 table = int32(r[1] | r[2] << 8 | r[3] << 16);
        int slot = FindSlot(pack, table);
        // A table already seen keeps its slot, so its entries gather in one place; a new table
        // takes the first free one.
        if (slot < 0)
            slot = FindSlot(pack, 0);
        if (slot < 0)
            break;  // all 48 slots hold other tables
        Spc7110PackTable &t = pack->pack_tables[slot];
        t.table_address = table;
        // A repeated pair of table and entry overwrites the earlier record and still adds to the
        // count. The entry number is a full byte, so table_entries needs room for 256.
        Spc7110PackEntry &e = t.table_entries[entry];
        e.file_offset = MrvGetLE32(r + 4);
        e.byte_count = MrvGetLE32(r + 8);
        e.read_start = 0;
        e.read_length = 0;
        taken++;
    }
    return taken;
}

uint32 Load7110Index(const char *path, Spc7110Pack *pack)
{
    std::vector<uint8> bytes;
    bool too_large = false;
    if (!ReadWhole(path, bytes, &too_large)) {
        if (too_large)
            MrvMessage(0, 0, "Graphics pack index too large: ignored");
        return 0;
    }
    if (bytes.size() % SPC7110_INDEX_RECORD)
        MrvMessage(0, 0, "Graphics pack index truncated: last record ignored");
    return MrvParse7110Index(bytes.data(), bytes.size(), pack);
}

void SPC7110Load(const char *directory)
{
    // Freed without logging: usage notes reach the disk through Del7110Gfx, not through a second
    // load.
    FreePack();
    decompack = new Spc7110Pack();

    // Paths are joined to the pack directory instead of changing the process's directory.
    std::string prefix;
    struct stat st;
    // Without a usable directory the prefix stays empty, so the names below resolve against the
    // working directory.
    if (directory && *directory && ::stat(directory, &st) == 0 && S_ISDIR(st.st_mode) &&
        ::access(directory, R_OK | X_OK) == 0)
        prefix = std::string(directory) + "/";
    else
        MrvMessage(0, 0, "Graphics Pack not found!");

    Load7110Index((prefix + "index.bin").c_str(), decompack);

    bool damaged = false;
    for (int i = 0; i < SPC7110_PACK_TABLES; i++) {
        const int32 table = decompack->pack_tables[i].table_address;
        if (!table)
            continue;
        // The address has 24 bits, so six digits, ".bin" and the terminator take 11 bytes.
        char name[16];
        std::snprintf(name, sizeof(name), "%06X.bin", unsigned(table));
        std::vector<uint8> bytes;
        bool too_large = false;
        if (!ReadWhole(prefix + name, bytes, &too_large)) {
            damaged |= too_large;
            continue;
        }
        // malloc(0) may return null, which would look like a failed allocation; one byte keeps an
        // empty table distinct from a missing one.
        uint8 *data = static_cast<uint8 *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!data)
            continue;
        if (!bytes.empty())
            std::memcpy(data, bytes.data(), bytes.size());
        decompack->table_data[i] = data;
        decompack->table_size[i] = static_cast<uint32>(bytes.size());
    }
    if (damaged)
        MrvMessage(0, 0, "Graphics pack table too large: ignored");

    // The hooks are set even when no table was read; MovePackData copes with slots that have no
    // data.
    Copy7110 = MovePackData;
    CleanUp7110 = Del7110Gfx;
}

void MovePackData()
{
    Spc7110Pack *pack = decompack;
    if (!pack)
        return;

    if (pack->current_slot >= 0 && pack->current_slot < SPC7110_PACK_TABLES) {
        Spc7110PackEntry &used = pack->pack_tables[pack->current_slot].table_entries[pack->current_entry];
        const uint32 read_pos = s7r.stream_pos & 0xFFFF;
        // The span that ends furthest wins. A noted span from 0x100 of length 0x40 ends at 0x140;
        // a new one from 0x80 with 0x100 bytes read ends at 0x180 and replaces it. The sums are
        // 32-bit, so they do not wrap at 0xFFFF.
        if (uint32(used.read_start) + used.read_length < uint32(pack->current_offset) + read_pos) {
            used.read_start = pack->current_offset;
            used.read_length = static_cast<uint16>(read_pos);
        }
    }

    pack->current_offset = static_cast<uint16>(s7r.reg_4806 << 8 | s7r.reg_4805);
    pack->current_entry = s7r.reg_4804;
    const int32 table = int32(s7r.reg_4803) << 16 | int32(s7r.reg_4802) << 8 | s7r.reg_4801;

    s7r.entry_stride = s7r.reg_480B ? MrvSpc7110StrideOf(MrvSpc7110TableMode()) : 0;
    // The registers hold an element index, turned into bytes by the stride: index 0x0010 with
    // stride 32 gives 0x0200. A zero reg_480B makes the offset 0, and only the low 16 bits are
    // kept.
    pack->current_offset = static_cast<uint16>(pack->current_offset * s7r.entry_stride);

    if (table != pack->current_table) {
        const int slot = FindSlot(pack, table);
        if (slot < 0) {
            if (!error_log)
                error_log = std::fopen("sp7err.out", "a");
            if (error_log) {
                std::fprintf(error_log, "Table Entry %06X:%02X not found\n", unsigned(table),
                             unsigned(pack->current_entry));
                std::fflush(error_log);
            }
            return;
        }
        pack->current_slot = slot;
        pack->current_table = table;
    }

    const int slot = pack->current_slot;
    const uint8 *data = pack->table_data[slot];
    // The index named this table but its file was not loaded: the stream buffer keeps its old
    // contents.
    if (!data)
        return;
    // Offsets and sizes come from the index file: the copy stays inside the table's data and
    // the stream buffer.
    const Spc7110PackEntry &e = pack->pack_tables[slot].table_entries[pack->current_entry];
    const uint32 size = pack->table_size[slot];
    if (e.file_offset >= size)
        return;
    uint32 count = e.byte_count;
    // The offset is already known to be below size, so the subtraction cannot wrap. Size 0x1000,
    // offset 0xF00 and a count of 0x200 give 0x100 bytes.
    if (count > size - e.file_offset)
        count = size - e.file_offset;
    if (count > sizeof(s7r.stream_buf))
        count = sizeof(s7r.stream_buf);
    std::memcpy(s7r.stream_buf, data + e.file_offset, count);
}

void Do7110Logging()
{
    // Run once more for its first step: it notes the span of the entry still selected, which would
    // otherwise be missing from the log.
    if (Copy7110)
        Copy7110();
    Spc7110Pack *pack = decompack;
    if (!pack)
        return;
    const char *name = UsageLogName();

    std::vector<uint8> old;
    if (ReadWhole(name, old)) {
        // Records start after a 35-byte header. The bound leaves out a partial last record, and a
        // file too short for one record gives none.
        for (size_t at = 35; at + 8 <= old.size(); at += 8) {
            const uint8 *r = &old[at];
            const int32 table = int32(r[0] | r[1] << 8 | r[2] << 16);
            if (!table)
                continue;
            const int slot = FindSlot(pack, table);
            if (slot < 0)
                continue;
            Spc7110PackEntry &e = pack->pack_tables[slot].table_entries[r[3]];
            const uint16 length = static_cast<uint16>(r[4] | r[5] << 8);
            const uint16 start = static_cast<uint16>(r[6] | r[7] << 8);
            // Same rule as while playing: spans from earlier sessions replace the current note
            // only when they end further on.
            if (uint32(e.read_start) + e.read_length < uint32(start) + length) {
                e.read_start = start;
                e.read_length = length;
            }
        }
    }

    std::vector<uint8> out(35, 0);
    uint32 count = 0;
    for (const Spc7110PackTable &t : pack->pack_tables)
        for (int entry = 0; entry < SPC7110_TABLE_ENTRIES; entry++) {
            const Spc7110PackEntry &e = t.table_entries[entry];
            // Length 0 means the entry was not read, so unused slots and entries add no record.
            if (!e.read_length)
                continue;
            const uint32 table = uint32(t.table_address);
            const uint8 record[8] = {uint8(table), uint8(table >> 8), uint8(table >> 16),
                                     uint8(entry), uint8(e.read_length), uint8(e.read_length >> 8),
                                     uint8(e.read_start), uint8(e.read_start >> 8)};
            out.insert(out.end(), record, record + 8);
            count++;
        }
    // The header's first four bytes hold the record count, low byte first; the other 31 stay zero.
    // The eight zero bytes appended below read back as a record for table 0, which the loader
    // skips.
    out[0] = uint8(count);
    out[1] = uint8(count >> 8);
    out[2] = uint8(count >> 16);
    out[3] = uint8(count >> 24);
    out.insert(out.end(), 8, 0);

    // A log that cannot be written keeps the old one.
    MrvWriteFileSafely(name, out.data(), out.size());
}

void Del7110Gfx()
{
    // Logging comes first because it needs the pack, the copy hook and the flag cleared below. It
    // can also open the error log, so that file is closed after it.
    if (Settings.has_spc7110)
        Do7110Logging();
    FreePack();
    Copy7110 = nullptr;
    CleanUp7110 = nullptr;
    if (error_log) {
        std::fclose(error_log);
        error_log = nullptr;
    }
    Settings.has_spc7110 = FALSE;
    Settings.has_spc7110_rtc = FALSE;
}
