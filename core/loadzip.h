// Cartridge image loading helpers outside CMemory (core/loadzip.cpp, core/memmap_*.cpp).
#pragma once

#include <cstdio>

#include "core/port.h"

// Loads the chosen member of the ZIP archive at path, and its further numbered parts, into the
// image area. *loaded_size gets the bytes kept, *copier_headers the 512-byte headers dropped.
// FALSE when the archive cannot be opened, holds no usable member, or a member fails.
bool8 LoadZip(const char *path, int32 *loaded_size, int32 *copier_headers);

// Applies the IPS patch read from patch to the image area (the part of CMemory::CheckForIPSPatch
// after the file is found): header says a copier header was dropped; *rom_size is adjusted.
// Null when the patch applied cleanly; else what was wrong with it (a static text): a record
// cut short or reaching past 8 MB (the records before it are applied), or a patch refused
// whole (not IPS, or writing more than a few times the image's size).
const char *MrvApplyIPSPatch(FILE *patch, uint8 header, int32 *rom_size);

// The last steps of a cartridge load, after its cheat file was read: the list's memory views,
// the patches that land in memory, then the reset.
void MrvFinishLoad();

// Converts the image by the first interleave pattern when neither reset vector is usable.
void ForceInterleave1OverrideMirvak(int32 loaded_size);

// Reorders the loaded image by the second interleave pattern, identifies it again and resets.
// Called by the main loop once per cartridge at most (SuperFX cartridges that hit BRK).
void MrvDeinterleaveMode2();

// The cartridge information line of the last identification (the text sent as message (3, 0)),
// empty before any. Static buffer, overwritten by the next identification. The runner's
// "--info" prints it.
const char *MrvCartridgeInfoLine();

// --- shared by the cartridge loading files ---

// Write map = read map with every ROM-flagged block MAPCODE_NONE.
void MrvProtectWriteMap();

// A text colour from 5-bit red, green and blue in the current pixel format.
uint16 MrvBuildPixel(uint32 red, uint32 green, uint32 blue);
