// Reader of ZIP archives (PKWARE APPNOTE layout): lists the entries, finds one by name and
// returns its uncompressed bytes. Members may be stored (0), shrunk (1), reduced (2-5),
// imploded (6) or deflated (8). Single-disk archives only, no ZIP64.
//
// The legacy decoders (core/unshrink.cpp, core/unreduce.cpp, core/explode.cpp) work through
// process-wide state, so only one member of methods 1 to 6 is decoded at a time in the program.
#pragma once

#include <cstdio>

#include <zlib.h>

#include "core/port.h"

enum {
    UNZ_OK = 0,
    UNZ_END_OF_LIST = -100,
    UNZ_IO_ERROR = -1,
    UNZ_BAD_PARAMETER = -102,
    UNZ_BAD_ARCHIVE = -103,
    UNZ_INTERNAL_ERROR = -104,
    UNZ_CRC_ERROR = -105,
    // A legacy member whose data ran out, or that its decoder rejected, before all of its bytes
    // were produced.
    UNZ_DATA_ERROR = -106,
};

// Case sensitivity argument of unzLocateFile / unzStringFileNameCompare: 1 compares exactly,
// any other value folds a-z to A-Z first.
enum { UNZ_CASE_SENSITIVE = 1, UNZ_CASE_INSENSITIVE = 2 };

// Longest entry name unzLocateFile compares, terminator excluded.
enum { UNZ_MAXFILENAMEINZIP = 256 };

// Size of a member reader's input buffer.
enum { UNZ_BUFSIZE = 16384 };

struct UnzGlobalInfo
{
    uint32 entry_count;   // entries in the central directory
    uint32 comment_size;  // length of the archive comment
};

struct UnzDate
{
    uint32 second;  // 0-58, even
    uint32 minute;
    uint32 hour;
    uint32 day;
    uint32 month;   // 0-11
    uint32 year;    // 1980 onwards
};

// One entry's central-directory facts.
struct UnzFileInfo
{
    uint32 version_made_by;
    uint32 version_needed;
    uint32 flags;
    uint32 compression_method;
    uint32 dos_date;
    uint32 crc;
    uint32 compressed_size;
    uint32 uncompressed_size;
    uint32 name_length;
    uint32 extra_length;
    uint32 comment_length;
    uint32 disk_start;
    uint32 internal_attributes;
    uint32 external_attributes;
    UnzDate date;
};

// State of the open member.
struct UnzMemberReader
{
    uint8 *read_buffer;            // UNZ_BUFSIZE bytes of compressed input
    z_stream stream;               // input: unread part of read_buffer; output: caller's buffer
    uint32 position_in_archive;    // next compressed byte to load, relative to the archive
    bool inflate_started;
    uint32 local_extra_offset;
    uint32 local_extra_size;
    uint32 local_extra_read;
    uint32 crc;                    // running CRC-32 of the output
    uint32 expected_crc;
    uint32 compressed_left;        // compressed bytes not yet loaded
    uint32 uncompressed_left;      // output bytes still to produce
    FILE *file;
    uint32 compression_method;
    uint32 bytes_before_archive;
};

// State behind an archive handle.
struct UnzArchive
{
    FILE *file;
    UnzGlobalInfo global_info;
    uint32 bytes_before_archive;   // bytes in the file ahead of the archive (self-extractor stub)
    uint32 entry_index;
    uint32 entry_position;         // central record of the current entry, relative to the archive
    bool entry_valid;
    uint32 end_record_position;
    uint32 directory_size;
    uint32 directory_offset;
    UnzFileInfo entry_info;
    uint32 entry_header_offset;    // local header of the current entry, relative to the archive
    UnzMemberReader *member;
};

typedef UnzArchive *unzFile;

unzFile unzOpen(const char *path);
// The same for an archive held in memory, which must outlive the handle.
unzFile unzOpenMemory(const void *data, size_t size);
int unzClose(unzFile file);
int unzGetGlobalInfo(unzFile file, UnzGlobalInfo *info);
int unzGetGlobalComment(unzFile file, char *buffer, uint32 buffer_size);
int unzGoToFirstFile(unzFile file);
int unzGoToNextFile(unzFile file);
int unzLocateFile(unzFile file, const char *name, int case_sensitivity);
int unzStringFileNameCompare(const char *name1, const char *name2, int case_sensitivity);
int unzGetCurrentFileInfo(unzFile file, UnzFileInfo *info, char *name, uint32 name_size,
                          void *extra, uint32 extra_size, char *comment, uint32 comment_size);
int unzOpenCurrentFile(unzFile file);
// Bytes placed in buffer, 0 at the end of the member, or a negative status.
int unzReadCurrentFile(unzFile file, void *buffer, uint32 length);
int unzCloseCurrentFile(unzFile file);
long unztell(unzFile file);
int unzeof(unzFile file);
int unzGetLocalExtrafield(unzFile file, void *buffer, uint32 size);

// Internals shared with the legacy decoders.
int unzlocal_getLong(FILE *stream, uint32 *value);
uint32 unzlocal_SearchCentralDir(FILE *stream);

// The archive and member being decoded by a legacy method (set by unzReadCurrentFile).
extern UnzArchive *pUnzip;
extern UnzMemberReader *pfile_in_zip_read_info;

// Legacy decoders (core/unshrink.cpp, core/unreduce.cpp, core/explode.cpp). Each decodes the
// whole current member into the stream's output fields and stops as soon as avail_out is
// used up, whatever input remains: bytes after the member's stated size are left unread, and
// the CRC at the close decides. Return 0 on success, a positive code when the data were
// rejected.
int unShrink();
int unReduce();
int explode();

// Shared by the legacy decoders (core/unreduce.cpp).
// Next compressed byte: 8 when delivered, 0 when none remains, UNZ_IO_ERROR on a failed read.
int ReadByte(uint16 *byte);
// Hands n bytes to the reader's output (CRC, counts); never more than avail_out.
void MrvLegacyOutput(const uint8 *data, uint32 n);

// The bit reader of Shrink and Reduce: least significant bit first.
extern uint32 bitbuf;
extern int32 bits_left;
extern uint8 zipeof;
extern uint16 bytebuf;
extern const uint16 mask_bits[17];
// Empties the bit reader; every legacy decode starts with it.
void MrvResetBitReader();
// Tops up bitbuf; sets zipeof when no byte at all arrived.
void FillBitBuffer();
// The next n bits (n <= 16); missing bits read as zeros.
uint32 MrvReadBits(int n);
