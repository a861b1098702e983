// SPC7110 (and its clock) entry points and state used by the core.
#pragma once

#include <cstddef>

#include "core/port.h"

struct Spc7110State
{
    uint8 reg_4800, reg_4801, reg_4802, reg_4803, reg_4804, reg_4805, reg_4806, reg_4807;
    uint8 reg_4808, reg_4809, reg_480A, reg_480B, reg_480C;
    uint8 reg_4811, reg_4812, reg_4813, reg_4814, reg_4815, reg_4816, reg_4817, reg_4818;
    uint8 reg_4820, reg_4821, reg_4822, reg_4823, reg_4824, reg_4825, reg_4826, reg_4827;
    uint8 reg_4828, reg_4829, reg_482A, reg_482B, reg_482C, reg_482D, reg_482E, reg_482F;
    uint8 reg_4830, reg_4831, reg_4832, reg_4833, reg_4834;
    uint8 reg_4840, reg_4841, reg_4842;
    uint8 entry_stride;           // 0, 1, 2, 4 or 8
    uint8 ptr_regs_written;
    uint8 offset_halves_written;
    uint32 data_rom_start;        // offset of the data ROM in the image: 0x100000
    uint32 data_rom_length;
    uint32 stream_pos;            // 0 to 0xFFFF
    uint8 stream_buf[65536];      // decompressed stream
};

// The SPC7110's clock, passed to the ".rtc" file routines.
struct SPC7110RTC
{
    uint8 nibbles[16];
    int16 reg_index;              // -1 = none yet
    uint8 mode;
    uint8 active;
    uint32 last_update;
};

extern Spc7110State s7r;
extern SPC7110RTC rtc_f9;

// ---- graphics packs ----

enum
{
    SPC7110_PACK_TABLES = 48,
    SPC7110_TABLE_ENTRIES = 256,
    SPC7110_INDEX_RECORD = 12     // "index.bin": entry, table (3), offset (4), size (4)
};

struct Spc7110PackEntry
{
    uint32 file_offset;
    uint32 byte_count;
    uint16 read_start;            // widest span read so far, for the usage log
    uint16 read_length;
};

struct Spc7110PackTable
{
    int32 table_address;          // 24-bit table address, 0 = free slot
    uint8 from_file;
    Spc7110PackEntry table_entries[SPC7110_TABLE_ENTRIES];
};

struct Spc7110Pack
{
    uint8 *table_data[SPC7110_PACK_TABLES];     // null when the table's file is absent
    uint32 table_size[SPC7110_PACK_TABLES];     // bytes in table_data
    Spc7110PackTable pack_tables[SPC7110_PACK_TABLES];
    int32 current_table;
    int32 current_slot;
    uint8 current_entry;
    uint16 current_offset;
};

extern Spc7110Pack *decompack;

// Loader (always SPC7110Load), copy (MovePackData while a pack is loaded) and release
// (Del7110Gfx while a pack is loaded) routines.
extern void (*LoadUp7110)(const char *directory);
extern void (*Copy7110)();
extern void (*CleanUp7110)();

void SPC7110Load(const char *directory);
void MovePackData();
void Del7110Gfx();
void Do7110Logging();

// Reads "index.bin" records into the pack's slots; a trailing partial record is dropped.
// Returns the number of records taken.
uint32 Load7110Index(const char *path, Spc7110Pack *pack);
uint32 MrvParse7110Index(const uint8 *data, size_t size, Spc7110Pack *pack);

// Data ROM through MAPCODE_7ROM, and its host base for DMA.
uint8 MrvGetSPC7110Byte(uint32 address);
uint8 *Get7110BasePtr(uint32 address);

// Register file $4800-$4842 (and the stream port $4800).
uint8 MrvGetSPC7110(uint16 address);
void MrvSetSPC7110(uint8 byte, uint16 address);

// The pack table's mode byte of the selected entry (0 past the image) and the stream stride
// it gives.
uint8 MrvSpc7110TableMode();
uint8 MrvSpc7110StrideOf(uint8 mode);

void MrvSpc7110Init();
void MrvSpc7110Reset();

// ---- clock ----

// Host time in seconds; time() unless a test puts its own clock here.
extern uint32 (*MrvSpc7110Now)();

// $4840-$4842.
uint8 MrvGetSPC7110Clock(uint16 address);
void MrvSetSPC7110Clock(uint8 byte, uint16 address);

// Adds the whole seconds of host time since the last look to the clock's digits.
void MrvUpdateRTC();

// The 24-byte ".rtc" file.
bool8 MrvSaveSPC7110RTC(SPC7110RTC *clock);
bool8 MrvLoadSPC7110RTC(SPC7110RTC *clock);
