// The host port: every function the machine calls in the program that hosts it.
//
// The machine (core/, gfx/, sound/, chips/, state/) declares nothing of its host but this file.
// Two hosts implement it: the desktop front end and the headless host (tools/headless/) used by
// the tests and by mirvak-run. Both take the file and path functions from frontend/host_files.cpp.
// Each contract below is what the callers rely on; a host may do more but never less.
#pragma once

#include <zlib.h>

#include "core/port.h"

// Room for one path, its terminator included. Buffers handed to _splitpath and _makepath must
// hold this many characters; longer results are cut short, never written past the buffer.
#define MRV_MAX_PATH 1025

// ---------------------------------------------------------------------------------------------
// Picture and pacing (called on the emulation thread, inside MrvMainLoop)
// ---------------------------------------------------------------------------------------------

// Called once per frame by MrvMainLoop after the registers are packed and CPU_FLAG_SCAN_KEYS is
// cleared. Paces the emulation to the host's frame timer and decides whether the next frame is
// drawn (IPPU.render_this_frame). May block. The headless host returns at once and draws every
// frame.
void MrvSyncSpeed();

// Called by MrvStartScreenRefresh when a frame that is to be drawn starts. FALSE cancels drawing
// that frame (the caller then clears IPPU.render_this_frame). Both hosts return TRUE.
bool8 MrvInitUpdate();

// Called by MrvEndScreenRefresh after a drawn frame with IPPU.rendered_width (256 or 512),
// IPPU.rendered_height (224 or 239, doubled when interlaced) and Settings.sixteen_bit_pixels.
// Presents the frame held in GFX.main_screen (rows of GFX.pitch bytes, RGB565). The sixteen-bit
// flag is not used; the caller ignores the result.
bool8 MrvDeinitUpdate(int32 width, int32 height, bool8 sixteen_bit);

// Called by MrvEndScreenRefresh after a drawn frame whose colours changed. Empty in both hosts.
void MrvSetPalette();

// Called at every line end while Settings.sound_sync is set. Empty in both hosts: the host pulls
// samples with MrvMixSamples itself.
void MrvGenerateSound();

// Called at every cartridge start after MrvSetRenderPixelFormat and CMemory::LoadSRAM and before
// MrvGraphicsInit. Clears the host's two 16-bit frame buffers, sets GFX.main_screen,
// GFX.sub_screen and GFX.pitch (both buffers share one row spacing) and allocates
// GFX.main_depth and GFX.sub_screen_depth, not cleared, each one byte per pixel of the largest
// frame at half the frame buffer's row spacing. On an allocation failure the depth pointers stay
// null and MrvGraphicsInit fails.
void MrvInitDisplay();

// Releases a cartridge: frees GFX.main_depth and GFX.sub_screen_depth and nulls them, writes the
// battery RAM with CMemory::SaveSRAM (MrvGetFilename (".srm")), then CMemory::Deinit,
// MrvDeinitAPU and MrvGraphicsDeinit. Called before the next cartridge starts and when the host
// closes. Safe to call when nothing is loaded.
void MrvExit();

// ---------------------------------------------------------------------------------------------
// Input (called by MrvUpdateJoypads once per frame)
// ---------------------------------------------------------------------------------------------

// Pad 0 to 4, called in that order five times per frame. Bit 31 set marks a connected pad;
// bits 0-15 are the console's buttons: B 0x8000, Y 0x4000, Select 0x2000, Start 0x1000,
// Up 0x800, Down 0x400, Left 0x200, Right 0x100, A 0x80, X 0x40, L 0x20, R 0x10.
uint32 MrvReadJoypad(int32 which);

// Absolute pointer position of mouse 0 or 1 in console pixels, buttons bit 0 first and bit 1
// second. FALSE when that mouse cannot be read; the outputs are then not used.
bool MrvReadMousePosition(int32 which, int32 *x, int32 *y, uint32 *buttons);

// Super Scope aim in console pixels (x 0-255, y 0 at the top) and buttons (bit 0 fire,
// 1 cursor, 2 turbo, 3 pause). The Justifier uses the position only.
bool MrvReadSuperScopePosition(int32 *x, int32 *y, uint32 *buttons);

// TRUE while the light gun is aimed off screen.
bool JustifierOffscreen();

// ORs the Justifier trigger and start bits of the gun or guns into *justifiers.
void JustifierButtons(uint32 *justifiers);

// ---------------------------------------------------------------------------------------------
// Messages, sound device, battery RAM, option hooks
// ---------------------------------------------------------------------------------------------

// Reports a user-visible event. The desktop front end shows the text on the picture through
// MrvSetInfoString for 120 frames and keeps only the pointer, so callers pass literals or the
// shared String buffer. type and number are not looked at. The headless host writes the text
// to standard error and never onto the picture.
void MrvMessage(int type, int number, const char *message);

// Called only by MrvInitSound. Opens the host's sound output at the rate of (mode AND 7) with
// the stereo flag and the buffer size in bytes; sets so.rate_hz, so.buffer_bytes, so.is_stereo
// and so.is_16bit and clears so.muted. TRUE on success; on failure so.muted stays set. The
// output pulls MrvMixSamples. The headless host opens no device; its caller mixes.
bool8 MrvOpenSoundDevice(int32 mode, bool8 stereo, int32 buffer_size);

// Called by MrvEndScreenRefresh when the battery-RAM auto-save countdown ends: writes the
// battery RAM with CMemory::SaveSRAM (MrvGetFilename (".srm")). FALSE when the save failed; the
// caller then keeps CPU.sram_dirty, so the next countdown and the save at exit try again.
bool8 MrvAutoSaveSRAM();

// Hook of the option parser for an option it does not know: may consume further arguments by
// advancing *index. Empty in both hosts.
void MrvParseArg(char **argv, int *index, int argc);

// Hook that prints a host's own usage lines in the middle of the usage text. Empty in both hosts.
void MrvExtraUsage();

// ---------------------------------------------------------------------------------------------
// Files and directories (frontend/host_files.cpp, shared by both hosts)
// ---------------------------------------------------------------------------------------------

// The "snapshots" directory under the user settings directory ($XDG_CONFIG_HOME/mirvak when it is
// absolute, else $HOME/.config/mirvak, else the password database's home), both created on demand
// at every call. Static buffer, overwritten by the
// next call.
const char *MrvGetSnapshotDirectory();

// Snapshots directory + "/" + the file name of Memory.rom_path without directory and extension
// + extension (given with its dot, e.g. ".srm"). Static buffer, overwritten by the next call.
const char *MrvGetFilename(const char *extension);

// The first of snapshots directory + "/" + file name + "000".."999" + extension that does not
// exist yet. Static buffer, overwritten by the next call. When all 1000 exist, the "999" name.
const char *MrvGetFilenameInc(const char *extension);

// Opens a saved-state gzip stream: "rb" when read_only is set, else "wb". A name whose directory
// part begins with "/" or "./" is used as given, any other is placed in the snapshots directory;
// a name without extension gets ".vtq". TRUE with the stream in *file when it is open.
bool8 MrvOpenSnapshotFile(const char *filename, bool8 read_only, gzFile *file);

// Closes a stream from MrvOpenSnapshotFile.
void MrvCloseSnapshotFile(gzFile file);

// Pointer into path just after its last "/" or, when there is none, its last "\"; the whole
// path when it has neither.
const char *MrvBasename(const char *path);

// Splits path at its last "/" (or, when there is none, its last "\"): dir = everything before
// it, fname = the rest up to the last "." after it, ext = what follows that "." (no dot).
// drive is always empty. Each output buffer holds MRV_MAX_PATH characters; null outputs are
// skipped.
void _splitpath(const char *path, char *drive, char *dir, char *fname, char *ext);

// path = dir + "/" (only when dir is not empty) + fname + "." + ext (only when ext is not
// empty); drive is ignored. path holds MRV_MAX_PATH characters; a longer result is cut short.
void _makepath(char *path, const char *drive, const char *dir, const char *fname,
               const char *ext);

// The SPC7110 graphics-pack directory for the loaded cartridge: by its internal title, the
// value of SPL4PACK, MDHPACK, FEOEZPACK or SJNSPACK when set, else a folder of the snapshots
// directory. Static buffer, overwritten by the next call.
const char *osd_GetPackDir();

// Loads the S-DD1 graphics pack ("SDD1GFX.IDX" and "SDD1GFX.DAT", names compared without case)
// from the "socnsdd1" or "sfa2sdd1" folder of the snapshots directory into Memory.sdd1_index,
// Memory.sdd1_index_entries and Memory.sdd1_data, index sorted by key. Entries whose offset and
// length pass the end of the data file are dropped, and the data buffer carries 64 KB of zeros
// past its end, so a DMA of any count from a kept entry stays inside it. Without a pack nothing
// is loaded and the cartridge runs on.
void MrvLoadSDD1Data();
