/*
 * Drives the global sound unit by hand so tests can feed it samples and read back the mix. The
 * object holds no data: settings, sound RAM and output format are globals that the constructor
 * sets up. A test then pokes sample blocks into RAM, points a source and a voice at them, and
 * calls Mix.
 */
#include "tests/support/sound_rig.h"

#include "core/globals.h"
#include "core/memmap_fixes.h"
#include "sound/apu.h"
#include "sound/soundux.h"

namespace mrvtest {

SoundRig::SoundRig(int32 rate_hz, bool stereo) {
  MrvDefaultSettings();
  Settings.interpolated_sound = FALSE;
  Settings.fix_frequency = FALSE;
  Settings.reverse_stereo = FALSE;
  Settings.no_echo = FALSE;
  Settings.no_master_volume = FALSE;
  Settings.no_sample_caching = FALSE;
  Settings.alt_sample_decode = 0;
  Settings.sound_sync = 0;
  Settings.envx_reading = TRUE;
  SNESGameFixes.envx_always_readable = 0;
  MrvDeinitAPU();  // one rig at a time: a second one takes over the sound unit
  MrvInitAPU();
  MrvResetAPU();
  so.rate_hz = rate_hz;
  so.is_stereo = stereo ? 1 : 0;
  so.is_16bit = 1;
  so.voice_enable_mask = 255;
  // FLG: echo writes on, unmuted, noise clock 0.
  Write(0x6C, 0x00);
  Write(0x0C, 127);
  Write(0x1C, 127);
}

SoundRig::~SoundRig() { MrvDeinitAPU(); }

void SoundRig::Write(uint8 address, uint8 value) {
  // The port takes its register number from $F2, so this must be stored before the DSP call.
  IAPU.ram[0xF2] = address;
  MrvSetAPUDSP(value);
}

uint8 SoundRig::Read(uint8 address) {
  IAPU.ram[0xF2] = address;
  return MrvGetAPUDSP();
}

void SoundRig::Poke(uint16 address, const std::vector<uint8> &bytes) {
  for (size_t i = 0; i < bytes.size(); i++) IAPU.ram[(address + i) & 0xFFFF] = bytes[i];
}

void SoundRig::PokeWord(uint16 address, uint16 word) {
  IAPU.ram[address] = uint8(word);
  IAPU.ram[(address + 1) & 0xFFFF] = uint8(word >> 8);
}

void SoundRig::SetSource(uint8 page, uint8 source, uint16 start, uint16 loop) {
  Write(0x5D, page);
  // A directory entry is four bytes, start then loop: page 2, source 3 puts them at 0x20C and
  // 0x20E.
  PokeWord(uint16(page * 256 + source * 4), start);
  PokeWord(uint16(page * 256 + source * 4 + 2), loop);
}

void SoundRig::SetVoice(int voice, uint8 source, uint16 pitch, uint8 gain, int8 vol) {
  // The voice number, 0 to 7, is the high digit: voice 3 has its gain at 0x37. Keying on is left
  // to the caller.
  const uint8 b = uint8(voice << 4);
  Write(b | 0, uint8(vol));
  Write(b | 1, uint8(vol));
  Write(b | 2, uint8(pitch));
  Write(b | 3, uint8(pitch >> 8));
  Write(b | 4, source);
  Write(b | 5, 0x00);
  Write(b | 7, gain);
}

std::vector<int16> SoundRig::Mix(int32 count) {
  // Eight spare values absorb a short overrun by the mixer, then resize drops them.
  std::vector<int16> out(size_t(count) + 8, 0x5A5A);
  MrvMixSamples(reinterpret_cast<uint8 *>(out.data()), count);
  out.resize(size_t(count));
  return out;
}

std::vector<uint8> BrrBlock(uint8 header, const int8 nibbles[16]) {
  std::vector<uint8> b(9);
  b[0] = header;
  // Masking keeps the low four bits of a negative value: -1 and 7 pack into 0xF7.
  for (int i = 0; i < 8; i++)
    b[1 + i] = uint8(((nibbles[2 * i] & 15) << 4) | (nibbles[2 * i + 1] & 15));
  return b;
}

std::vector<uint8> BrrBlockFill(uint8 header, int8 nibble) {
  int8 n[16];
  for (int8 &x : n) x = nibble;
  return BrrBlock(header, n);
}

}  // namespace mrvtest
