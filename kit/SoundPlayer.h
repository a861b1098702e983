// A pull-model sound output: the player's thread calls the buffer function for every buffer,
// over SDL2 audio. Stop waits for a running callback to return.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kit/OS.h"

// Describes a raw audio format and a player that owns one output device for its lifetime.
struct media_raw_audio_format {
  enum : uint32_t { B_AUDIO_SHORT = 0x2 };
  float frame_rate;
  uint32_t channel_count;
  uint32_t format;
  uint32_t byte_order;
  size_t buffer_size;  // bytes
};
enum : uint32_t { B_MEDIA_LITTLE_ENDIAN = 2 };

typedef void (*BufferPlayerFunc)(void *cookie, void *buffer, size_t size,
                                 const media_raw_audio_format &format);

class BSoundPlayer {
 public:
  BSoundPlayer(const media_raw_audio_format *format, const char *name, BufferPlayerFunc proc,
               void (*notifier)(void *, int, ...) = nullptr, void *cookie = nullptr);
  ~BSoundPlayer();
  // A copy would close the same device twice, and SDL holds this object's address as the
  // callback's user data.
  BSoundPlayer(const BSoundPlayer &) = delete;
  BSoundPlayer &operator=(const BSoundPlayer &) = delete;

  status_t InitCheck() const { return device_ != 0 ? B_OK : B_ERROR; }
  status_t Start();
  void Stop(bool block = true, bool flush = true);
  // Atomic, so one thread may set the flag while another reads it.
  void SetHasData(bool has) { has_data_ = has; }
  bool HasData() const { return has_data_; }
  const media_raw_audio_format &Format() const { return format_; }

 private:
  // Static because SDL takes a plain function pointer; self is the player given as user data when
  // the device was opened.
  static void Callback(void *self, uint8_t *stream, int len);
  media_raw_audio_format format_;
  BufferPlayerFunc proc_;
  void *cookie_;
  // 0 means no open device; InitCheck, Start, Stop and the destructor test for it.
  uint32_t device_ = 0;
  std::atomic<bool> has_data_{false};
};
