// Stand-in for the DSP-1 and DSP-2 until the chips are built: the window reads as open bus,
// writes are dropped. The routing through SetDSP/GetDSP is the real one.
#include "chips/dsp1.h"
#include "core/globals.h"

void (*SetDSP)(uint8 byte, uint16 address) = DSP1SetByte;
uint8 (*GetDSP)(uint16 address) = DSP1GetByte;

void DSP1SetByte(uint8, uint16)
{
}

uint8 DSP1GetByte(uint16)
{
    return OpenBus;
}

void DSP2SetByte(uint8, uint16)
{
}

uint8 DSP2GetByte(uint16)
{
    return OpenBus;
}

uint8 MrvGetDSP(uint16 address)
{
    return static_cast<uint8>(GetDSP(address));
}

void MrvSetDSP(uint8 byte, uint16 address)
{
    SetDSP(byte, address);
}

void MrvResetDSP1()
{
}
