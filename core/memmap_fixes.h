// Per-game quirks that the cartridge header does not reveal. CMemory::ApplyROMFixes
// (core/memmap_fixes.cpp) sets them at every identification; the register I/O, HDMA, the
// sound DSP and the battery-RAM loader consult them.
#pragma once

#include "core/port.h"

// Seven bytes, in this order. CMemory::LoadROM clears the record and sets sram_fill_byte to
// 0x60 at the start of every load; nothing else resets it.
struct GameFixFlags
{
    uint8 latch_clears_v_toggle;    // a counter latch also resets the V-counter read toggle
    uint8 late_nmi_window;          // NMI enable via $4200 reaches 25 lines past the picture, not 15
    uint8 random_apu_port_line0;    // $2140-$2143 read random on line 0 while the sound CPU runs
    uint8 envx_always_readable;     // DSP ENVX reads work even with Settings.envx_reading off
    uint8 sram_fill_byte;           // battery RAM content before its file is read
    uint8 hdma_oam_address_fix;     // HDMA to $2104 first sets the OAM address to 0x10C
    uint8 invert_oam_priority_bit;  // $2103 stores the inverted bit 7 as the priority flag
};

static_assert(sizeof(GameFixFlags) == 7, "GameFixFlags is seven bytes");

extern GameFixFlags SNESGameFixes;

// The spare 8 KB window that the LoROM-family layouts show at $6000-$7FFF of banks $00-$3F and
// $80-$BF when no chip sits there. Cleared by every load. It lies between zeroed guards as large
// as the other memories' (see CMemory), so a biased base plus any 16-bit offset, or code running
// past $7FFF, stays inside one object.
extern uint8 (&bytes0x2000)[0x2000];
