// The headless host: the host port with no window, no device and no pacing. Frames are kept in
// memory, joypads follow scripts, messages go to standard error, and sound is mixed on request.
// Tests and mirvak-run drive the machine through this small API; everything is deterministic.
#pragma once

#include <string>
#include <vector>

#include "core/port.h"

namespace headless {

// Frame buffer geometry of the desktop front end: two 512 x 478 RGB565 bitmaps.
constexpr int32 kFrameWidth = 512;
constexpr int32 kFrameHeight = 478;
constexpr int32 kFramePitch = kFrameWidth * 2;  // bytes per row

// Console button bits of a pad word.
constexpr uint32 kPadConnected = 0x80000000u;

// ---------------------------------------------------------------------------------------------
// Pad scripts
// ---------------------------------------------------------------------------------------------

// FRAME:BUTTONS[,FRAME:BUTTONS...]: from each 0-based FRAME on, the buttons hold until the next
// entry. FRAMEs ascend strictly. BUTTONS is NAME[+NAME...] or "none", NAME one of B Y SELECT
// START UP DOWN LEFT RIGHT A X L R in any case.
struct PadScript {
  struct Entry {
    uint32 frame;
    uint16 buttons;
  };
  std::vector<Entry> entries;

  // The buttons held during frame (0 before the first entry).
  uint16 ButtonsAt(uint32 frame) const;
};

// Parses text into *script. On failure returns false with a short reason in *error.
bool ParsePadScript(const std::string &text, PadScript *script, std::string *error);

// Pad 0 follows script (always connected); pads 1-4 are connected only while scripted.
void SetPadScript(int pad, const PadScript &script);
// Forgets every script; pad 0 stays connected with no buttons, the others disconnected.
void ClearPadScripts();

// ---------------------------------------------------------------------------------------------
// Running a cartridge
// ---------------------------------------------------------------------------------------------

// Core defaults as the desktop front end sets them, the random generator seeded with a fixed
// value, every pad script cleared. Called by LoadCartridge; call it before changing Settings.
void ResetDefaults();

// Starts a cartridge in the front end's order: a loaded one is released first (MrvExit), then
// CMemory::Init, MrvInitAPU, MrvSetRenderPixelFormat (RGB565), CMemory::LoadROM,
// CMemory::LoadSRAM (MrvGetFilename (".srm")), MrvInitDisplay, MrvGraphicsInit, MrvInitSound.
// Steps whose owner is not built yet are skipped. False with a reason in *error when the
// cartridge could not be started; nothing stays loaded then.
bool LoadCartridge(const std::string &path, std::string *error);

// True between a successful LoadCartridge and Unload.
bool Loaded();

// Emulates frames, one MrvMainLoop each. After every frame the samples that fall due are mixed
// (see Samples). Does nothing when no cartridge is loaded.
void RunFrames(uint32 count);

// Frames emulated since the cartridge was loaded.
uint32 FramesRun();

// Releases the cartridge (MrvExit: battery RAM written, buffers freed).
void Unload();

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------

// The last frame handed over by MrvDeinitUpdate, copied out of the frame buffer: width x height
// RGB565 pixels without padding. Empty (0 x 0) until a frame was drawn.
struct Frame {
  int32 width = 0;
  int32 height = 0;
  std::vector<uint16> pixels;
};
const Frame &LastFrame();
// Frames handed over by MrvDeinitUpdate since the cartridge was loaded.
uint32 FramesDrawn();

// Sound: the mixing rate in Hz (8000-48000, default 32000) and channel count used from the next
// LoadCartridge on. After frame n (1-based) the total of stereo frames mixed is
// floor(n x rate x Settings.frame_time / 10^6).
void SetSoundOutput(int32 rate_hz, bool stereo);
int32 SoundRate();
bool SoundStereo();
// Sample frames mixed so far (each frame one value per channel).
uint64 SampleFramesMixed();
// Mixed samples, interleaved left/right in stereo, kept only while keeping is on (off by
// default, so long runs do not grow without bound).
void KeepSamples(bool keep);
const std::vector<int16> &Samples();
// False while no mixer is built into the machine.
bool SoundAvailable();

// False while no picture renderer is built into the machine (no frame is then ever drawn).
bool PictureAvailable();

// Bytes of battery RAM the cartridge uses (what its ".srm" file holds, clock aside), 0 without.
uint32 BatteryRAMSize();

// The latest 256 messages passed to MrvMessage since the cartridge was loaded (also on stderr).
const std::vector<std::string> &Messages();
// Keeps messages off stderr (still kept for Messages()); for runs of millions of loads.
void QuietMessages(bool quiet);

}  // namespace headless
