// Stand-in for the SuperFX until the chip is built: registers read as open bus, writes are
// dropped, and the GSU never runs.
#include "chips/fxemu.h"
#include "core/globals.h"

uint8 MrvSuperFXReadReg(uint16)
{
    return OpenBus;
}

void MrvSuperFXWriteReg(uint8, uint16)
{
}

void MrvSuperFXExec()
{
}

void MrvResetSuperFX()
{
}
