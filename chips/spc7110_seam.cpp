// Stand-in for the SPC7110 and its clock until the chip is built: data ROM and registers read
// as open bus, writes are dropped, no pack is ever loaded, no clock file is written.
#include "chips/spc7110.h"
#include "core/globals.h"

Spc7110State s7r;
SPC7110RTC rtc_f9;

void (*CleanUp7110)() = nullptr;

void Del7110Gfx()
{
    CleanUp7110 = nullptr;
    Settings.has_spc7110 = FALSE;
    Settings.has_spc7110_rtc = FALSE;
}

uint8 MrvGetSPC7110Byte(uint32)
{
    return OpenBus;
}

uint8 *Get7110BasePtr(uint32)
{
    return nullptr;
}

uint8 MrvGetSPC7110(uint16)
{
    return OpenBus;
}

void MrvSetSPC7110(uint8, uint16)
{
}

void MrvSpc7110Init()
{
}

void MrvSpc7110Reset()
{
}

bool8 MrvSaveSPC7110RTC(SPC7110RTC *)
{
    return FALSE;
}

bool8 MrvLoadSPC7110RTC(SPC7110RTC *)
{
    return FALSE;
}
