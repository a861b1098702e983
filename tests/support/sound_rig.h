// A sound unit with no cartridge: sound RAM, the DSP and the mixer driven directly, for the DSP
// tests. Rates, channels and switches are set per test; samples come straight from the mixer.
#pragma once

#include <vector>

#include "core/port.h"

namespace mrvtest {

class SoundRig {
 public:
  // Allocates and resets the sound unit, then opens a 16-bit output at rate_hz (unmuted).
  explicit SoundRig(int32 rate_hz = 32000, bool stereo = true);
  ~SoundRig();

  // DSP register write and read through the $F2/$F3 port.
  void Write(uint8 address, uint8 value);
  uint8 Read(uint8 address);

  // Bytes into sound RAM.
  void Poke(uint16 address, const std::vector<uint8> &bytes);
  void PokeWord(uint16 address, uint16 word);

  // Sets DIR to page and source s's start and loop addresses.
  void SetSource(uint8 page, uint8 source, uint16 start, uint16 loop);

  // A voice with a plain volume, the given pitch register, source and direct gain (ADSR off).
  void SetVoice(int voice, uint8 source, uint16 pitch, uint8 gain = 0x7F, int8 vol = 127);

  // Mixes count values (16-bit) and returns them.
  std::vector<int16> Mix(int32 count);
};

// The 9 bytes of a BRR block: header, then 16 nibbles (-8..7) high nibble first.
std::vector<uint8> BrrBlock(uint8 header, const int8 nibbles[16]);
std::vector<uint8> BrrBlockFill(uint8 header, int8 nibble);

}  // namespace mrvtest
