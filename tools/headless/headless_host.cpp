// The headless host: the host port with no window, no device and no pacing.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "frontend/host_files.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "tools/headless/headless.h"

namespace headless {
namespace {

// Depth buffers: one byte per pixel of the largest frame at half the frame buffer's row spacing
// is what the renderer needs; they get a whole row spacing per line over 480 lines, so that no
// depth pitch the renderer derives from the frame buffer's (up to all of it) can run past them.
constexpr size_t kDepthSize = size_t(kFramePitch) * 480;

struct HostState {
  std::vector<uint16> main_screen, sub_screen;
  uint8 *main_depth = nullptr, *sub_depth = nullptr;

  PadScript scripts[5];
  bool scripted[5] = {};
  uint32 frame = 0;  // the frame being emulated, 0-based

  bool loaded = false;
  bool holding_messages = false;  // while a cartridge loads
  bool quiet = false;
  uint32 frames_drawn = 0;
  Frame last_frame;

  int32 rate_hz = 32000;
  bool stereo = true;
  uint64 sample_frames = 0;
  bool keep_samples = false;
  std::vector<int16> samples;
  std::vector<int16> mix_buffer;

  std::vector<std::string> messages;
};

HostState host;

// Messages() holds the latest kKeptMessages; up to twice as many wait between trims, so that
// a message costs no shift of the whole list.
constexpr size_t kKeptMessages = 256;

void KeepLatestMessages() {
  if (host.messages.size() > kKeptMessages)
    host.messages.erase(host.messages.begin(), host.messages.end() - kKeptMessages);
}

struct ButtonName {
  const char *name;
  uint16 bit;
};
constexpr ButtonName kButtons[] = {
    {"B", 0x8000},    {"Y", 0x4000},    {"SELECT", 0x2000}, {"START", 0x1000},
    {"UP", 0x0800},   {"DOWN", 0x0400}, {"LEFT", 0x0200},   {"RIGHT", 0x0100},
    {"A", 0x0080},    {"X", 0x0040},    {"L", 0x0020},      {"R", 0x0010},
};

bool ParseButtons(const std::string &text, uint16 *buttons) {
  std::string upper;
  for (char c : text) upper += char(std::toupper(static_cast<unsigned char>(c)));
  *buttons = 0;
  if (upper == "NONE") return true;
  size_t start = 0;
  while (true) {
    size_t plus = upper.find('+', start);
    std::string name = upper.substr(start, plus == std::string::npos ? plus : plus - start);
    bool found = false;
    for (const ButtonName &b : kButtons) {
      if (name == b.name) {
        *buttons |= b.bit;
        found = true;
      }
    }
    if (!found) return false;
    if (plus == std::string::npos) return true;
    start = plus + 1;
  }
}

void FreeDepthBuffers() {
  std::free(host.main_depth);
  std::free(host.sub_depth);
  host.main_depth = host.sub_depth = nullptr;
  GFX.main_depth = GFX.sub_screen_depth = nullptr;
}

// Mixes the samples that fall due by the end of frame number frames (1-based).
void MixDue(uint32 frames) {
  uint64 due = uint64(frames) * uint64(host.rate_hz) * uint64(Settings.frame_time) / 1000000u;
  if (due <= host.sample_frames) return;
  uint64 count = due - host.sample_frames;
  const int channels = host.stereo ? 2 : 1;
  host.mix_buffer.assign(size_t(count) * channels, 0);
  {
    std::lock_guard<std::recursive_mutex> hold(sound_locker);
    MrvMixSamples(reinterpret_cast<uint8 *>(host.mix_buffer.data()), int32(count * channels));
  }
  host.sample_frames = due;
  if (host.keep_samples)
    host.samples.insert(host.samples.end(), host.mix_buffer.begin(), host.mix_buffer.end());
}

}  // namespace

uint16 PadScript::ButtonsAt(uint32 frame) const {
  uint16 buttons = 0;
  for (const Entry &e : entries) {
    if (e.frame > frame) break;
    buttons = e.buttons;
  }
  return buttons;
}

bool ParsePadScript(const std::string &text, PadScript *script, std::string *error) {
  PadScript out;
  size_t start = 0;
  if (text.empty()) {
    *error = "empty pad script";
    return false;
  }
  while (true) {
    size_t comma = text.find(',', start);
    std::string entry = text.substr(start, comma == std::string::npos ? comma : comma - start);
    size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0) {
      *error = "pad script entry '" + entry + "' is not FRAME:BUTTONS";
      return false;
    }
    std::string number = entry.substr(0, colon);
    uint64 frame = 0;
    for (char c : number) {
      if (c < '0' || c > '9' || frame > 0xFFFFFFFFull) {
        *error = "bad frame number '" + number + "' in pad script";
        return false;
      }
      frame = frame * 10 + uint64(c - '0');
    }
    if (frame > 0xFFFFFFFFull) {
      *error = "bad frame number '" + number + "' in pad script";
      return false;
    }
    if (!out.entries.empty() && frame <= out.entries.back().frame) {
      *error = "pad script frames must ascend";
      return false;
    }
    uint16 buttons;
    if (!ParseButtons(entry.substr(colon + 1), &buttons)) {
      *error = "bad buttons '" + entry.substr(colon + 1) + "' in pad script";
      return false;
    }
    out.entries.push_back({uint32(frame), buttons});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *script = out;
  return true;
}

void SetPadScript(int pad, const PadScript &script) {
  if (pad < 0 || pad > 4) return;
  host.scripts[pad] = script;
  host.scripted[pad] = true;
}

void ClearPadScripts() {
  for (int i = 0; i < 5; i++) {
    host.scripts[i] = PadScript();
    host.scripted[i] = false;
  }
}

void ResetDefaults() {
  MrvDefaultSettings();
  std::srand(1);
  ClearPadScripts();
}

bool LoadCartridge(const std::string &path, std::string *error) {
  if (host.loaded || host.main_depth) MrvExit();
  host.loaded = false;
  host.frame = 0;
  host.frames_drawn = 0;
  host.last_frame = Frame();
  host.sample_frames = 0;
  host.samples.clear();
  host.messages.clear();

  if (!Memory.Init() || !MrvInitAPU()) {
    Memory.Deinit();
    MrvDeinitAPU();
    *error = "out of memory";
    return false;
  }
  MrvSetRenderPixelFormat(0);  // RGB565
  // The loader's messages wait until the load is settled: a failed load reports one reason.
  host.holding_messages = true;
  const bool8 loaded = Memory.LoadROM(path.c_str());
  host.holding_messages = false;
  if (!loaded) {
    Memory.Deinit();
    MrvDeinitAPU();
    *error = host.messages.empty() ? "not a cartridge image that can be loaded" : host.messages.back();
    return false;
  }
  KeepLatestMessages();
  if (!host.quiet)
    for (const std::string &m : host.messages) std::fprintf(stderr, "%s\n", m.c_str());
  Memory.LoadSRAM(MrvGetFilename(".srm"));
  MrvInitDisplay();
  if (!MrvGraphicsInit()) {
    headless::FreeDepthBuffers();
    Memory.Deinit();
    MrvDeinitAPU();
    *error = "out of memory for the picture";
    return false;
  }
  // The device this opens is the mixer's caller here: the rate and channels are the host's.
  MrvInitSound(Settings.sound_quality, host.stereo ? TRUE : FALSE, Settings.sound_buffer_size);
  host.loaded = true;
  return true;
}

bool Loaded() { return host.loaded; }

void RunFrames(uint32 count) {
  if (!host.loaded) return;
  for (uint32 i = 0; i < count; i++) {
    MrvMainLoop();
    // As the front end's emulation loop: sound plays whenever the console is not paused.
    MrvSetSoundMute(FALSE);
    host.frame++;
    MixDue(host.frame);
  }
}

uint32 FramesRun() { return host.frame; }

void Unload() {
  if (host.loaded || host.main_depth) MrvExit();
  host.loaded = false;
}

const Frame &LastFrame() { return host.last_frame; }
uint32 FramesDrawn() { return host.frames_drawn; }

void SetSoundOutput(int32 rate_hz, bool stereo) {
  host.rate_hz = rate_hz;
  host.stereo = stereo;
}
int32 SoundRate() { return host.rate_hz; }
bool SoundStereo() { return host.stereo; }
uint64 SampleFramesMixed() { return host.sample_frames; }
void KeepSamples(bool keep) { host.keep_samples = keep; }
const std::vector<int16> &Samples() { return host.samples; }
bool SoundAvailable() { return true; }
bool PictureAvailable() { return true; }

uint32 BatteryRAMSize() {
  if (!Memory.sram_data || Memory.sram_size_code == 0) return 0;
  uint32 size = uint32(0x80) << ((Memory.sram_size_code + 3) % 32);
  return size > CMemory::SRAM_SIZE ? uint32(CMemory::SRAM_SIZE) : size;
}

const std::vector<std::string> &Messages() {
  KeepLatestMessages();
  return host.messages;
}
void QuietMessages(bool quiet) { host.quiet = quiet; }

}  // namespace headless

using headless::host;
using headless::KeepLatestMessages;
using headless::kKeptMessages;

// ---------------------------------------------------------------------------------------------
// The host port
// ---------------------------------------------------------------------------------------------

void MrvSyncSpeed() {
  // No pacing: every frame is drawn and nothing waits.
  IPPU.render_this_frame = TRUE;
  IPPU.skipped_frames = 0;
}

bool8 MrvInitUpdate() { return TRUE; }

bool8 MrvDeinitUpdate(int32 width, int32 height, bool8 /*sixteen_bit*/) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width > headless::kFrameWidth) width = headless::kFrameWidth;
  if (height > headless::kFrameHeight) height = headless::kFrameHeight;
  headless::Frame &f = host.last_frame;
  f.width = width;
  f.height = height;
  f.pixels.assign(size_t(width) * size_t(height), 0);
  // Rows lie GFX.real_pitch bytes apart; never read past the buffer whatever that says.
  size_t stride = GFX.real_pitch >= uint32(width) * 2 ? GFX.real_pitch / 2 : headless::kFrameWidth;
  const size_t available = host.main_screen.size();
  for (int32 y = 0; y < height; y++) {
    size_t start = size_t(y) * stride;
    if (start + size_t(width) > available) break;
    std::memcpy(&f.pixels[size_t(y) * width], &host.main_screen[start], size_t(width) * 2);
  }
  host.frames_drawn++;
  return TRUE;
}

void MrvSetPalette() {}
void MrvGenerateSound() {}

void MrvInitDisplay() {
  const size_t pixels = size_t(headless::kFrameWidth) * headless::kFrameHeight;
  host.main_screen.assign(pixels, 0);
  host.sub_screen.assign(pixels, 0);
  headless::FreeDepthBuffers();
  host.main_depth = static_cast<uint8 *>(std::malloc(headless::kDepthSize));
  host.sub_depth = static_cast<uint8 *>(std::malloc(headless::kDepthSize));
  if (!host.main_depth || !host.sub_depth) headless::FreeDepthBuffers();
  GFX.main_screen = host.main_screen.data();
  GFX.sub_screen = host.sub_screen.data();
  GFX.pitch = headless::kFramePitch;
  GFX.main_depth = host.main_depth;
  GFX.sub_screen_depth = host.sub_depth;
}

void MrvExit() {
  headless::FreeDepthBuffers();
  if (Memory.sram_data) Memory.SaveSRAM(MrvGetFilename(".srm"));
  Memory.Deinit();
  MrvDeinitAPU();
  MrvGraphicsDeinit();
  host.loaded = false;
}

uint32 MrvReadJoypad(int32 which) {
  if (which < 0 || which > 4) return 0;
  if (which > 0 && !host.scripted[which]) return 0;
  return headless::kPadConnected | host.scripts[which].ButtonsAt(host.frame);
}

bool MrvReadMousePosition(int32, int32 *, int32 *, uint32 *) { return false; }
bool MrvReadSuperScopePosition(int32 *, int32 *, uint32 *) { return false; }
bool JustifierOffscreen() { return true; }
void JustifierButtons(uint32 *) {}

void MrvMessage(int, int, const char *message) {
  if (!message) return;
  if (!host.holding_messages && !host.quiet) std::fprintf(stderr, "%s\n", message);
  // Only the latest are kept: a long run that reports every frame must not grow without bound.
  host.messages.emplace_back(message);
  if (host.messages.size() >= 2 * kKeptMessages) KeepLatestMessages();
}

bool8 MrvOpenSoundDevice(int32 /*mode*/, bool8 stereo, int32 buffer_size) {
  // No device: the host mixes after every frame at its own rate.
  so.muted = 1;
  so.is_stereo = stereo;
  so.is_16bit = 1;
  so.buffer_bytes = buffer_size;
  so.format_flag = 0;
  MrvSetPlaybackRate(host.rate_hz);
  so.muted = 0;
  return TRUE;
}

void MrvParseArg(char **, int *, int) {}
void MrvExtraUsage() {}
