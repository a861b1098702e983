// DSP-1 / DSP-2: the byte protocol the game talks through the DSP window, and the
// entry points the core calls.
#pragma once

#include <array>

#include "core/port.h"

// Protocol record, shared by the DSP-1 and the DSP-2 (which have their own intake and read).
struct Dsp1State
{
    uint8 awaiting_command;       // the next data-register write is a command byte
    uint8 no_param_yet;           // set by a command byte, cleared by each parameter byte
    uint8 command;                // 0x17/0x37/0x3F kept as 0x1F, 0x2A/0x3A as 0x1A
    uint32 params_left;           // DSP-1: bytes still expected; DSP-2: total bytes expected
    uint32 param_pos;             // next index into params
    uint32 results_left;          // DSP-1: bytes still to read; DSP-2: total bytes; 0 = none
    uint32 result_pos;            // next index into results
    uint8 params[512];
    uint8 results[848];
};

extern Dsp1State DSP1;

// The chip's data ROM, 1024 words, read out by command 0x1F.
extern const std::array<uint16, 1024> DSP1ROM;

// The window's handlers, installed per cartridge (DSP-1 for every cartridge, DSP-2 for one).
extern void (*SetDSP)(uint8 byte, uint16 address);
extern uint8 (*GetDSP)(uint16 address);

void DSP1SetByte(uint8 byte, uint16 address);
uint8 DSP1GetByte(uint16 address);
void DSP2SetByte(uint8 byte, uint16 address);
uint8 DSP2GetByte(uint16 address);

// What the bus calls for MAPCODE_DSP.
uint8 MrvGetDSP(uint16 address);
void MrvSetDSP(uint8 byte, uint16 address);

// Protocol reset and sine tables; called by both resets.
void MrvResetDSP1();
