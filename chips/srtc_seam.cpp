// Stand-in for the S-RTC until the chip is built: the data port reads as open bus, writes are
// dropped, and no clock image goes into battery RAM.
#include "chips/srtc.h"
#include "core/globals.h"

SrtcState rtc;

uint8 MrvGetSRTC(uint16)
{
    return OpenBus;
}

void MrvSetSRTC(uint8, uint16)
{
}

void MrvResetSRTC()
{
    rtc.digit_index = -1;
    rtc.io_mode = 0;
}

void MrvHardResetSRTC()
{
}

void MrvSRTCPreSaveState()
{
}

void MrvSRTCPostLoadState()
{
}
