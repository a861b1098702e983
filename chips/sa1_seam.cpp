// Stand-in for the SA-1 until the chip is built: the register window reads as open bus,
// writes are dropped, and the SA-1 never runs.
#include "chips/sa1.h"
#include "core/globals.h"

Sa1State SA1;
CpuRegisters SA1Registers;

uint8 MrvGetSA1(uint16)
{
    return OpenBus;
}

void MrvSetSA1(uint8, uint16)
{
}

void MrvSA1MainLoop()
{
    SA1.running = 0;
}

void MrvSA1Init()
{
    SA1.running = 0;
    SA1.in_wai = 0;
    SA1.irq_sources = 0;
    SA1.run_flags = 0;
}
