// S-RTC clock chip entry points and state used by the core.
#pragma once

#include "core/port.h"

// Fields in the order they travel in the 25-byte image appended to the ".srm" file.
struct SrtcState
{
    uint8 time_unset;
    uint8 clock_running;
    uint8 digits[13];
    int8 digit_index;             // -1 = before the first read
    uint8 io_mode;                // 0 read, 1 load, 2 command, 3 command done
    uint32 last_update;           // host time in seconds
    uint8 spare[4];
};

extern SrtcState rtc;

// $2800 data read and $2801 command/data write.
uint8 MrvGetSRTC(uint16 address);
void MrvSetSRTC(uint8 byte, uint16 address);

void MrvResetSRTC();
void MrvHardResetSRTC();

// The clock image kept in battery RAM (only while Settings.has_srtc is set).
void MrvSRTCPreSaveState();
void MrvSRTCPostLoadState();
