// Stand-in for the S-DD1 until the chip is built: bank-map writes are dropped and no request
// log is read or written.
#include "chips/sdd1.h"

void MrvSetSDD1MemoryMap(uint32, uint32)
{
}

void MrvResetSDD1()
{
}

void MrvSDD1SaveLoggedData()
{
}

void MrvSDD1LoadLoggedData()
{
}
