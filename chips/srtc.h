// S-RTC clock chip entry points and state used by the core.
#pragma once

#include "core/port.h"

// Fields in the order they travel in the 25-byte image appended to the ".srm" file.
struct SrtcState
{
    uint8 time_unset;             // set by a hard reset, cleared when a full time was loaded
    uint8 clock_running;
    uint8 digits[13];             // s, 10s, m, 10m, h, 10h, d, 10d, month, y, 10y, century, weekday
    int8 digit_index;             // -1 = before the first read
    uint8 io_mode;                // 0 read, 1 load, 2 command, 3 command done
    uint32 last_update;           // host time in seconds
    uint8 spare[4];
};

extern SrtcState rtc;

// Size of the clock image in battery RAM and in the ".srm" file.
constexpr uint32 SRTC_IMAGE_SIZE = 25;

// Host time in seconds; time() unless a test puts its own clock here.
extern uint32 (*MrvSrtcNow)();

// $2800 data read and $2801 command/data write.
uint8 MrvGetSRTC(uint16 address);
void MrvSetSRTC(uint8 byte, uint16 address);

void MrvResetSRTC();
void MrvHardResetSRTC();

// Adds the whole seconds of host time passed since the last look to the digits.
void MrvUpdateSrtcTime();

// The clock image kept in battery RAM (only while Settings.has_srtc is set).
void MrvSRTCPreSaveState();
void MrvSRTCPostLoadState();

// The 25-byte image, packed as it travels (last_update little-endian at byte 17).
void MrvSrtcToImage(uint8 *image);
void MrvSrtcFromImage(const uint8 *image);
