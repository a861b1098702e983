/*
 * Opens an SDL audio device for 16-bit little-endian samples and passes each buffer request to the
 * owner's function. The device opens paused; Start and Stop switch the pause, and a device_ of 0
 * makes both do nothing. A count of open players is shared by all of them and reported to the host
 * at each change.
 */
#include "kit/SoundPlayer.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kit/KitHost.h"

namespace {
std::mutex g_count_mutex;
int g_open = 0;

void CountOpen(int change) {
  std::lock_guard<std::mutex> hold(g_count_mutex);
  g_open += change;
  // Told under the lock, so the host gets the counts in the order they changed.
  if (KitHost *host = kit_host()) host->SoundPlayersOpen(g_open);
}
}  // namespace

BSoundPlayer::BSoundPlayer(const media_raw_audio_format *format, const char *, BufferPlayerFunc proc,
                           void (*)(void *, int, ...), void *cookie)
    : format_(*format), proc_(proc), cookie_(cookie) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "sound: %s\n", SDL_GetError());
    return;
  }
  const uint32_t channels = format_.channel_count ? format_.channel_count : 1;
  SDL_AudioSpec want{}, have{};
  want.freq = int(format_.frame_rate);
  want.format = AUDIO_S16LSB;
  want.channels = uint8_t(channels);
  // SDL counts sample frames, not bytes: 4096 bytes of stereo are 4096 / (2 * 2) = 1024 frames.
  want.samples = uint16_t(format_.buffer_size / (2 * channels));
  want.callback = &BSoundPlayer::Callback;
  want.userdata = this;
  // SDL converts to the device's own format, so the callback always sees what was asked.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    std::fprintf(stderr, "sound: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  CountOpen(1);
}

BSoundPlayer::~BSoundPlayer() {
  // After a failed open nothing is held: the constructor has given back the audio subsystem and
  // has not counted this player.
  if (device_ == 0) return;
  Stop();
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  CountOpen(-1);
}

status_t BSoundPlayer::Start() {
  if (device_ == 0) return B_ERROR;
  SDL_PauseAudioDevice(device_, 0);
  return B_OK;
}

void BSoundPlayer::Stop(bool, bool) {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, 1);
  // SDL holds this lock while a callback runs: taking it waits that callback out.
  SDL_LockAudioDevice(device_);
  SDL_UnlockAudioDevice(device_);
}

void BSoundPlayer::Callback(void *self, uint8_t *stream, int len) {
  auto *player = static_cast<BSoundPlayer *>(self);
  if (len <= 0) return;
  // SDL plays whatever the buffer holds, so without a function it is filled with silence.
  if (!player->proc_) {
    std::memset(stream, 0, size_t(len));
    return;
  }
  player->proc_(player->cookie_, stream, size_t(len), player->format_);
}
