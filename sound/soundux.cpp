// The sound DSP: register file, key-on/key-off, envelopes, the voice mixer with noise and echo,
// and the output state with its resets.
#include "sound/soundux.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/globals.h"
#include "core/host.h"
#include "core/memmap_fixes.h"
#include "sound/apu.h"
#include "sound/spc.h"
#include "state/spc_dump.h"

// Turns DSP register writes into voice and echo state and mixes that state into output samples.
// MrvSetAPUDSP takes a byte from the sound CPU, calls the setter for its register and then stores
// it; a key-on goes through MrvPlaySample, which resets the voice and starts its envelope.
// MrvMixSamplesO later runs MixVoices, which steps envelopes and pitch, and OutputValues, which
// applies echo and volumes. Both sides share this state, the output state and APU.dsp_regs under
// sound_locker. MrvSetPlaybackRate must give a nonzero rate before pitch and envelope steps can be
// worked out.
SoundState SoundData;
SoundOutput so;
// Holds each byte written through MrvSetAPUDSP under the raw address from $F2, so writes to
// $80-$FF, which the register file does not have, are kept here too.
uint8 spc_dump_dsp[256];
// Key-on requests that arrive while the voice's KOFF bit is still set wait here. The next write to
// a register other than KON or KOFF moves them to KeyOnPrev, and a later KOFF write with the bit
// clear starts the voice. Example: KOFF=$01, KON=$01, a volume write, then KOFF=$00 starts voice 0
// at the last write.
uint8 KeyOn;
uint8 KeyOnPrev;
int32 spc_is_dumping;
// The last byte written to KON, so that KeyOnWrite can tell newly set bits from those that were
// set already.
int32 spc_is_dumping_temp;

int32 MixBuffer[kMixBufferSize];
int32 EchoBuffer[kMixBufferSize];
int32 DummyEchoBuffer[kMixBufferSize];
int32 Echo[kEchoRingSize];
// Recent echo values for the FIR filter: 8 in use in mono, 16 in stereo, where left and right
// alternate.
int32 Loop[16];
int32 FilterTaps[8] = {127, 0, 0, 0, 0, 0, 0, 0};
int32 Z;

// Recursive because locked methods call each other: MrvSetAPUDSP holds it while a FLG write
// reaches MrvResetSound, which takes it again.
std::recursive_mutex sound_locker;

// Noise clock in Hz, indexed by the low 5 bits of FLG. Entry 0 gives a step of 0, so the noise
// stands still.
const int32 NoiseFreq[32] = {0,    16,   21,   25,   31,   42,   50,   63,    84,    100,  125,
                             167,  200,  250,  333,  400,  500,  667,  800,   1000,  1300, 1600,
                             2000, 2700, 3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000};

// Attack times in milliseconds, indexed by the low 4 bits of ADSR1. MrvFixEnvelope turns the last
// entry, 1, into 0 (start without an attack phase) unless sound_sync is set.
const int32 AttackRate[16] = {4100, 2600, 1500, 1000, 640, 380, 260, 160,
                              96,   64,   40,   24,   16,  10,  6,   1};
const int32 DecayRate[8] = {1200, 740, 440, 290, 180, 110, 74, 37};
// Milliseconds, indexed by the low 5 bits of ADSR2. The -1 means hold: EnterPhase answers it with
// a step of 0.
const int32 SustainRate[32] = {-1,   38000, 28000, 24000, 19000, 14000, 12000, 9400,
                               7100, 5900,  4700,  3500,  2900,  2400,  1800,  1500,
                               1200, 880,   740,   590,   440,   370,   290,   220,
                               180,  150,   110,   92,    74,    55,    37,    18};
// MrvFixEnvelope halves these times before use, but passes the -1 for hold through unchanged.
const int32 DecreaseRateExp[32] = {-1,   38000, 28000, 24000, 19000, 14000, 12000, 9400,
                                   7100, 5900,  4700,  3500,  2900,  2400,  1800,  1500,
                                   1200, 880,   740,   590,   440,   370,   290,   220,
                                   180,  150,   110,   92,    74,    55,    37,    18};
// Serves both rising GAIN modes and also the linear fall; the exponential fall has its own table.
const int32 IncreaseRate[32] = {-1,  4100, 3100, 2600, 2000, 1500, 1300, 1000, 770, 640, 510,
                                380, 320,  260,  190,  160,  130,  96,   80,   64,  48,  40,
                                32,  24,   20,   16,   12,   10,   8,    6,    4,   2};

namespace {

// DSP register addresses.
enum {
  DSP_VOL_LEFT = 0x00,
  DSP_VOL_RIGHT = 0x01,
  DSP_P_LOW = 0x02,
  DSP_P_HIGH = 0x03,
  DSP_SRCN = 0x04,
  DSP_ADSR1 = 0x05,
  DSP_ADSR2 = 0x06,
  DSP_GAIN = 0x07,
  DSP_ENVX = 0x08,
  DSP_OUTX = 0x09,
  DSP_MVOL_LEFT = 0x0C,
  DSP_MVOL_RIGHT = 0x1C,
  DSP_EVOL_LEFT = 0x2C,
  DSP_EVOL_RIGHT = 0x3C,
  DSP_KON = 0x4C,
  DSP_KOFF = 0x5C,
  DSP_FLG = 0x6C,
  DSP_ENDX = 0x7C,
  DSP_EFB = 0x0D,
  DSP_PMON = 0x2D,
  DSP_NON = 0x3D,
  DSP_EON = 0x4D,
  DSP_DIR = 0x5D,
  DSP_EDL = 0x7D
};

// Steps a phase of each envelope state takes in its time.
const int32 kEnvSteps[10] = {0, 64, 619, 619, 128, 1, 64, 55, 64, 619};

// Per-frame modulation values: a modulating voice writes one buffer, the voice after it reads
// it; kept off the sound thread's stack.
int32 ModIn[kMixBufferSize];
int32 ModOut[kMixBufferSize];

inline uint8 &Reg(int32 address) { return APU.dsp_regs[address & 0x7F]; }

// The relaxed atomic load pairs with the store in MrvAPURamSet, so a byte is seen whole even while
// the sound CPU writes it. The mask wraps addresses at 64 KB.
inline uint8 RamByte(uint32 address) {
  return __atomic_load_n(&IAPU.ram[address & 0xFFFF], __ATOMIC_RELAXED);
}

// Low byte first. The two bytes are loaded separately, so a write between the loads can give a mix
// of old and new; at $FFFF the high byte comes from $0000.
inline uint16 RamWord(uint32 address) {
  return uint16(RamByte(address) | (RamByte(address + 1) << 8));
}

// Address of source s's directory entry.
inline uint32 DirEntry(uint32 source) { return (uint32(Reg(DSP_DIR)) * 256 + source * 4) & 0xFFFF; }

inline int32 Clamp(int64 v, int32 lo, int32 hi) { return v < lo ? lo : (v > hi ? hi : int32(v)); }

inline int32 Abs16(int32 v) { return v < 0 ? -v : v; }

// Envelope units per output frame as 16.16 fixed point: units x 65536 x 1000 / (ms x rate).
// Example: 64 units in 40 ms at 32000 Hz give 4194304000 / 1280000 = 3276, so a unit falls due
// about every 20 frames. Times of 0 and -1, a rate of 0 and unknown states give 0, which freezes
// the level.
inline int32 RateStep(int32 state, int32 time_ms) {
  if (time_ms == 0 || time_ms == -1 || so.rate_hz == 0) return 0;
  if (state < 0 || state > 9) return 0;
  uint32 divisor = uint32(time_ms) * uint32(so.rate_hz);
  if (divisor == 0) return 0;
  return int32(int64(kEnvSteps[state]) * 65536000 / int64(divisor));
}

// The level with 24 fraction bits, so 127 becomes $7F000000. The slow and exponential phases need
// the fraction, as one unit moves them by less than a whole level. The clamp keeps the shifted
// value within 32 bits.
inline int32 FineOf(int32 level) { return int32(uint32(Clamp(level, -128, 127)) << 24); }

// Folds envelope and volume into one factor per side, so the mixer multiplies once per sample. It
// must run after a change to either one. Example: level 127 with volume 64 gives 127 x 64 / 128 =
// 63.
inline void UpdateGains(Channel &ch) {
  ch.gain_left = int16(ch.env_level * ch.vol_left / 128);
  ch.gain_right = int16(ch.env_level * ch.vol_right / 128);
}

// Source samples per output frame as 16.16 fixed point: 16000 Hz at an output rate of 32000 gives
// $8000, half a sample. It divides by so.rate_hz, so callers check for 0 first.
inline int32 StepFor(int32 hz) {
  int32 step = int32(int64(hz) * 65536 / so.rate_hz);
  if (Settings.fix_frequency) step = int32(step * 0.98);
  return step;
}

// Puts the voice into the silent state and reports it in ENDX. Dropping its KON, KOFF and keyed
// bits means a later KOFF write finds nothing left to release.
void VoiceEnd(int32 voice) {
  Channel &ch = SoundData.voices[voice];
  const uint8 bit = uint8(1 << voice);
  ch.env_state = ENV_SILENT;
  ch.env_mode = 0;
  Reg(DSP_ENDX) |= bit;
  Reg(DSP_KON) &= uint8(~bit);
  Reg(DSP_KOFF) &= uint8(~bit);
  APU.keyed_voices &= uint8(~bit);
}

// Sustain (or decay) phase after the attack or decay ends.
void EnterPhase(Channel &ch, int32 state, int32 goal, int32 time_ms) {
  ch.env_state = state;
  ch.env_goal = int16(goal);
  if (time_ms == -1) {
    ch.env_dir = 0;
    ch.env_step = 0;
  } else {
    ch.env_dir = -1;
    ch.env_step = RateStep(state, time_ms);
  }
}

// Turns eighths into a level: 4 eighths give 4 x 127 / 8 = 63, and 8 give 127.
inline int32 SustainGoal(const Channel &ch) { return (ch.sustain_eighths * 127) >> 3; }

// One envelope step of the mixer: 0 nothing changed, 1 the level stepped, -1 the voice ended.
int EnvelopeStep(int32 voice) {
  // The accumulator collects the fractional step. Whole units in its upper 16 bits are spent on
  // the level below, while the fraction stays for the next frame, so slow rates lose no time.
  Channel &ch = SoundData.voices[voice];
  // Wide sum: a restored state may carry any step.
  ch.env_accum = Clamp(int64(ch.env_accum) + ch.env_step, -0x7FFFFFFF - 1, 0x7FFFFFFF);
  if (ch.env_accum <= 0xFFFF) return 0;
  // More than one unit can be due in a frame when the rate is fast; they are applied together in
  // the linear phases and one by one in the others.
  int32 units = ch.env_accum >> 16;
  const int32 state = ch.env_state;
  const bool linear = state == ENV_ATTACK || state == ENV_INCREASE_LINEAR ||
                      state == ENV_DECREASE_LINEAR ||
                      (state == ENV_INCREASE_BENT && ch.env_level <= 94);
  if (linear) {
    ch.env_accum &= 0xFFFF;
    // A unit is worth 2 levels here, so the 64 units of an attack cover 128 levels. The bent rise
    // also goes this way up to level 94, then takes the slower branch below.
    int64 level = int64(ch.env_level) + (state == ENV_DECREASE_LINEAR ? -2 : 2) * int64(units);
    ch.env_level = Clamp(level, -1024, 1024);
    ch.env_level_fine = FineOf(ch.env_level);
  } else if (state == ENV_DECAY || state == ENV_SUSTAIN || state == ENV_DECREASE_EXP ||
             state == ENV_RELEASE || state == ENV_INCREASE_BENT) {
    int64 fine = ch.env_level_fine;
    for (; units > 0; units--) {
      ch.env_accum -= 0x10000;
      // $7F0000 is 127/256 of a level. Release thus falls from 127 to 0 in 256 units, and the bent
      // rise climbs at about a quarter of its former speed. The remaining phases lose 1/256 of the
      // level per unit, which gives the exponential curve.
      if (state == ENV_RELEASE)
        fine -= 0x7F0000;
      else if (state == ENV_INCREASE_BENT)
        fine += 0x7F0000;
      else
        fine = (fine >> 8) * 255;
      if (fine > 0x7FFFFFFF) fine = 0x7FFFFFFF;
      if (fine < -0x7FFFFFFF - 1) fine = -0x7FFFFFFF - 1;
    }
    ch.env_level_fine = int32(fine);
    // The arithmetic shift keeps the sign, so a release that passes zero gives a negative level,
    // which the checks below take as the end of the voice.
    ch.env_level = int32(int8(ch.env_level_fine >> 24));
  } else if (state == ENV_DIRECT) {
    // A fixed level has nothing to step; this stops an accumulator or step left over from a
    // restored state.
    ch.env_goal = 0;
    ch.env_dir = -1;
    ch.env_step = 0;
  } else {
    // A state no envelope has (only a damaged saved state gives one): the voice is off.
    VoiceEnd(voice);
    return -1;
  }

  switch (state) {
    case ENV_ATTACK:
      // Steps of 2 from 0 reach 126, so the test is for more than 125 and the level is then set to
      // exactly 127, in both the coarse and the fine value.
      if (ch.env_level > 125) {
        ch.env_level = 127;
        ch.env_level_fine = 0x7F000000;
        // At 8 eighths the decay goal would be 127, which is already reached, so the voice goes
        // straight to sustain.
        if (ch.sustain_eighths == 8)
          EnterPhase(ch, ENV_SUSTAIN, 0, ch.sustain_ms);
        else
          EnterPhase(ch, ENV_DECAY, SustainGoal(ch), ch.decay_ms);
      }
      break;
    case ENV_DECAY:
      if (ch.env_level <= ch.env_goal) {
        // The goal is at least 15 for a level set by the registers, so reaching 0 here needs a
        // large step or a restored state; the voice then ends instead of sustaining silence.
        if (ch.env_level <= 0) {
          VoiceEnd(voice);
          return -1;
        }
        EnterPhase(ch, ENV_SUSTAIN, 0, ch.sustain_ms);
      }
      break;
    case ENV_SUSTAIN:
    case ENV_RELEASE:
    case ENV_DECREASE_LINEAR:
    case ENV_DECREASE_EXP:
      if (ch.env_level <= 0) {
        VoiceEnd(voice);
        return -1;
      }
      break;
    case ENV_INCREASE_LINEAR:
    case ENV_INCREASE_BENT:
      if (ch.env_level > 125) {
        ch.env_level = 127;
        ch.env_level_fine = 0x7F000000;
        // Once full, a rising GAIN mode turns into a fixed level. The mode changes along with the
        // state, and the step of 0 holds the voice at 127.
        ch.env_state = ch.env_mode = ENV_DIRECT;
        ch.env_goal = 0;
        ch.env_dir = -1;
        ch.env_step = 0;
      }
      break;
    default:
      break;
  }
  UpdateGains(ch);
  return 1;
}

// Starts the voices whose bits are set. A voice whose KOFF bit is still set is not started but
// noted in KeyOn. Bits that are clear change nothing, so a note is not ended by this write.
void KeyOnWrite(uint8 byte) {
  // The request comes from the window thread of a front end.
  std::atomic_ref<int32> dumping(spc_is_dumping);
  // A requested dump waits for a KON write that sets a bit the previous one did not. After $01, a
  // write of $03 triggers it, while another $01 does not. It is taken before the voices start, so
  // the sound CPU state is that of the moment of key-on.
  if (dumping.load() && (byte & ~uint32(spc_is_dumping_temp) & 0xFF)) {
    // The interpreter keeps its flags and program counter in live form; packing makes APURegisters
    // valid for the dump.
    MrvAPUPackStatus();
    MrvSPCDump(MrvGetFilenameInc(".spc"));
    dumping.store(0);
  }
  for (int32 v = 0; v < 8; v++) {
    const uint8 bit = uint8(1 << v);
    if (!(byte & bit)) continue;
    if (Reg(DSP_KOFF) & bit) {
      KeyOn |= bit;
    } else {
      KeyOnPrev &= uint8(~bit);
      APU.keyed_voices |= bit;
      Reg(DSP_ENDX) &= uint8(~bit);
      MrvPlaySample(v);
    }
  }
  spc_is_dumping_temp = byte;
}

// Releases keyed voices whose bits are set, and starts voices whose bits are clear if a delayed
// key-on waits in KeyOnPrev.
void KeyOffWrite(uint8 byte) {
  for (int32 v = 0; v < 8; v++) {
    const uint8 bit = uint8(1 << v);
    if (byte & bit) {
      // A voice that has already ended has lost its keyed bit, so it is left alone, and so is a
      // key-on that waits for it.
      if (APU.keyed_voices & bit) {
        KeyOnPrev &= uint8(~bit);
        APU.keyed_voices &= uint8(~bit);
        Reg(DSP_KON) &= uint8(~bit);
        MrvSetSoundKeyOff(v);
      }
    } else if (KeyOnPrev & bit) {
      KeyOnPrev &= uint8(~bit);
      APU.keyed_voices |= bit;
      Reg(DSP_KOFF) &= uint8(~bit);
      Reg(DSP_ENDX) &= uint8(~bit);
      MrvPlaySample(v);
    }
  }
  // Stored after the loop, so the register ends as the written byte even where starting a voice
  // has cleared bits in it.
  Reg(DSP_KOFF) = byte;
}

void FlagWrite(uint8 byte) {
  if (byte & 0x80) {
    Reg(DSP_ENDX) = 0;
    Reg(DSP_KOFF) = 0;
    Reg(DSP_KON) = 0;
    // Turning echo writes off also clears echo_active_mask through MrvSetEchoDelay and
    // MrvSetEchoEnable. The partial reset that follows does not touch that mask.
    MrvSetEchoWriteEnable(0);
    MrvResetSound(FALSE);
    return;
  }
  MrvSetEchoWriteEnable((byte & 0x20) ? 0 : 1);
  MrvSetSoundMute((byte & 0x40) ? 1 : 0);
  // Must be set before the loop: MrvSetSoundFrequency takes noise_hz for a noise voice and ignores
  // the value passed in.
  SoundData.noise_hz = NoiseFreq[byte & 31];
  for (int32 v = 0; v < 8; v++)
    if (SoundData.voices[v].source_kind == SOUND_NOISE) MrvSetSoundFrequency(v, SoundData.noise_hz);
}

// The voice's envelope at key-on, after the first MrvFixEnvelope chose its mode and times.
void StartEnvelope(Channel &ch) {
  if (ch.env_mode == 1) {
    // An attack of 0 skips the ramp: the voice starts at 127 and decays, or, if its sustain level
    // is full, starts in sustain at that level.
    if (ch.attack_ms != 0) {
      ch.env_state = ENV_ATTACK;
      ch.env_level = 0;
      ch.gain_left = ch.gain_right = 0;
      ch.env_goal = 127;
      if (ch.attack_ms == -1) {
        ch.env_dir = 0;
        ch.env_step = 0;
      } else {
        ch.env_dir = 1;
        ch.env_step = RateStep(ENV_ATTACK, ch.attack_ms);
      }
      ch.env_level_fine = 0;
      return;
    }
    if (ch.decay_ms != 0 && ch.sustain_eighths < 8) {
      ch.env_level = 127;
      EnterPhase(ch, ENV_DECAY, SustainGoal(ch), ch.decay_ms);
    } else {
      ch.env_level = SustainGoal(ch);
      EnterPhase(ch, ENV_SUSTAIN, 0, ch.sustain_ms);
    }
    UpdateGains(ch);
    ch.env_level_fine = FineOf(ch.env_level);
    return;
  }
  // GAIN modes use the same number for mode and state. MrvSetSoundMode leaves a silent voice
  // silent, so the voice is made audible here.
  if (ch.env_mode >= ENV_DIRECT && ch.env_mode <= ENV_DECREASE_EXP) ch.env_state = ch.env_mode;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Register port
// ---------------------------------------------------------------------------------------------

void MrvSetAPUDSP(uint8 byte) {
  // The sound CPU selects the register by the byte at $F2 in its RAM; this call is the data write
  // that follows.
  const uint8 d = IAPU.ram[0xF2];
  spc_dump_dsp[d] = byte;
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  if (d >= 0x80) {
    // There is no register at $80 and above, but the write still counts as the one that makes
    // waiting key-on requests ready.
    KeyOnPrev |= KeyOn;
    KeyOn = 0;
    return;
  }
  const int32 voice = d >> 4;
  const uint8 old = APU.dsp_regs[d];
  // Setters run before the byte is stored at the end. They therefore get the new value as an
  // argument and read its partner, such as the other volume side, from the register file. Where a
  // setter reads the written register itself, it would see the old byte.
  const bool changed = old != byte;
  const uint8 base = uint8(d & 0xF0);
  switch (d) {
    case DSP_KON:
      // KON and KOFF return early, so they do not pass waiting key-ons from KeyOn to KeyOnPrev.
      KeyOnWrite(byte);
      return;
    case DSP_KOFF:
      KeyOffWrite(byte);
      return;
    case DSP_MVOL_LEFT:
      if (changed) MrvSetMasterVolume(int8(byte), int8(Reg(DSP_MVOL_RIGHT)));
      break;
    case DSP_MVOL_RIGHT:
      if (changed) MrvSetMasterVolume(int8(Reg(DSP_MVOL_LEFT)), int8(byte));
      break;
    case DSP_EVOL_LEFT:
      if (changed) MrvSetEchoVolume(int8(byte), int8(Reg(DSP_EVOL_RIGHT)));
      break;
    case DSP_EVOL_RIGHT:
      if (changed) MrvSetEchoVolume(int8(Reg(DSP_EVOL_LEFT)), int8(byte));
      break;
    case DSP_EFB:
      MrvSetEchoFeedback(int8(byte));
      break;
    case DSP_PMON:
      if (changed) MrvSetFrequencyModulationEnable(byte);
      break;
    case DSP_NON:
      if (changed)
        for (int32 v = 0; v < 8; v++) MrvSetSoundType(v, (byte >> v) & 1);
      break;
    case DSP_EON:
      if (changed) MrvSetEchoEnable(byte);
      break;
    case DSP_EDL:
      MrvSetEchoDelay(byte & 15);
      break;
    case DSP_FLG:
      FlagWrite(byte);
      break;
    case DSP_ENDX:
      // Writing ENDX clears all its bits, whatever the byte was.
      byte = 0;
      break;
    default:
      switch (d & 0x0F) {
        case DSP_VOL_LEFT:
          MrvSetSoundVolume(voice, int8(byte), int8(Reg(base | DSP_VOL_RIGHT)));
          break;
        case DSP_VOL_RIGHT:
          MrvSetSoundVolume(voice, int8(Reg(base | DSP_VOL_LEFT)), int8(byte));
          break;
        case DSP_P_LOW:
          // The two halves form a 14-bit pitch, worth 8 Hz per unit: high $10 and low $00 give
          // $1000 x 8 = 32768 Hz. Bits 6 and 7 of the high half are masked off.
          MrvSetSoundHertz(voice, (((Reg(base | DSP_P_HIGH) << 8) + byte) & 0x3FFF) * 8);
          break;
        case DSP_P_HIGH:
          MrvSetSoundHertz(voice, (((byte << 8) + Reg(base | DSP_P_LOW)) & 0x3FFF) * 8);
          break;
        case DSP_SRCN:
          if (changed) MrvSetSoundSample(voice, byte);
          break;
        case DSP_ADSR1:
          if (changed) MrvFixEnvelope(voice, Reg(base | DSP_GAIN), byte, Reg(base | DSP_ADSR2));
          break;
        case DSP_ADSR2:
          if (changed) MrvFixEnvelope(voice, Reg(base | DSP_GAIN), Reg(base | DSP_ADSR1), byte);
          break;
        case DSP_GAIN:
          if (changed) MrvFixEnvelope(voice, byte, Reg(base | DSP_ADSR1), Reg(base | DSP_ADSR2));
          break;
        case 0x0F:
          // The high digit of the address is the filter tap here, not a voice: $3F sets tap 3.
          MrvSetFilterCoefficient(voice, int8(byte));
          break;
        default:
          break;
      }
      break;
  }
  KeyOnPrev |= KeyOn;
  KeyOn = 0;
  APU.dsp_regs[d] = byte;
}

// Reads fold $80-$FF onto $00-$7F, unlike writes. ENVX and OUTX are taken from the live voice, so
// bytes stored at those addresses are not returned.
uint8 MrvGetAPUDSP() {
  const uint8 d = IAPU.ram[0xF2] & 0x7F;
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  const int32 voice = d >> 4;
  switch (d & 0x0F) {
    case DSP_ENVX:
      return uint8(MrvGetEnvelopeHeight(voice));
    case DSP_OUTX: {
      const Channel &ch = SoundData.voices[voice];
      if (ch.env_state == ENV_SILENT) return 0;
      const uint16 s = uint16(ch.cur_sample);
      return uint8((s >> 8) | (s & 0xFF));
    }
    default:
      return APU.dsp_regs[d];
  }
}

void MrvSetSoundVolume(int32 voice, int16 left, int16 right) {
  Channel &ch = SoundData.voices[voice & 7];
  // In mono the mixer reads only the left gain, so it gets the average of both sizes. Signs are
  // dropped first, so -64 and 64 give 64 and do not cancel out.
  if (!so.is_stereo) left = int16((Abs16(left) + Abs16(right)) / 2);
  ch.vol_left = left;
  ch.vol_right = right;
  UpdateGains(ch);
}

void MrvSetMasterVolume(int16 left, int16 right) {
  // MixVoices places the left voice signal at index r of a frame, so the volumes are stored by
  // output position in the same way. Both must change together.
  const int r = Settings.reverse_stereo ? 1 : 0;
  if (Settings.no_master_volume) {
    SoundData.main_vol_left = SoundData.main_vol_right = 127;
    SoundData.main_vol_out[0] = SoundData.main_vol_out[1] = 127;
    return;
  }
  if (!so.is_stereo) left = int16((Abs16(left) + Abs16(right)) / 2);
  SoundData.main_vol_left = left;
  SoundData.main_vol_right = right;
  SoundData.main_vol_out[r] = left;
  SoundData.main_vol_out[r ^ 1] = right;
}

void MrvSetEchoVolume(int16 left, int16 right) {
  const int r = Settings.reverse_stereo ? 1 : 0;
  if (!so.is_stereo) left = int16((Abs16(left) + Abs16(right)) / 2);
  SoundData.echo_vol_left = left;
  SoundData.echo_vol_right = right;
  SoundData.echo_vol_out[r] = left;
  SoundData.echo_vol_out[r ^ 1] = right;
}

void MrvSetSoundHertz(int32 voice, int32 hz) {
  SoundData.voices[voice & 7].pitch_hz = hz;
  MrvSetSoundFrequency(voice, hz);
}

void MrvSetSoundFrequency(int32 voice, int32 hz) {
  if (so.rate_hz == 0) return;
  Channel &ch = SoundData.voices[voice & 7];
  if (ch.source_kind == SOUND_NOISE) hz = SoundData.noise_hz;
  ch.step = StepFor(hz);
}

void MrvSetSoundType(int32 voice, int32 kind) { SoundData.voices[voice & 7].source_kind = kind; }

void MrvSetFrequencyModulationEnable(uint8 byte) { SoundData.pmon_mask = byte & 0xFE; }

void MrvSetEchoFeedback(int32 value) { SoundData.echo_feedback_level = Clamp(value, -128, 127); }

void MrvSetEchoEnable(uint8 byte) {
  SoundData.eon_mask = byte;
  int32 active = byte;
  if (!SoundData.echo_write_on || Settings.no_echo) active = 0;
  // When echo goes from no voices to some, the ring and the filter history still hold old sound,
  // which would be heard again if it were not cleared.
  if (active && !SoundData.echo_active_mask) {
    std::memset(Echo, 0, sizeof(Echo));
    std::memset(Loop, 0, sizeof(Loop));
  }
  SoundData.echo_active_mask = active;
  for (int32 v = 0; v < 8; v++)
    SoundData.voices[v].echo_dest = (active >> v) & 1 ? EchoBuffer : DummyEchoBuffer;
}

void MrvSetEchoWriteEnable(uint8 flag) {
  SoundData.echo_write_on = flag;
  // Goes through the delay setter because that ends in MrvSetEchoEnable, which works out the
  // active voices from the new flag.
  MrvSetEchoDelay(Reg(DSP_EDL) & 15);
}

void MrvSetEchoDelay(int32 delay) {
  // One delay unit is 512 samples at 32000 Hz, scaled to the output rate. Delay 4 at 44100 Hz
  // gives 2822 values, or 5644 in stereo. Doubling after the division keeps the length even, so
  // left and right keep their places when the ring wraps. Delay 0 gives length 0, which turns the
  // echo off in OutputValues.
  int64 len = int64(delay) * (int64(so.rate_hz) * 512) / 32000;
  if (so.is_stereo) len *= 2;
  // Rates above 50 kHz would want more than the ring holds.
  if (len > kEchoRingSize) len = so.is_stereo ? kEchoRingSize & ~1 : kEchoRingSize;
  if (len < 0) len = 0;
  SoundData.echo_len = int32(len);
  if (SoundData.echo_len == 0) {
    SoundData.echo_pos = 0;
  } else {
    int32 pos = SoundData.echo_pos % SoundData.echo_len;
    if (pos < 0) pos += SoundData.echo_len;
    SoundData.echo_pos = pos;
  }
  MrvSetEchoEnable(Reg(DSP_EON));
}

void MrvSetFilterCoefficient(int32 tap, int32 value) {
  FilterTaps[tap & 7] = value;
  // Only 127, 0, ... is the identity; all-zero taps filter the echo to silence.
  bool bypass = FilterTaps[0] == 127;
  for (int i = 1; i < 8; i++)
    if (FilterTaps[i] != 0) bypass = false;
  SoundData.fir_bypass = bypass ? 1 : 0;
}

// Nothing changes at the write: MrvPlaySample reads the source number at the next key-on, and
// until then a looping voice keeps its old one.
void MrvSetSoundSample(int32, uint16) {}

void MrvPlaySample(int32 voice) {
  voice &= 7;
  Channel &ch = SoundData.voices[voice];
  const uint8 base = uint8(voice << 4);
  // Mode 0 lets MrvSetSoundMode accept ADSR or any GAIN mode; a voice still in release, or in a
  // GAIN mode when ADSR is now set, would otherwise refuse the change.
  ch.env_state = 0;
  ch.env_mode = 0;
  ch.env_level = 0;
  ch.env_level_fine = 0;
  MrvFixEnvelope(voice, Reg(base | DSP_GAIN), Reg(base | DSP_ADSR1), Reg(base | DSP_ADSR2));
  ch.source_number = Reg(base | DSP_SRCN);
  ch.source_kind = (Reg(DSP_NON) >> voice) & 1;
  if (so.rate_hz != 0)
    ch.step = StepFor(ch.source_kind == SOUND_NOISE ? NoiseFreq[Reg(DSP_FLG) & 31] : ch.pitch_hz);
  ch.block_loops = 0;
  // The first block is decoded by the mixer at the voice's next turn, not here.
  ch.needs_decode = 1;
  ch.end_block = 0;
  ch.hist[0] = ch.hist[1] = 0;
  ch.sample_pos = 0;
  ch.next_sample = 0;
  ch.interp_step = 0;
  ch.env_accum = 0;
  // The first word of the directory entry is the start address; the mixer takes the second as the
  // loop address. With DIR $20, source 5 has its entry at $2014.
  ch.brr_addr = RamWord(DirEntry(ch.source_number));
  StartEnvelope(ch);
  // The first call had no running state, so RateStep gave GAIN modes a step of 0. Now that
  // StartEnvelope has set the state, this second call gives them their real step.
  MrvFixEnvelope(voice, Reg(base | DSP_GAIN), Reg(base | DSP_ADSR1), Reg(base | DSP_ADSR2));
}

// ---------------------------------------------------------------------------------------------
// Envelopes
// ---------------------------------------------------------------------------------------------

void MrvFixEnvelope(int32 voice, uint8 gain, uint8 adsr1, uint8 adsr2) {
  voice &= 7;
  // Bit 7 of ADSR1 picks ADSR; otherwise GAIN decides. Below $80 it is a fixed level, and above
  // that bits 6 and 5 pick the direction and curve. Example: $B0 is an exponential fall with rate
  // 16, so 1200 / 2 = 600 ms. If MrvSetSoundMode refuses the mode, times and level stay as they
  // are.
  if (adsr1 & 0x80) {
    if (MrvSetSoundMode(voice, 1)) {
      int32 attack = AttackRate[adsr1 & 15];
      if (attack == 1 && !Settings.sound_sync) attack = 0;
      MrvSetSoundADSR(voice, attack, DecayRate[(adsr1 >> 4) & 7], SustainRate[adsr2 & 31],
                      (adsr2 >> 5) & 7, 8);
    }
  } else if (!(gain & 0x80)) {
    if (MrvSetSoundMode(voice, ENV_DIRECT)) {
      MrvSetEnvelopeRate(voice, 0, 0, gain & 0x7F);
      MrvSetEnvelopeHeight(voice, gain & 0x7F);
    }
  } else if (gain & 0x40) {
    int32 mode = (gain & 0x20) ? ENV_INCREASE_BENT : ENV_INCREASE_LINEAR;
    if (MrvSetSoundMode(voice, mode)) MrvSetEnvelopeRate(voice, IncreaseRate[gain & 31], 1, 127);
  } else {
    int32 mode, time;
    if (gain & 0x20) {
      mode = ENV_DECREASE_EXP;
      time = DecreaseRateExp[gain & 31];
      if (time != -1) time /= 2;
    } else {
      mode = ENV_DECREASE_LINEAR;
      time = IncreaseRate[gain & 31];
    }
    if (MrvSetSoundMode(voice, mode)) MrvSetEnvelopeRate(voice, time, -1, 0);
  }
}

bool8 MrvSetSoundMode(int32 voice, int32 mode) {
  Channel &ch = SoundData.voices[voice & 7];
  switch (mode) {
    case 1:
      // A voice in a GAIN mode or in release does not go back to ADSR; that waits for the next
      // key-on, which sets the mode to 0.
      if (ch.env_mode != 0 && ch.env_mode != 1) return FALSE;
      ch.env_mode = 1;
      return TRUE;
    case ENV_RELEASE:
      if (ch.env_mode == 0) return FALSE;
      ch.env_mode = ENV_RELEASE;
      return TRUE;
    case ENV_DIRECT:
    case ENV_INCREASE_LINEAR:
    case ENV_INCREASE_BENT:
    case ENV_DECREASE_LINEAR:
    case ENV_DECREASE_EXP:
      // Release runs to its end: GAIN writes after a key-off do not revive the voice.
      if (ch.env_mode == ENV_RELEASE) return FALSE;
      ch.env_mode = mode;
      if (ch.env_state != ENV_SILENT) ch.env_state = mode;
      return TRUE;
    default:
      return FALSE;
  }
}

void MrvSetSoundADSR(int32 voice, int32 attack_ms, int32 decay_ms, int32 sustain_ms,
                     int32 sustain_level, int32 release_ms) {
  Channel &ch = SoundData.voices[voice & 7];
  ch.attack_ms = attack_ms;
  ch.decay_ms = decay_ms;
  ch.sustain_ms = sustain_ms;
  ch.release_ms = release_ms;
  // The register field 0-7 becomes 1-8 eighths, so even the lowest setting keeps a goal above 0.
  ch.sustain_eighths = sustain_level + 1;
  // A phase already running gets its new rate at once and keeps its level. Release is not in the
  // list, so it keeps the step from MrvSetSoundKeyOff.
  switch (ch.env_state) {
    case ENV_ATTACK:
      ch.env_goal = 127;
      if (attack_ms == -1) {
        ch.env_dir = 0;
        ch.env_step = 0;
      } else {
        ch.env_dir = 1;
        ch.env_step = RateStep(ENV_ATTACK, attack_ms);
      }
      break;
    case ENV_DECAY:
      EnterPhase(ch, ENV_DECAY, SustainGoal(ch), decay_ms);
      break;
    case ENV_SUSTAIN:
      EnterPhase(ch, ENV_SUSTAIN, 0, sustain_ms);
      break;
    default:
      break;
  }
}

void MrvSetEnvelopeRate(int32 voice, int32 time_ms, int32 dir, int32 goal) {
  Channel &ch = SoundData.voices[voice & 7];
  ch.env_goal = int16(goal);
  if (time_ms == -1) {
    ch.env_dir = 0;
    ch.env_step = 0;
  } else {
    ch.env_dir = dir;
    // The step depends on env_state, so MrvSetSoundMode has to run first; MrvFixEnvelope keeps to
    // that order.
    ch.env_step = RateStep(ch.env_state, time_ms);
  }
}

void MrvSetEnvelopeHeight(int32 voice, int32 level) {
  voice &= 7;
  Channel &ch = SoundData.voices[voice];
  ch.env_level_fine = FineOf(level);
  ch.env_level = level;
  UpdateGains(ch);
  // A voice with fixed GAIN may sit at level 0 and be raised again by a later write, so it is not
  // ended; other running states are.
  if (level == 0 && ch.env_state != ENV_SILENT && ch.env_state != ENV_DIRECT) VoiceEnd(voice);
}

int32 MrvGetEnvelopeHeight(int32 voice) {
  const Channel &ch = SoundData.voices[voice & 7];
  // Games that do not need the value read 0 unless the setting or the game's own fix allows it.
  if (!Settings.envx_reading && !SNESGameFixes.envx_always_readable) return 0;
  if (ch.env_state != ENV_SILENT && ch.env_state != ENV_DIRECT) return ch.env_level;
  if (ch.env_state == ENV_DIRECT && SNESGameFixes.envx_always_readable) return ch.env_level;
  return 0;
}

void MrvSetSoundKeyOff(int32 voice) {
  Channel &ch = SoundData.voices[voice & 7];
  if (ch.env_state == ENV_SILENT) return;
  ch.env_state = ch.env_mode = ENV_RELEASE;
  ch.env_goal = 0;
  ch.env_dir = -1;
  // The step is worked out for a fixed 8 ms, whatever the envelope was. The voice stays audible
  // until EnvelopeStep brings its level to 0 or below and ends it.
  ch.env_step = so.rate_hz == 0
                    ? 0
                    : int32(int64(kEnvSteps[ENV_RELEASE]) * 65536000 / (int64(so.rate_hz) * 8));
}

// ---------------------------------------------------------------------------------------------
// Mixer
// ---------------------------------------------------------------------------------------------

namespace {

// Voice 0 has no voice before it to modulate it, and noise voices are left out. The range check
// lets MixVoices ask about voice 8.
inline bool Modulated(int32 voice) {
  return voice > 0 && voice < 8 && ((SoundData.pmon_mask >> voice) & 1) &&
         !((Reg(DSP_NON) >> voice) & 1);
}

// The voice's pitch step per output value (the stereo mixer runs its voices slightly slower).
inline uint32 VoiceStep(const Channel &ch, bool stereo) {
  return uint32(stereo ? int32(ch.step * 0.985) : ch.step);
}

inline int16 BlockSample(const Channel &ch, uint32 pos) {
  const int16 *block = ch.block_ptr ? ch.block_ptr : ch.block_samples;
  return block[pos & 15];
}

// Mixes every voice into MixBuffer (and EchoBuffer) for frames output frames.
void MixVoices(int32 frames, bool stereo) {
  const int r = Settings.reverse_stereo ? 1 : 0;
  const bool interpolate = Settings.interpolated_sound != 0;
  int32 *mod_in = ModIn, *mod_out = ModOut;
  for (int32 v = 0; v < 8; v++) {
    Channel &ch = SoundData.voices[v];
    const bool feeds_next = Modulated(v + 1);
    // Zeros mean no change of pitch, so if this voice is silent or ends midway, the next one plays
    // the rest at its own pitch.
    if (feeds_next) std::memset(mod_out, 0, sizeof(int32) * size_t(frames));
    // A voice masked off here is skipped altogether: its envelope and sample position stand still
    // until it is enabled again.
    if (ch.env_state != ENV_SILENT && ((so.voice_enable_mask >> v) & 1)) {
      const uint32 f0 = VoiceStep(ch, stereo);
      const bool modulated = Modulated(v);
      const bool echo = (SoundData.echo_active_mask >> v) & 1;
      ch.echo_dest = echo ? EchoBuffer : DummyEchoBuffer;
      const uint8 bit = uint8(1 << v);

      if (ch.needs_decode) {
        DecodeBlock(&ch);
        ch.needs_decode = 0;
        ch.cur_sample = BlockSample(ch, 0);
        uint32 pos = f0 >> 16;
        // Sample 0 is the current one, so the next position must be at least 1, and at most 15 to
        // stay in the first block.
        ch.sample_pos = pos == 0 ? 1 : (pos > 15 ? 15 : pos);
        ch.next_sample = BlockSample(ch, ch.sample_pos);
        ch.interp_step = interpolate && f0 <= 0xFFFF && !modulated
                             ? int32(int64(ch.next_sample - ch.cur_sample) * int64(f0) / 65536)
                             : 0;
      }
      int32 left = ch.cur_sample * ch.gain_left / 128;
      int32 right = ch.cur_sample * ch.gain_right / 128;

      for (int32 j = 0; j < frames; j++) {
        uint32 f = f0;
        // The modulator is sample x level. Adding $800000 and shifting by 16 centres it on 128,
        // which after the shift by 7 means the plain pitch. The extremes, -32768 x 127 and 32767 x
        // 127, give 64 and 191, so the pitch runs from 0.5 to about 1.49 times f0.
        if (modulated) f = uint32((uint64(uint32(mod_in[j] + 0x800000) >> 16) * uint64(f0)) >> 7);

        int stepped = EnvelopeStep(v);
        // The voice has just ended, so the frames that remain get nothing from it.
        if (stepped < 0) break;
        if (stepped > 0) {
          left = ch.cur_sample * ch.gain_left / 128;
          right = ch.cur_sample * ch.gain_right / 128;
        }

        ch.phase += f;
        if (ch.phase <= 0xFFFF) {
          if (ch.interp_step) {
            ch.cur_sample = int16(Clamp(int64(ch.cur_sample) + ch.interp_step, -32768, 32767));
            left = ch.cur_sample * ch.gain_left / 128;
            right = ch.cur_sample * ch.gain_right / 128;
          }
        } else {
          // The whole part is how many source samples to move on. Phase $C000 plus a step of
          // $18000 is $24000: 2 samples, with $4000 left for the next frame.
          const uint32 n = ch.phase >> 16;
          ch.phase &= 0xFFFF;
          ch.cur_sample = ch.next_sample;
          ch.sample_pos += n;
          if (ch.sample_pos <= 15) {
            ch.next_sample = BlockSample(ch, ch.sample_pos);
          } else if (ch.sample_pos > 0xFFFFFE) {
            // The position is past the end marker set below: the last sample has had its turn, so
            // the voice can end.
            VoiceEnd(v);
            break;
          } else {
            // High pitches can cross more than one block in a frame. Blocks in between are still
            // decoded, since end flags and the decoder's history must be followed through all of
            // them.
            while (ch.sample_pos > 15) {
              ch.sample_pos -= 16;
              if (ch.end_block) {
                if (!ch.block_loops) {
                  ch.next_sample = ch.cur_sample;
                  // Marks the end of a sample without a loop. The current sample is held until the
                  // next advance takes the position above $FFFFFE, which ends the voice.
                  ch.sample_pos = 0xFFFFFF;
                  break;
                }
                Reg(DSP_ENDX) |= bit;
                ch.end_block = 0;
                // A looping sample sets its ENDX bit and goes on at the second word of its
                // directory entry, read anew at each loop.
                ch.brr_addr = RamWord(DirEntry(ch.source_number) + 2);
              }
              DecodeBlock(&ch);
            }
            if (ch.sample_pos <= 0xFFFFFE) ch.next_sample = BlockSample(ch, ch.sample_pos);
          }
          // Noise replaces only the sample value. The voice still walks through its sample blocks,
          // so it ends or loops with them.
          if (ch.source_kind == SOUND_NOISE) {
            // One shift register serves all noise voices, so each voice moves it on by its own
            // sample count and they draw from the same sequence.
            uint32 lfsr = uint32(so.noise_lfsr);
            for (uint32 k = 0; k < n; k++) {
              lfsr <<= 1;
              if (int32(lfsr) < 0) lfsr ^= 0x40001;
            }
            so.noise_lfsr = int32(lfsr);
            // Sign-extends the low 15 bits: $3FFF gives 16383 and $4000 gives -16384.
            ch.cur_sample = int16(int32(uint32(lfsr & 0x7FFF) << 17) >> 17);
            ch.interp_step = 0;
          } else if (interpolate && f <= 0xFFFF && !modulated) {
            const int64 diff = int64(ch.next_sample) - ch.cur_sample;
            ch.interp_step = int32(diff * int64(f) / 65536);
            // Starts the line at the point the phase has already reached. From 1000 to 2000 with f
            // $8000 and phase $4000, the value is 1250 and the step 500, so the next frame gives
            // 1750.
            ch.cur_sample =
                int16(Clamp(ch.cur_sample + diff * int64(ch.phase) / 65536, -32768, 32767));
          } else {
            ch.interp_step = 0;
          }
          left = ch.cur_sample * ch.gain_left / 128;
          right = ch.cur_sample * ch.gain_right / 128;
        }

        // Taken after the envelope but before the volume, so a voice turned down to volume 0 still
        // modulates the next one.
        if (feeds_next) mod_out[j] = ch.cur_sample * ch.env_level;
        if (stereo) {
          MixBuffer[2 * j + r] += left;
          MixBuffer[2 * j + 1 - r] += right;
          if (echo) {
            EchoBuffer[2 * j + r] += left;
            EchoBuffer[2 * j + 1 - r] += right;
          }
        } else {
          MixBuffer[j] += left;
          if (echo) EchoBuffer[j] += left;
        }
      }
    }
    // Only a modulated voice reads its input, and then the voice before it has just written it.
    if (feeds_next) std::swap(mod_in, mod_out);
  }
}

// Runs the echo unit and volumes over count mixed values and writes them out.
void OutputValues(uint8 *buffer, int32 count, int64 first, bool stereo) {
  const int32 len = SoundData.echo_len > kEchoRingSize ? kEchoRingSize : SoundData.echo_len;
  const bool echo_on = SoundData.echo_active_mask != 0 && len > 0;
  // In stereo the history alternates left and right, so taps step back 2 places in 16; in mono
  // they step back 1 in 8.
  const uint32 m = stereo ? 15 : 7;
  const uint32 d = stereo ? 2 : 1;
  int32 pos = SoundData.echo_pos;
  if (pos < 0 || pos >= len) pos = 0;
  for (int32 i = 0; i < count; i++) {
    int64 mv, ev;
    if (stereo) {
      mv = SoundData.main_vol_out[i & 1];
      ev = SoundData.echo_vol_out[i & 1];
    } else {
      mv = SoundData.main_vol_left;
      ev = SoundData.echo_vol_left;
    }
    int64 v;
    if (echo_on) {
      const int32 e = Echo[pos];
      int64 f;
      if (SoundData.fir_bypass) {
        f = e;
      } else {
        const uint32 z = uint32(Z);
        Loop[z & m] = e;
        int64 sum = int64(e) * FilterTaps[0];
        for (uint32 k = 1; k < 8; k++) sum += int64(Loop[(z - k * d) & m]) * FilterTaps[k];
        f = sum / 128;
        Z = int32(z + 1);
      }
      // The value read above has been in the ring for len values; its place now takes the new
      // voice input plus the filtered echo scaled by the feedback. The clamp keeps strong feedback
      // from growing past 16 bits.
      Echo[pos] = Clamp(f * SoundData.echo_feedback_level / 128 + EchoBuffer[i], -32768, 32767);
      if (++pos >= len) pos = 0;
      v = int64(MixBuffer[i]) * mv + f * ev;
    } else {
      v = int64(MixBuffer[i]) * mv;
    }
    if (so.is_16bit) {
      // Volumes are in 1/128, so 16384 at volume 127 gives 2080768 / 128 = 16256. For 8 bits the
      // same sum is divided by 256 more and moved up by 128, giving 63 + 128 = 191.
      const int16 out = int16(Clamp(v / 128, -32768, 32767));
      std::memcpy(buffer + (first + i) * 2, &out, 2);
    } else {
      buffer[first + i] = uint8(Clamp(v / 32768, -128, 127) + 128);
    }
  }
  if (echo_on) SoundData.echo_pos = pos;
}

}  // namespace

void MrvMixSamples(uint8 *buffer, int32 count) { MrvMixSamplesO(buffer, count, 0); }

void MrvMixSamplesO(uint8 *buffer, int32 count, int32 offset) {
  if (!buffer || count <= 0 || offset < 0) return;
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  const bool sixteen = so.is_16bit != 0;
  // Value index of the first output value (16-bit values start at index offset / 2).
  const int64 first = sixteen ? offset / 2 : offset;
  // The host's mute (pause, saving) and the game's own (FLG mute or soft reset) are kept
  // apart: the host's unmute after every frame must not undo the game's.
  if (__atomic_load_n(&so.muted, __ATOMIC_RELAXED) || (Reg(DSP_FLG) & 0xC0)) {
    // Silence is 0 in signed 16-bit output and 128 in unsigned 8-bit output. Returning here also
    // leaves voices and echo where they were, so they go on from the same place when sound
    // returns.
    if (sixteen)
      std::memset(buffer + first * 2, 0, size_t(count) * 2);
    else
      std::memset(buffer + first, 128, size_t(count));
    return;
  }
  const bool stereo = so.is_stereo != 0;
  // Whole frames per piece, so a stereo stream keeps its left/right order across pieces.
  for (int32 done = 0; done < count;) {
    int32 chunk = count - done > kMixBufferSize ? kMixBufferSize : count - done;
    // An odd value count rounds up to a whole frame, so the mix buffer has a value for the last
    // output.
    int32 frames = stereo ? (chunk + 1) / 2 : chunk;
    const int32 values = stereo ? frames * 2 : frames;
    std::memset(MixBuffer, 0, sizeof(int32) * size_t(values));
    // OutputValues reads this buffer only while echo_active_mask is set, so without echo voices it
    // need not be cleared.
    if (SoundData.echo_active_mask) std::memset(EchoBuffer, 0, sizeof(int32) * size_t(values));
    MixVoices(frames, stereo);
    OutputValues(buffer, chunk, first + done, stereo);
    done += chunk;
  }
}

// ---------------------------------------------------------------------------------------------
// Output state and resets
// ---------------------------------------------------------------------------------------------

bool8 MrvInitSound(int32 mode, bool8 stereo, int32 buffer_size) {
  so.voice_enable_mask = 255;
  so.rate_hz = 0;
  so.buffer_bytes = 0;
  so.is_stereo = stereo;
  so.is_16bit = Settings.sixteen_bit_sound;
  so.format_flag = 0;
  MrvResetSound(TRUE);
  // With no device mode chosen, success is reported without opening a device.
  if ((mode & 7) == 0) return TRUE;
  so.muted = 1;
  if (!MrvOpenSoundDevice(mode, stereo, buffer_size)) {
    MrvMessage(4, 4, "Sound device open failed");
    return FALSE;
  }
  return TRUE;
}

// With full FALSE, as on a FLG reset, the echo volumes, the EON and PMON masks and the noise rate
// are kept. The result is muted until MrvSetSoundMute is called with 0.
void MrvResetSound(bool8 full) {
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  for (Channel &ch : SoundData.voices) {
    ch.env_state = 0;
    ch.env_mode = 0;
    ch.source_kind = 0;
    ch.vol_left = ch.vol_right = 0;
    ch.pitch_hz = 0;
    ch.phase = 0;
    ch.block_loops = 0;
    ch.env_goal = 0;
    ch.env_accum = 0;
    ch.env_step = 0;
    ch.env_level = 0;
    ch.env_level_fine = 0;
    ch.gain_left = ch.gain_right = 0;
    ch.env_dir = 0;
    ch.attack_ms = ch.decay_ms = ch.sustain_ms = ch.release_ms = 0;
    ch.sustain_eighths = 0;
    if (!ch.echo_dest) ch.echo_dest = DummyEchoBuffer;
  }
  SoundData.echo_pos = 0;
  SoundData.echo_feedback_level = 0;
  SoundData.echo_len = 1;
  static const int32 kTaps[8] = {127, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(FilterTaps, kTaps, sizeof(FilterTaps));
  so.muted = 1;
  // The register must not be 0: shifting 0 yields 0 again, and the noise would stay silent for
  // good.
  so.noise_lfsr = 1;
  so.voice_enable_mask = 255;
  if (full) {
    SoundData.echo_vol_left = SoundData.echo_vol_right = 0;
    SoundData.echo_active_mask = 0;
    SoundData.echo_write_on = 0;
    SoundData.eon_mask = 0;
    SoundData.pmon_mask = 0;
    std::memset(SoundData.spare_words, 0, sizeof(SoundData.spare_words));
    SoundData.main_vol_out[0] = SoundData.main_vol_out[1] = 0;
    SoundData.echo_vol_out[0] = SoundData.echo_vol_out[1] = 0;
    SoundData.noise_hz = 0;
  }
  SoundData.main_vol_left = SoundData.main_vol_right = 127;
  SoundData.main_vol_out[0] = SoundData.main_vol_out[1] = 127;
  SoundData.fir_bypass = 1;
}

// Returns the former value, so a caller can put it back afterwards. It takes no lock.
uint8 MrvSetSoundMute(uint8 mute) { return __atomic_exchange_n(&so.muted, mute, __ATOMIC_RELAXED); }

void MrvSetPlaybackRate(int32 rate_hz) {
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  so.rate_hz = rate_hz < 0 ? 0 : rate_hz;
  // The echo length depends on the rate, so this comes after the new rate is stored. A rate of 0
  // makes the length 0, and the return below avoids dividing by it.
  MrvSetEchoDelay(Reg(DSP_EDL) & 15);
  if (so.rate_hz == 0) return;
  for (Channel &ch : SoundData.voices)
    ch.step = StepFor(ch.source_kind == SOUND_NOISE ? NoiseFreq[Reg(DSP_FLG) & 31] : ch.pitch_hz);
}

void MrvSetSoundControl(uint32 mask) { so.voice_enable_mask = mask; }

namespace {

// The interpolation toward the next sample is not in the file; it is rebuilt from what is.
// At the last sample step cur_sample was set to c0 + (next - c0) x p0 / 65536 and then grew by
// the step (next - c0) x f / 65536 on each of the k outputs since, with phase = p0 + k x f.
// Within a block c0 is the sample before the current position; on a block's first sample it
// lies in the block before, and is found as the value that leads to the current sample.
void RestoreInterpolation(int32 v) {
  Channel &ch = SoundData.voices[v];
  ch.interp_step = 0;
  // This is the end marker of a finished sample, which has no entry in the block; the mixer holds
  // the current value there as well.
  if (ch.sample_pos > 15) {
    ch.next_sample = ch.cur_sample;
    return;
  }
  ch.next_sample = ch.block_samples[ch.sample_pos];
  const uint32 f = VoiceStep(ch, so.is_stereo != 0);
  if (ch.needs_decode || ch.source_kind == SOUND_NOISE || !Settings.interpolated_sound ||
      f == 0 || f > 0xFFFF || Modulated(v))
    return;
  // After a sample step the phase is below f and then grows by f per output, so division recovers
  // both parts. With f $6000 and phase $9000, one output has passed since (k = 1) and p0 is $3000.
  const int64 next = ch.next_sample, k = ch.phase / f, p0 = ch.phase % f;
  auto step_from = [&](int64 c0) { return (next - c0) * int64(f) / 65536; };
  auto reaches = [&](int64 c0) { return c0 + (next - c0) * p0 / 65536 + k * step_from(c0); };
  if (ch.sample_pos > 0) {
    // With f below $10000 the position moves by one sample at a time, so the line began at the
    // sample just before this one.
    ch.interp_step = int32(step_from(ch.block_samples[ch.sample_pos - 1]));
    return;
  }
  // Tries every 16-bit start value with the mixer's own rounding and takes the lowest that fits.
  // If none does, the step stays 0 and the voice holds its value until the next sample.
  for (int64 c0 = -32768; c0 <= 32767; c0++) {
    if (reaches(c0) == ch.cur_sample) {
      ch.interp_step = int32(step_from(c0));
      return;
    }
  }
}

}  // namespace

void MrvFixSoundAfterSnapshotLoad() {
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  // Comes before MrvSetEchoDelay, which ends in MrvSetEchoEnable and needs this flag to decide
  // which voices feed the echo.
  SoundData.echo_write_on = (Reg(DSP_FLG) & 0x20) ? 0 : 1;
  SoundData.eon_mask = Reg(DSP_EON);
  MrvSetEchoDelay(Reg(DSP_EDL) & 15);
  MrvSetEchoFeedback(int8(Reg(DSP_EFB)));
  for (int32 n = 0; n < 8; n++) MrvSetFilterCoefficient(n, int8(Reg((n << 4) | 0x0F)));
  // Noise voices take their clock from FLG, which the state carries; the clock of the
  // previous game would otherwise linger until the next FLG write.
  SoundData.noise_hz = NoiseFreq[Reg(DSP_FLG) & 31];
  for (int32 v = 0; v < 8; v++) {
    Channel &ch = SoundData.voices[v];
    // A saved state is file data: states and modes outside the tables silence the voice.
    if (ch.env_state < 0 || ch.env_state > 9 || ch.env_mode < 0 || ch.env_mode > 9 ||
        ch.env_mode == 2 || ch.env_mode == 3) {
      ch.env_state = ENV_SILENT;
      ch.env_mode = 0;
    }
    ch.env_level = Clamp(ch.env_level, 0, 127);
    if (ch.env_step < 0) ch.env_step = 0;
    // The highest the pitch registers give; a larger one would step thousands of blocks a sample.
    ch.pitch_hz = Clamp(ch.pitch_hz, 0, 0x3FFF * 8);
    if (ch.source_kind != SOUND_NOISE) ch.source_kind = SOUND_SAMPLE;
    // Steps depend on this machine's output rate, so they are worked out again from the pitch. The
    // source kind and noise_hz must be settled by now.
    MrvSetSoundFrequency(v, ch.pitch_hz);
    ch.env_level_fine = FineOf(ch.env_level);
    ch.hist[0] = ch.hist16[0];
    ch.hist[1] = ch.hist16[1];
    // The file carries the voice's place in its samples (the block being played, the position
    // in it, the next block's address): it goes on from there instead of decoding afresh.
    ch.needs_decode = ch.needs_decode ? 1 : 0;
    // A pointer from another run means nothing here, so it is set to the voice's own block.
    ch.block_ptr = ch.block_samples;
    // Brings a position back into the block but spares $FFFFFF, the end marker, so a voice that
    // had reached its end still stops.
    if (ch.sample_pos > 15 && ch.sample_pos != 0xFFFFFF) ch.sample_pos &= 15;
    RestoreInterpolation(v);
  }
  // The per-output volumes follow this machine's reverse_stereo setting, so they are rebuilt from
  // the left and right values.
  const int r = Settings.reverse_stereo ? 1 : 0;
  SoundData.main_vol_out[r] = SoundData.main_vol_left;
  SoundData.main_vol_out[r ^ 1] = SoundData.main_vol_right;
  SoundData.echo_vol_out[r] = SoundData.echo_vol_left;
  SoundData.echo_vol_out[r ^ 1] = SoundData.echo_vol_right;
}
