// The main CPU's global records.
#include "core/cpu_loop.h"

CpuState CPU;
CpuRegisters Registers;
CpuInternal ICPU;
CpuLive LiveCPU;
