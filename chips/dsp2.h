// DSP-2 state kept beside the shared protocol record (all zero at start; the protocol reset
// leaves it alone).
#pragma once

#include "core/port.h"

extern uint8 DSP2Op05Transparent;        // transparent colour of command 0x05 (low nibble)
extern uint8 DSP2Op05HasLen;             // length phase done: the next run takes the data
extern uint8 DSP2Op06HasLen;
extern uint8 DSP2Op0DHasLen;
extern int32 DSP2Op05Len;                // byte counts of 0x05 and 0x06
extern int32 DSP2Op06Len;
extern int32 DSP2Op0DInLen;              // input pixels of 0x0D
extern int32 DSP2Op0DOutLen;             // output bytes of 0x0D
extern uint16 DSP2Op09Word1;             // factors of 0x09
extern uint16 DSP2Op09Word2;
