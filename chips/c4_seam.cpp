// Stand-in for the C4 until the chip is built: the window reads as open bus, writes are
// dropped.
#include "chips/c4.h"
#include "core/globals.h"

uint8 MrvGetC4(uint16)
{
    return OpenBus;
}

void MrvSetC4(uint8, uint16)
{
}

void MrvInitC4()
{
}
