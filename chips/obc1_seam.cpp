// Stand-in for the OBC1 until the chip is built: the window reads as open bus and writes are
// dropped; the pointers are the real ones (its RAM is the register image's $6000-$7FFF).
#include "chips/obc1.h"
#include "core/globals.h"
#include "core/memmap.h"

uint8 GetOBC1(uint16)
{
    return OpenBus;
}

void SetOBC1(uint8, uint16)
{
}

uint8 *GetBasePointerOBC1(uint32)
{
    return Memory.register_image;
}

uint8 *GetMemPointerOBC1(uint32 address)
{
    return Memory.register_image ? Memory.register_image + (address & 0xFFFF) : nullptr;
}

void ResetOBC1()
{
}
