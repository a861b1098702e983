// SPC7110 (and its clock) entry points and state used by the core.
#pragma once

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

// Pack release routine: null until a cartridge's graphics packs were loaded.
extern void (*CleanUp7110)();
void Del7110Gfx();

// Data ROM through MAPCODE_7ROM, and its host base for DMA.
uint8 MrvGetSPC7110Byte(uint32 address);
uint8 *Get7110BasePtr(uint32 address);

// Register file $4800-$4842 (and the stream port $4800).
uint8 MrvGetSPC7110(uint16 address);
void MrvSetSPC7110(uint8 byte, uint16 address);

void MrvSpc7110Init();
void MrvSpc7110Reset();

// The 24-byte ".rtc" file.
bool8 MrvSaveSPC7110RTC(SPC7110RTC *clock);
bool8 MrvLoadSPC7110RTC(SPC7110RTC *clock);
