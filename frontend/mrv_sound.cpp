// The sound output device: an SDL-backed player whose callback mixes under sound_locker, or
// writes silence without locking while the front end's Mute is on.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/host.h"
#include "frontend/mrv_main_window.h"
#include "frontend/mrv_settings.h"
#include "kit/SoundPlayer.h"
#include "sound/soundux.h"

// Indexed by the low three bits of the mode. Entry 0 means no sound: the opener then returns FALSE
// with the old player already closed.
const int32 Rates[8] = {0, 8192, 11025, 16500, 22050, 29300, 36600, 44100};
BSoundPlayer *mrv_player = nullptr;

namespace {

void BufferProc(void *, void *buffer, size_t size, const media_raw_audio_format &) {
  // Read atomically because sound_locker is not held on this path.
  if (std::atomic_ref<int8_t>(settings.mute).load(std::memory_order_relaxed)) {
    std::memset(buffer, 0, size);
    return;
  }
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  // Never more than the buffer holds, whatever the opener recorded.
  const size_t bytes = std::min(size, size_t(so.buffer_bytes > 0 ? so.buffer_bytes : 0));
  // With size 4096 and buffer_bytes 2048, the mixer fills the first 2048 bytes and the rest is
  // silenced here.
  if (bytes < size) std::memset(static_cast<uint8 *>(buffer) + bytes, 0, size - bytes);
  if (bytes == 0) return;
  // The count is in samples over all channels, not bytes: 2048 bytes of 16-bit sound make 1024.
  MrvMixSamples(static_cast<uint8 *>(buffer), int32(so.is_16bit ? bytes / 2 : bytes));
}

void CloseSoundPlayer() {
  if (!mrv_player) return;
  mrv_player->Stop();
  delete mrv_player;
  mrv_player = nullptr;
}

}  // namespace

bool8 MrvOpenSoundDevice(int32 mode, bool8 stereo, int32 buffer_size) {
  {
    // Stays muted through both failure returns. The lock is dropped before the player is closed,
    // because BufferProc takes it too and Stop may have to wait for a running callback.
    std::lock_guard<std::recursive_mutex> hold(sound_locker);
    so.muted = 1;
  }
  // Never two players mixing at once.
  CloseSoundPlayer();
  const int32 rate = Rates[mode & 7];
  if (rate == 0 || buffer_size <= 0) return FALSE;
  media_raw_audio_format format{};
  format.frame_rate = float(rate);
  format.channel_count = stereo ? 2 : 1;
  format.format = media_raw_audio_format::B_AUDIO_SHORT;
  format.byte_order = B_MEDIA_LITTLE_ENDIAN;
  format.buffer_size = size_t(buffer_size);
  mrv_player = new BSoundPlayer(&format, "Mirvak", BufferProc, nullptr, nullptr);
  if (mrv_player->InitCheck() != B_OK) {
    CloseSoundPlayer();
    return FALSE;
  }
  mrv_player->Start();
  {
    std::lock_guard<std::recursive_mutex> hold(sound_locker);
    so.is_stereo = stereo;
    so.is_16bit = 1;
    MrvSetPlaybackRate(rate);
    so.buffer_bytes = buffer_size;
    so.format_flag = 0;
  }
  // Data is announced only after the fields the mixer reads match the new format; unmuting comes
  // last.
  mrv_player->SetHasData(true);
  {
    std::lock_guard<std::recursive_mutex> hold(sound_locker);
    so.muted = 0;
  }
  return TRUE;
}

void MrvCloseSoundDevice() { CloseSoundPlayer(); }
