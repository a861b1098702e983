// Stand-in for the Seta chips until they are built: the ST-010/ST-011 window reads as open
// bus and drops writes. The routing and the ST-018 access stub are the real ones.
#include <cstdio>

#include "chips/seta.h"
#include "core/globals.h"

void (*SetSETA)(uint32 address, uint8 byte) = MrvSetST010;
uint8 (*GetSETA)(uint32 address) = MrvGetST010;

void MrvSetST010(uint32, uint8)
{
}

uint8 MrvGetST010(uint32)
{
    return OpenBus;
}

void MrvSetST011(uint32, uint8)
{
}

uint8 MrvGetST011(uint32)
{
    return OpenBus;
}

uint8 MrvGetSetaDSP(uint32 address)
{
    return GetSETA(address);
}

void MrvSetSetaDSP(uint32 address, uint8 byte)
{
    SetSETA(address, byte);
}

uint8 MrvGetST018(uint32)
{
    return 0x81;
}

void MrvSetST018(uint32 address, uint8 byte)
{
    printf("Write %06X:%02X\n", static_cast<unsigned>(address), byte);
}
