// ZIP archive reader: end record, central directory, local headers, stored and deflated
// members; the legacy methods are handed to their decoders.
#include "core/unzip.h"

#include <cstdlib>
#include <cstring>

#include <libdeflate.h>

#include "core/files.h"

// Opens a ZIP archive, walks its central directory and hands out the decompressed bytes of one
// member at a time. unzOpen finds the end record and selects the first entry; unzGoToNextFile or
// unzLocateFile moves on, unzOpenCurrentFile checks the local header and creates a reader,
// unzReadCurrentFile fills the caller's buffer, and unzCloseCurrentFile gives the CRC verdict. The
// archive and its reader share one FILE, so each operation seeks before it reads. Legacy decoders
// take no arguments: they reach the current reader through the globals here, which rules out
// decoding two members at once.
UnzArchive *pUnzip = nullptr;
// Set by unzReadCurrentFile before a decoder runs and cleared when that member closes. ReadByte
// and MrvLegacyOutput do nothing while it is null.
UnzMemberReader *pfile_in_zip_read_info = nullptr;

namespace {

constexpr uint32 kEndRecordSignature = 0x06054B50;
constexpr uint32 kCentralSignature = 0x02014B50;
constexpr uint32 kLocalSignature = 0x04034B50;
constexpr uint32 kSearchSpan = 0xFFFF;   // the end record lies in the last 65535 bytes
constexpr uint32 kSearchChunk = 1024;
constexpr uint32 kPositionLimit = 0x7FFFFFFF;  // seeks take signed 32-bit offsets

// Seeks that would leave the signed 32-bit range fail instead of wrapping.
bool SeekTo(FILE *f, uint64 position)
{
    // Callers add their offsets in 64 bits, so an overlarge sum arrives here intact and is
    // refused.
    if (position > kPositionLimit)
        return false;
    return std::fseek(f, static_cast<long>(position), SEEK_SET) == 0;
}

bool SkipAhead(FILE *f, uint32 n)
{
    if (n == 0)
        return true;
    return std::fseek(f, static_cast<long>(n), SEEK_CUR) == 0;
}

// A field cut short by the end of the file is an I/O error here: the caller gives up at once.
int GetShort(FILE *f, uint32 *value)
{
    // Little-endian whatever the host: bytes 0x50 0x4B give 0x4B50. The output is left alone on a
    // short read.
    uint8 b[2];
    if (std::fread(b, 1, 2, f) != 2)
        return UNZ_IO_ERROR;
    *value = b[0] | (static_cast<uint32>(b[1]) << 8);
    return UNZ_OK;
}

int Fold(int c)
{
    // Folds ASCII letters only, so the result does not depend on the locale.
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Unpacks the DOS format: the low half holds the time, the high half the date. A low half of
// 0x53CA is 10:30:20, as seconds are stored in units of two. Months come out counted from 0, years
// in full.
void DecodeDate(uint32 dos_date, UnzDate *d)
{
    d->second = 2 * (dos_date & 0x1F);
    d->minute = (dos_date >> 5) & 0x3F;
    d->hour = (dos_date >> 11) & 0x1F;
    d->day = (dos_date >> 16) & 0x1F;
    d->month = ((dos_date >> 21) & 0x0F) - 1;
    d->year = ((dos_date >> 25) & 0x7F) + 1980;
}

// Reads the central record of the current entry. Outputs are stored only when the whole record
// was read.
int GetCurrentFileInfoInternal(UnzArchive *s, UnzFileInfo *info_out, uint32 *header_offset_out,
                               char *name, uint32 name_size, void *extra, uint32 extra_size,
                               char *comment, uint32 comment_size)
{
    // Offsets in the archive count from its own start; bytes_before_archive accounts for data
    // placed in front of it.
    if (!SeekTo(s->file, static_cast<uint64>(s->entry_position) + s->bytes_before_archive))
        return UNZ_IO_ERROR;

    uint32 magic = 0;
    if (unzlocal_getLong(s->file, &magic) != UNZ_OK)
        return UNZ_IO_ERROR;
    if (magic != kCentralSignature)
        return UNZ_BAD_ARCHIVE;

    // Fields are gathered in a local copy, so a failure leaves the caller's info and header offset
    // as they were. The text and extra buffers are filled directly and may be partly written by
    // then.
    UnzFileInfo info{};
    uint32 header_offset = 0;
    int err = UNZ_OK;
    // The calls follow the record's layout exactly and stop at the first short read. With the
    // signature they consume 46 bytes, the fixed size unzGoToNextFile relies on.
    if (GetShort(s->file, &info.version_made_by) != UNZ_OK ||
        GetShort(s->file, &info.version_needed) != UNZ_OK ||
        GetShort(s->file, &info.flags) != UNZ_OK ||
        GetShort(s->file, &info.compression_method) != UNZ_OK ||
        unzlocal_getLong(s->file, &info.dos_date) != UNZ_OK ||
        unzlocal_getLong(s->file, &info.crc) != UNZ_OK ||
        unzlocal_getLong(s->file, &info.compressed_size) != UNZ_OK ||
        unzlocal_getLong(s->file, &info.uncompressed_size) != UNZ_OK ||
        GetShort(s->file, &info.name_length) != UNZ_OK ||
        GetShort(s->file, &info.extra_length) != UNZ_OK ||
        GetShort(s->file, &info.comment_length) != UNZ_OK ||
        GetShort(s->file, &info.disk_start) != UNZ_OK ||
        GetShort(s->file, &info.internal_attributes) != UNZ_OK ||
        unzlocal_getLong(s->file, &info.external_attributes) != UNZ_OK ||
        unzlocal_getLong(s->file, &header_offset) != UNZ_OK)
        return UNZ_IO_ERROR;
    DecodeDate(info.dos_date, &info.date);

    // Counts the bytes between the file position and the next wanted field. With a 20-byte name,
    // an 8-byte extra field and room for 12 name bytes, 8 name bytes remain; adding the extra
    // field makes 16.
    uint32 seek_over = info.name_length;
    if (name && name_size > 0) {
        uint32 take = info.name_length < name_size ? info.name_length : name_size;
        if (take > 0 && std::fread(name, 1, take, s->file) != take)
            err = UNZ_IO_ERROR;
        // The terminator is written only if there is room: a 5-byte name in a 5-byte buffer has
        // none.
        if (info.name_length < name_size)
            name[info.name_length] = '\0';
        seek_over -= take;
    }

    if (err == UNZ_OK) {
        seek_over += info.extra_length;
        if (extra && extra_size > 0) {
            // Skips just the unread rest of the name, here 16 - 8 = 8 bytes in the example above.
            if (!SkipAhead(s->file, seek_over - info.extra_length))
                err = UNZ_IO_ERROR;
            seek_over = info.extra_length;
            uint32 take = info.extra_length < extra_size ? info.extra_length : extra_size;
            if (err == UNZ_OK && take > 0 && std::fread(extra, 1, take, s->file) != take)
                err = UNZ_IO_ERROR;
            // What the caller's buffer could not hold still lies ahead and must be skipped before
            // the comment.
            seek_over -= take;
        }
    }

    if (err == UNZ_OK && comment && comment_size > 0) {
        // Passes over whatever was not read of the name and the extra field, including both in
        // full when neither was asked for.
        if (!SkipAhead(s->file, seek_over))
            err = UNZ_IO_ERROR;
        uint32 take = info.comment_length < comment_size ? info.comment_length : comment_size;
        if (err == UNZ_OK && take > 0 && std::fread(comment, 1, take, s->file) != take)
            err = UNZ_IO_ERROR;
        if (err == UNZ_OK && info.comment_length < comment_size)
            comment[info.comment_length] = '\0';
    }

    if (err != UNZ_OK)
        return err;
    if (info_out)
        *info_out = info;
    if (header_offset_out)
        *header_offset_out = header_offset;
    return UNZ_OK;
}

// Checks the local header against the central record; gives the local extra field's place.
int CheckCurrentFileCoherencyHeader(UnzArchive *s, uint32 *extra_sum, uint32 *local_extra_offset,
                                    uint32 *local_extra_size)
{
    *extra_sum = 0;
    *local_extra_offset = 0;
    *local_extra_size = 0;
    if (!SeekTo(s->file, static_cast<uint64>(s->entry_header_offset) + s->bytes_before_archive))
        return UNZ_IO_ERROR;

    // Reading goes on after an error. Mismatches are tested only while err is still clean, so they
    // never replace an earlier result, whereas a failed read always sets the I/O error.
    int err = UNZ_OK;
    uint32 v = 0, flags = 0;
    if (unzlocal_getLong(s->file, &v) != UNZ_OK)
        err = UNZ_IO_ERROR;
    else if (v != kLocalSignature)
        err = UNZ_BAD_ARCHIVE;

    if (GetShort(s->file, &v) != UNZ_OK)  // version needed
        err = UNZ_IO_ERROR;
    if (GetShort(s->file, &flags) != UNZ_OK)
        err = UNZ_IO_ERROR;

    // Both headers must agree on the method, and numbers above 8 are refused, so
    // unzOpenCurrentFile sees 0 to 8 only.
    if (GetShort(s->file, &v) != UNZ_OK)
        err = UNZ_IO_ERROR;
    else if (err == UNZ_OK && (v != s->entry_info.compression_method ||
                               s->entry_info.compression_method > 8))
        err = UNZ_BAD_ARCHIVE;

    if (unzlocal_getLong(s->file, &v) != UNZ_OK)  // date
        err = UNZ_IO_ERROR;

    // With flag bit 3 the CRC and sizes follow the data, and the local fields may hold zeros. The
    // central record's values are used then, so no comparison is made.
    const bool descriptor = (flags & 8) != 0;
    if (unzlocal_getLong(s->file, &v) != UNZ_OK)
        err = UNZ_IO_ERROR;
    else if (err == UNZ_OK && v != s->entry_info.crc && !descriptor)
        err = UNZ_BAD_ARCHIVE;
    if (unzlocal_getLong(s->file, &v) != UNZ_OK)
        err = UNZ_IO_ERROR;
    else if (err == UNZ_OK && v != s->entry_info.compressed_size && !descriptor)
        err = UNZ_BAD_ARCHIVE;
    if (unzlocal_getLong(s->file, &v) != UNZ_OK)
        err = UNZ_IO_ERROR;
    else if (err == UNZ_OK && v != s->entry_info.uncompressed_size && !descriptor)
        err = UNZ_BAD_ARCHIVE;

    // The name length must match the central record, but the extra length may differ between the
    // headers. The local one is needed to find the data, which begins 30 bytes plus both lengths
    // after the header's start.
    uint32 name_length = 0, extra_length = 0;
    if (GetShort(s->file, &name_length) != UNZ_OK)
        err = UNZ_IO_ERROR;
    else if (err == UNZ_OK && name_length != s->entry_info.name_length)
        err = UNZ_BAD_ARCHIVE;
    if (GetShort(s->file, &extra_length) != UNZ_OK)
        err = UNZ_IO_ERROR;

    *extra_sum = name_length + extra_length;
    *local_extra_offset = s->entry_header_offset + 30 + name_length;
    *local_extra_size = extra_length;
    return err;
}

}  // namespace

int unzlocal_getLong(FILE *stream, uint32 *value)
{
    // Stores the value only after all four bytes arrived.
    uint8 b[4];
    if (std::fread(b, 1, 4, stream) != 4)
        return UNZ_IO_ERROR;
    *value = MrvGetLE32(b);
    return UNZ_OK;
}

// Scans backwards for the end record, as a comment of unknown length may follow it. Returns its
// file position; 0 stands for not found or any failure.
uint32 unzlocal_SearchCentralDir(FILE *stream)
{
    if (std::fseek(stream, 0, SEEK_END) != 0)
        return 0;
    long end = std::ftell(stream);
    if (end < 0)
        return 0;
    uint64 size = static_cast<uint64>(end);
    uint64 max_back = size < kSearchSpan ? size : kSearchSpan;

    uint8 *buf = static_cast<uint8 *>(std::malloc(kSearchChunk + 4));
    if (!buf)
        return 0;

    uint64 found = 0;
    // Starting at 4 makes each block overlap the one after it by four bytes, so a signature across
    // the border is seen. In a 5000-byte file the first block covers 3972-4999, the next
    // 2948-3975. Files of four bytes or fewer are never searched.
    uint64 back = 4;
    while (back < max_back && found == 0) {
        back = (back + kSearchChunk > max_back) ? max_back : back + kSearchChunk;
        uint64 read_pos = size - back;
        // The second limit matters for files shorter than one block, where the read may not run
        // past the end.
        uint64 read_size = (kSearchChunk + 4 < size - read_pos) ? kSearchChunk + 4 : size - read_pos;
        if (!SeekTo(stream, read_pos))
            break;
        if (std::fread(buf, 1, read_size, stream) != read_size)
            break;
        // The bound keeps the four-byte compare within what was read.
        for (uint64 i = 0; i + 3 < read_size; i++) {
            if (MrvGetLE32(buf + i) == kEndRecordSignature) {
                found = read_pos + i;
                break;
            }
        }
    }
    std::free(buf);
    if (found > kPositionLimit)
        return 0;
    return static_cast<uint32>(found);
}

namespace {

// Opens the archive read from f; closes f when it is not one.
unzFile OpenStream(FILE *f)
{
    // Built on the stack first, so until the checks pass the only thing to release is the file.
    UnzArchive us{};
    int err = UNZ_OK;
    uint32 central = unzlocal_SearchCentralDir(f);
    if (central == 0)
        err = UNZ_IO_ERROR;
    if (err == UNZ_OK && !SeekTo(f, central))
        err = UNZ_IO_ERROR;

    uint32 v = 0, disk = 0, disk_dir = 0, entries_disk = 0, entries = 0, comment = 0;
    if (err == UNZ_OK) {
        if (unzlocal_getLong(f, &v) != UNZ_OK || GetShort(f, &disk) != UNZ_OK ||
            GetShort(f, &disk_dir) != UNZ_OK || GetShort(f, &entries_disk) != UNZ_OK ||
            GetShort(f, &entries) != UNZ_OK || unzlocal_getLong(f, &us.directory_size) != UNZ_OK ||
            unzlocal_getLong(f, &us.directory_offset) != UNZ_OK || GetShort(f, &comment) != UNZ_OK)
            err = UNZ_IO_ERROR;
    }
    // Archives split over several disks are not accepted.
    if (err == UNZ_OK && (entries_disk != entries || disk != 0 || disk_dir != 0))
        err = UNZ_BAD_ARCHIVE;
    // The directory has to end at or before the end record. Summing in 64 bits catches huge
    // fields, and passing this test also means the 32-bit subtraction below cannot wrap.
    if (err == UNZ_OK && static_cast<uint64>(central) <
                             static_cast<uint64>(us.directory_offset) + us.directory_size)
        err = UNZ_BAD_ARCHIVE;
    if (err != UNZ_OK) {
        std::fclose(f);
        return nullptr;
    }

    us.file = f;
    us.global_info.entry_count = entries;
    us.global_info.comment_size = comment;
    us.end_record_position = central;
    // The gap is data in front of the archive, such as a self-extractor: directory offset 1000,
    // size 300 and an end record at 1812 give 512 bytes.
    us.bytes_before_archive = central - (us.directory_offset + us.directory_size);
    us.member = nullptr;

    // Comes from malloc because unzClose returns it with free.
    UnzArchive *s = static_cast<UnzArchive *>(std::malloc(sizeof(UnzArchive)));
    if (!s) {
        std::fclose(f);
        return nullptr;
    }
    *s = us;
    // The result is ignored on purpose of the handle's own flag: if the first entry cannot be read
    // the archive still opens, with entry_valid false, and opening or stepping is refused.
    unzGoToFirstFile(s);
    return s;
}

}  // namespace

unzFile unzOpen(const char *path)
{
    if (!path)
        return nullptr;
    FILE *f = MrvOpenFileForReading(path);
    return f ? OpenStream(f) : nullptr;
}

unzFile unzOpenMemory(const void *data, size_t size)
{
    if (!data || size == 0)
        return nullptr;
    // The stream reads the caller's memory in place, so that memory must stay alive until
    // unzClose. Mode "rb" means it is not written despite the cast.
    FILE *f = fmemopen(const_cast<void *>(data), size, "rb");
    return f ? OpenStream(f) : nullptr;
}

int unzClose(unzFile file)
{
    if (!file)
        return UNZ_BAD_PARAMETER;
    // Frees the open reader before the file it uses. The CRC result is dropped here; callers who
    // want it close the member themselves first.
    if (file->member)
        unzCloseCurrentFile(file);
    std::fclose(file->file);
    // The globals may still point at this archive, and would dangle after the free below.
    if (pUnzip == file) {
        pUnzip = nullptr;
        pfile_in_zip_read_info = nullptr;
    }
    std::free(file);
    return UNZ_OK;
}

int unzGetGlobalInfo(unzFile file, UnzGlobalInfo *info)
{
    if (!file || !info)
        return UNZ_BAD_PARAMETER;
    *info = file->global_info;
    return UNZ_OK;
}

// Returns the number of comment bytes copied, or a negative error. A buffer size of 0 copies
// nothing and returns 0.
int unzGetGlobalComment(unzFile file, char *buffer, uint32 buffer_size)
{
    if (!file)
        return UNZ_BAD_PARAMETER;
    uint32 take = file->global_info.comment_size < buffer_size ? file->global_info.comment_size
                                                                 : buffer_size;
    // The comment begins right after the 22 fixed bytes of the end record.
    if (!SeekTo(file->file, static_cast<uint64>(file->end_record_position) + 22))
        return UNZ_IO_ERROR;
    if (take > 0) {
        if (!buffer)
            return UNZ_BAD_PARAMETER;
        *buffer = '\0';
        if (std::fread(buffer, 1, take, file->file) != take)
            return UNZ_IO_ERROR;
    }
    // As with names, a comment that fills the buffer exactly gets no terminator.
    if (buffer && file->global_info.comment_size < buffer_size)
        buffer[file->global_info.comment_size] = '\0';
    return static_cast<int>(take);
}

int unzGoToFirstFile(unzFile file)
{
    if (!file)
        return UNZ_BAD_PARAMETER;
    file->entry_position = file->directory_offset;
    file->entry_index = 0;
    // Refreshes the cached record that the header check and the step to the next entry depend on;
    // entry_valid says whether it can be used.
    int err = GetCurrentFileInfoInternal(file, &file->entry_info, &file->entry_header_offset,
                                         nullptr, 0, nullptr, 0, nullptr, 0);
    file->entry_valid = (err == UNZ_OK);
    return err;
}

int unzGoToNextFile(unzFile file)
{
    if (!file)
        return UNZ_BAD_PARAMETER;
    if (!file->entry_valid)
        return UNZ_END_OF_LIST;
    // The end is decided by the count in the end record: with 3 entries, index 2 is the last. The
    // current entry stays selected and valid.
    if (file->entry_index + 1 >= file->global_info.entry_count)
        return UNZ_END_OF_LIST;
    // Records lie back to back, so the next one starts after the 46 fixed bytes and the three
    // variable fields of this one.
    uint64 next = static_cast<uint64>(file->entry_position) + 46 + file->entry_info.name_length +
                  file->entry_info.extra_length + file->entry_info.comment_length;
    if (next > kPositionLimit) {
        file->entry_valid = false;
        return UNZ_BAD_ARCHIVE;
    }
    file->entry_position = static_cast<uint32>(next);
    file->entry_index++;
    int err = GetCurrentFileInfoInternal(file, &file->entry_info, &file->entry_header_offset,
                                         nullptr, 0, nullptr, 0, nullptr, 0);
    // On failure the position has already moved, so the flag is what stops further use until
    // unzGoToFirstFile succeeds.
    file->entry_valid = (err == UNZ_OK);
    return err;
}

// Orders names like strcmp. The folding branch, taken for any other mode value, returns exactly
// -1, 0 or 1.
int unzStringFileNameCompare(const char *name1, const char *name2, int case_sensitivity)
{
    if (case_sensitivity == UNZ_CASE_SENSITIVE)
        return std::strcmp(name1, name2);
    for (;;) {
        // Going through unsigned char keeps bytes above 127 positive, so they sort after ASCII.
        int c1 = Fold(static_cast<unsigned char>(*name1++));
        int c2 = Fold(static_cast<unsigned char>(*name2++));
        if (c1 < c2)
            return -1;
        if (c1 > c2)
            return 1;
        if (c1 == 0)
            return 0;
    }
}

// Linear search from the first entry; the first match becomes the current entry. Without one the
// result is the error that ended the walk, normally UNZ_END_OF_LIST.
int unzLocateFile(unzFile file, const char *name, int case_sensitivity)
{
    if (!file || !name)
        return UNZ_BAD_PARAMETER;
    if (std::strlen(name) >= UNZ_MAXFILENAMEINZIP)
        return UNZ_BAD_PARAMETER;

    uint32 saved_index = file->entry_index;
    uint32 saved_position = file->entry_position;

    int err = unzGoToFirstFile(file);
    while (err == UNZ_OK) {
        // One byte larger than the size passed to the read.
        char current[UNZ_MAXFILENAMEINZIP + 1];
        err = unzGetCurrentFileInfo(file, nullptr, current, sizeof(current) - 1, nullptr, 0,
                                    nullptr, 0);
        if (err == UNZ_OK) {
            // A name too long for the buffer is left unterminated by the read: it cannot match.
            if (file->entry_info.name_length < UNZ_MAXFILENAMEINZIP &&
                unzStringFileNameCompare(current, name, case_sensitivity) == 0)
                return UNZ_OK;
            err = unzGoToNextFile(file);
        }
    }
    file->entry_index = saved_index;
    file->entry_position = saved_position;
    return err;
}

int unzGetCurrentFileInfo(unzFile file, UnzFileInfo *info, char *name, uint32 name_size,
                          void *extra, uint32 extra_size, char *comment, uint32 comment_size)
{
    if (!file)
        return UNZ_BAD_PARAMETER;
    // The header offset is not requested, so this query leaves the archive's cached entry
    // untouched.
    return GetCurrentFileInfoInternal(file, info, nullptr, name, name_size, extra, extra_size,
                                      comment, comment_size);
}

int unzOpenCurrentFile(unzFile file)
{
    if (!file || !file->entry_valid)
        return UNZ_BAD_PARAMETER;
    // An archive has one reader at a time; opening another member discards the old one along with
    // its CRC result.
    if (file->member)
        unzCloseCurrentFile(file);

    uint32 extra_sum = 0, local_extra_offset = 0, local_extra_size = 0;
    // Any failure of the check, a read error included, is reported as a bad archive.
    if (CheckCurrentFileCoherencyHeader(file, &extra_sum, &local_extra_offset,
                                        &local_extra_size) != UNZ_OK)
        return UNZ_BAD_ARCHIVE;

    UnzMemberReader *m = static_cast<UnzMemberReader *>(std::malloc(sizeof(UnzMemberReader)));
    if (!m)
        return UNZ_INTERNAL_ERROR;
    // Zeroing also leaves inflate_started false, which the read and close paths test.
    std::memset(m, 0, sizeof(*m));
    m->read_buffer = static_cast<uint8 *>(std::malloc(UNZ_BUFSIZE));
    if (!m->read_buffer) {
        std::free(m);
        return UNZ_INTERNAL_ERROR;
    }
    // There is no decoder for method 7, so the reader is released again before it is attached to
    // the archive.
    if (file->entry_info.compression_method == 7) {
        std::free(m->read_buffer);
        std::free(m);
        return UNZ_INTERNAL_ERROR;
    }

    m->local_extra_offset = local_extra_offset;
    m->local_extra_size = local_extra_size;
    m->local_extra_read = 0;
    m->crc = 0;
    m->expected_crc = file->entry_info.crc;
    m->compression_method = file->entry_info.compression_method;
    // Two separate budgets: compressed_left limits what LoadInput takes from the file,
    // uncompressed_left what may still be delivered.
    m->compressed_left = file->entry_info.compressed_size;
    m->uncompressed_left = file->entry_info.uncompressed_size;
    // The data starts after the 30-byte local header, the name and the local extra field.
    m->position_in_archive = file->entry_header_offset + 30 + extra_sum;
    m->file = file->file;
    m->bytes_before_archive = file->bytes_before_archive;
    m->stream.avail_in = 0;
    m->stream.total_out = 0;

    if (m->compression_method == 8) {
        m->stream.zalloc = Z_NULL;
        m->stream.zfree = Z_NULL;
        m->stream.opaque = Z_NULL;
        m->stream.next_in = Z_NULL;
        // Negative window bits select raw deflate, as ZIP members carry no zlib header. A failed
        // start is not reported here; the first read returns UNZ_INTERNAL_ERROR instead.
        if (inflateInit2(&m->stream, -MAX_WBITS) == Z_OK)
            m->inflate_started = true;
    }
    file->member = m;
    return UNZ_OK;
}

namespace {

// Loads the next block of compressed input. false on a failed seek or read.
bool LoadInput(UnzMemberReader *m)
{
    // Refills the buffer from its start, so it must be called only once avail_in is 0, or unread
    // input is lost. The last block is shorter than UNZ_BUFSIZE.
    uint32 take = m->compressed_left < uint32(UNZ_BUFSIZE) ? m->compressed_left : uint32(UNZ_BUFSIZE);
    if (!SeekTo(m->file, static_cast<uint64>(m->position_in_archive) + m->bytes_before_archive))
        return false;
    if (std::fread(m->read_buffer, 1, take, m->file) != take)
        return false;
    // Moved only after a full read, so a failed call leaves position and budget unchanged.
    m->position_in_archive += take;
    m->compressed_left -= take;
    m->stream.next_in = m->read_buffer;
    m->stream.avail_in = take;
    return true;
}

// After the stated size came out of an inflate stream that has not ended: true when the
// stream would still produce data (it runs on past the stated size). Leaves the output fields
// as they were.
bool InflateRunsOn(UnzMemberReader *m)
{
    // Saved because the probing below redirects the output to a single local byte, and unztell
    // reports total_out. The consumed input is not given back, which is harmless once all output
    // is delivered.
    Bytef *const next_out = m->stream.next_out;
    const uInt avail_out = m->stream.avail_out;
    const uLong total_out = m->stream.total_out;
    bool runs_on = false;
    for (;;) {
        if (m->stream.avail_in == 0 && m->compressed_left > 0 && !LoadInput(m))
            break;
        Bytef probe;
        m->stream.next_out = &probe;
        m->stream.avail_out = 1;
        int z = inflate(&m->stream, Z_SYNC_FLUSH);
        // One byte produced is proof enough. A failed load, the end of the stream, an error or
        // exhausted input ends the loop with false.
        if (m->stream.avail_out == 0) {
            runs_on = true;
            break;
        }
        if (z != Z_OK || (m->stream.avail_in == 0 && m->compressed_left == 0))
            break;
    }
    m->stream.next_out = next_out;
    m->stream.avail_out = avail_out;
    m->stream.total_out = total_out;
    return runs_on;
}

}  // namespace

// Returns the number of bits delivered: 8, or 0 at the end of the member, or UNZ_IO_ERROR.
// FillBitBuffer treats anything but 8 as the end.
int ReadByte(uint16 *byte)
{
    UnzMemberReader *m = pfile_in_zip_read_info;
    if (!m)
        return 0;
    if (m->stream.avail_in == 0) {
        if (m->compressed_left == 0)
            return 0;
        if (!LoadInput(m))
            return UNZ_IO_ERROR;
    }
    *byte = *m->stream.next_in;
    m->stream.next_in++;
    m->stream.avail_in--;
    return 8;
}

void MrvLegacyOutput(const uint8 *data, uint32 n)
{
    UnzMemberReader *m = pfile_in_zip_read_info;
    if (!m)
        return;
    // Decoders may hand over more than is wanted, such as the end of a long string. The surplus is
    // dropped before the CRC, which therefore covers exactly the delivered bytes.
    if (n > m->stream.avail_out)
        n = m->stream.avail_out;
    if (n > m->uncompressed_left)
        n = m->uncompressed_left;
    if (n == 0)
        return;
    std::memcpy(m->stream.next_out, data, n);
    m->crc = libdeflate_crc32(m->crc, data, n);
    m->stream.next_out += n;
    m->stream.avail_out -= n;
    m->stream.total_out += n;
    m->uncompressed_left -= n;
}

// Holds input bits with the next one lowest; bits_left counts how many are valid.
uint32 bitbuf = 0;
int32 bits_left = 0;
// Set when a refill brought no byte at all; unShrink uses it to detect the end of its codes.
uint8 zipeof = 0;
uint16 bytebuf = 0;
// Entry n keeps the low n bits, which limits a single read to 16 bits.
const uint16 mask_bits[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                              0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                              0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// Decoders call this first, as bits left from another member would shift every code.
void MrvResetBitReader()
{
    bitbuf = 0;
    bits_left = 0;
    zipeof = 0;
}

void FillBitBuffer()
{
    // Assumes the end until at least one byte arrives.
    zipeof = 1;
    if (bits_left < 0)
        bits_left = 0;
    uint16 byte = 0;
    // Another byte fits only up to 24 held bits. From 5 bits it adds three bytes, giving 29, and
    // stops.
    while (bits_left <= 24 && ReadByte(&byte) == 8) {
        bitbuf |= static_cast<uint32>(byte) << bits_left;
        bits_left += 8;
        zipeof = 0;
    }
}

uint32 MrvReadBits(int n)
{
    // Refills only when short. With byte 0xB5 loaded, a 3-bit read returns 5 and leaves 0x16 with
    // 5 bits.
    if (n > bits_left)
        FillBitBuffer();
    uint32 value = bitbuf & mask_bits[n];
    bitbuf >>= n;
    bits_left -= n;
    if (bits_left < 0)
        bits_left = 0;  // ran out: what is missing reads as zeros
    return value;
}

// Returns the number of bytes delivered, 0 at the end, or a negative error. Fewer bytes than asked
// for is possible with stored and deflated members.
int unzReadCurrentFile(unzFile file, void *buffer, uint32 length)
{
    if (!file || !file->member)
        return UNZ_BAD_PARAMETER;
    UnzMemberReader *m = file->member;
    if (!m->read_buffer)
        return UNZ_END_OF_LIST;
    if (length == 0)
        return 0;
    if (!buffer)
        return UNZ_BAD_PARAMETER;

    // Must precede the decoders, which find their input and output through these globals.
    pUnzip = file;
    pfile_in_zip_read_info = m;
    m->stream.next_out = static_cast<Bytef *>(buffer);
    // Never offers more room than the stated size leaves, so a member cannot deliver more than its
    // record says.
    m->stream.avail_out = length < m->uncompressed_left ? length : m->uncompressed_left;
    // The result must stay representable.
    if (m->stream.avail_out > 0x7FFFFFFF)
        m->stream.avail_out = 0x7FFFFFFF;

    int result = 0;
    switch (m->compression_method) {
    case 0:
        while (m->stream.avail_out > 0) {
            if (m->stream.avail_in == 0) {
                if (m->compressed_left == 0)
                    break;  // the stated size exceeds the data: return what there was
                if (!LoadInput(m))
                    return UNZ_IO_ERROR;
            }
            uint32 n = m->stream.avail_out < m->stream.avail_in ? m->stream.avail_out
                                                                 : m->stream.avail_in;
            std::memcpy(m->stream.next_out, m->stream.next_in, n);
            // Runs over the copy just made, so it has to come before next_out advances.
            m->crc = libdeflate_crc32(m->crc, m->stream.next_out, n);
            m->uncompressed_left -= n;
            m->stream.avail_in -= n;
            m->stream.avail_out -= n;
            m->stream.next_in += n;
            m->stream.next_out += n;
            m->stream.total_out += n;
            result += static_cast<int>(n);
        }
        return result;
    case 8:
        if (!m->inflate_started)
            return UNZ_INTERNAL_ERROR;
        while (m->stream.avail_out > 0) {
            if (m->stream.avail_in == 0 && m->compressed_left > 0) {
                if (!LoadInput(m))
                    return UNZ_IO_ERROR;
            }
            // inflate reports progress only through its counters, so the difference in total_out
            // gives the bytes for the CRC and the result.
            uLong before = m->stream.total_out;
            const Bytef *out_start = m->stream.next_out;
            int z = inflate(&m->stream, Z_SYNC_FLUSH);
            uint32 produced = static_cast<uint32>(m->stream.total_out - before);
            m->crc = libdeflate_crc32(m->crc, out_start, produced);
            m->uncompressed_left -= produced;
            result += static_cast<int>(produced);
            if (z == Z_STREAM_END)
                return result;
            // Data already produced is returned when inflate merely ran out of input. Other
            // negative zlib codes pass through unchanged, and positive ones become UNZ_DATA_ERROR.
            if (z != Z_OK) {
                if (z == Z_BUF_ERROR && result > 0)
                    return result;
                return z < 0 ? z : static_cast<int>(UNZ_DATA_ERROR);
            }
            if (produced == 0 && m->stream.avail_in == 0 && m->compressed_left == 0)
                return result;  // no input left and nothing more came out
        }
        // Once the stated size is out, a stream that would still produce data contradicts its
        // record and counts as damaged.
        if (m->uncompressed_left == 0 && InflateRunsOn(m))
            return UNZ_DATA_ERROR;
        return result;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
        // unShrink and unReduce start from fresh tables on every call, so such a member has to be
        // read whole in one call. They report only success or failure, and the byte count comes
        // from total_out.
        uint32 wanted = m->stream.avail_out;
        uLong before = m->stream.total_out;
        int code;
        if (m->compression_method == 1)
            code = unShrink();
        else if (m->compression_method == 6)
            code = explode();
        else
            code = unReduce();
        uint32 produced = static_cast<uint32>(m->stream.total_out - before);
        // Unlike the methods above, a short result is an error here, even if the decoder itself
        // reported success.
        if (code != 0 || produced < wanted)
            return UNZ_DATA_ERROR;
        return static_cast<int>(produced);
    }
    default:
        return 0;
    }
}

int unzCloseCurrentFile(unzFile file)
{
    if (!file || !file->member)
        return UNZ_BAD_PARAMETER;
    UnzMemberReader *m = file->member;
    int err = UNZ_OK;
    // The CRC can be judged only after every byte was delivered; closing a partly read member
    // returns UNZ_OK. A mismatch does not stop the cleanup below.
    if (m->uncompressed_left == 0 && m->crc != m->expected_crc)
        err = UNZ_CRC_ERROR;
    std::free(m->read_buffer);
    m->read_buffer = nullptr;
    // Releases zlib's own memory, which exists only if its start succeeded.
    if (m->inflate_started)
        inflateEnd(&m->stream);
    // Cleared before the free, so ReadByte and MrvLegacyOutput find null and not a released
    // reader.
    if (pfile_in_zip_read_info == m)
        pfile_in_zip_read_info = nullptr;
    std::free(m);
    file->member = nullptr;
    return err;
}

long unztell(unzFile file)
{
    if (!file || !file->member)
        return UNZ_BAD_PARAMETER;
    // Position in the uncompressed data, not in the archive file.
    return static_cast<long>(file->member->stream.total_out);
}

int unzeof(unzFile file)
{
    if (!file || !file->member)
        return UNZ_BAD_PARAMETER;
    // Judged by the stated uncompressed size. A member whose data ends early never reports its end
    // here, so loops must also stop on a read of 0.
    return file->member->uncompressed_left == 0 ? 1 : 0;
}

int unzGetLocalExtrafield(unzFile file, void *buffer, uint32 size)
{
    if (!file || !file->member)
        return UNZ_BAD_PARAMETER;
    UnzMemberReader *m = file->member;
    uint32 length = m->local_extra_size - m->local_extra_read;
    // A null buffer asks for the length alone, so the caller can size its buffer first.
    if (!buffer)
        return static_cast<int>(length);
    uint32 take = size < length ? size : length;
    if (take == 0)
        return 0;
    // Moves the shared file position; decompression is not disturbed, since LoadInput seeks to its
    // own place each time.
    if (!SeekTo(m->file, static_cast<uint64>(m->local_extra_offset) + m->bytes_before_archive))
        return UNZ_IO_ERROR;
    if (std::fread(buffer, 1, take, m->file) != take)
        return UNZ_IO_ERROR;
    return static_cast<int>(take);
}
