// The sound DSP and mixer as the sound CPU, the machine core and the host reach them: the DSP
// register port, the voice records, envelopes, the mixer with noise and echo, and the sound
// output state with its resets.
#pragma once

#include <mutex>

#include "core/port.h"

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Envelope states; Channel.env_mode uses the same numbers for the mode a voice is in
// (0 none, 1 ADSR, 4 release, 5-9 the GAIN modes).
enum {
  ENV_SILENT = 0,
  ENV_ATTACK = 1,
  ENV_DECAY = 2,
  ENV_SUSTAIN = 3,
  ENV_RELEASE = 4,
  ENV_DIRECT = 5,
  ENV_INCREASE_LINEAR = 6,
  ENV_INCREASE_BENT = 7,
  ENV_DECREASE_LINEAR = 8,
  ENV_DECREASE_EXP = 9
};

enum { SOUND_SAMPLE = 0, SOUND_NOISE = 1 };

// One voice, fields in the order saved states know them.
struct Channel {
  int32 env_state;         // envelope state 0-9; 0 = silent (voice off)
  int32 source_kind;       // 0 = BRR sample, 1 = noise
  int16 vol_left;          // VOL L signed (mono: the combined volume)
  int16 vol_right;         // VOL R signed
  int32 pitch_hz;          // ((P H << 8 | P L) & $3FFF) x 8
  int32 step;              // phase step per output sample, 16.16
  uint32 phase;            // 16.16 fraction between samples
  uint8 block_loops;       // LOOP flag of the latest block with END set
  int32 env_level;         // 0-127
  int16 gain_left;         // env_level x vol / 128, toward zero
  int16 gain_right;
  int16 env_goal;          // level that ends the current envelope phase
  int32 env_accum;         // 16.16 envelope accumulator
  int32 env_step;          // accumulator increment per output sample
  int32 env_dir;           // +1, -1 or 0
  int32 attack_ms;         // ADSR phase times in ms, -1 = infinite, 0 = instant
  int32 decay_ms;
  int32 sustain_ms;
  int32 release_ms;        // always 8
  int32 sustain_eighths;   // sustain level 1-8
  int16 cur_sample;        // the voice's current output sample
  int16 block_samples[16]; // decoded samples when not taken from the cache
  int16 hist16[2];         // 16-bit copies of hist for saved states
  int16 *block_ptr;        // the 16 samples being played (block_samples; cache hits copy there)
  uint16 source_number;    // SRCN latched at key-on
  uint8 end_block;         // the current block has END set
  uint8 needs_decode;      // the first block must still be decoded
  uint32 brr_addr;         // RAM address of the next block to decode
  uint32 sample_pos;       // 0-15 in the block; $FFFFFF = the sample has run out
  int32 *echo_dest;        // EchoBuffer when the voice feeds the echo, else DummyEchoBuffer
  int32 env_mode;          // 0 none, 1 ADSR, 4 release, 5-9 GAIN
  int32 env_level_fine;    // env_level << 24, for exponential steps
  int16 next_sample;       // target of interpolation
  int32 interp_step;       // interpolation increment per output sample, 0 = off
  int32 hist[2];           // BRR decoder history: last and second-last decoded values
};

// The mixer's global state, fields in the order saved states know them.
struct SoundState {
  int16 main_vol_left;        // MVOL L signed (mono: combined)
  int16 main_vol_right;
  int16 echo_vol_left;        // EVOL L signed (mono: combined)
  int16 echo_vol_right;
  int32 echo_active_mask;     // voices feeding the echo; 0 while echo writes are off
  int32 echo_feedback_level;  // EFB, -128..127
  int32 echo_pos;             // position in the echo ring, in sample values
  int32 echo_len;             // echo ring length in sample values
  int32 echo_write_on;        // 1 unless FLG bit 5 is set
  int32 eon_mask;             // EON as last written
  int32 pmon_mask;            // PMON & $FE
  uint32 spare_words[3];      // carried by saved states only
  Channel voices[8];
  uint8 fir_bypass;           // 1 while the FIR filter is the identity
  int32 main_vol_out[2];      // per output side: [reverse] left, [reverse ^ 1] right
  int32 echo_vol_out[2];
  int32 noise_hz;             // noise clock of the latest FLG write
};

// Output settings shared with the host's sound player, fields in order.
struct SoundOutput {
  uint32 voice_enable_mask;  // voices with a clear bit are not mixed
  int32 rate_hz;             // output rate, 0 = no device
  int32 buffer_bytes;        // device buffer size
  int32 noise_lfsr;          // noise generator state
  uint8 muted;               // 1 = silence, nothing advances
  int32 is_stereo;           // interleaved left/right
  uint8 is_16bit;            // 16-bit signed, else 8-bit unsigned
  uint8 format_flag;         // written, never read
};

extern SoundState SoundData;
extern SoundOutput so;

// Last byte written to each DSP address $00-$FF, for sound dumps.
extern uint8 spc_dump_dsp[256];
// Key-ons deferred by a set KOFF bit, and those armed by a later register write.
extern uint8 KeyOn;
extern uint8 KeyOnPrev;
// SPC dump request (set by the front end) and the previous KON byte.
extern int32 spc_is_dumping;
extern int32 spc_is_dumping_temp;

// Noise clock in Hz by FLG bits 0-4.
extern const int32 NoiseFreq[32];

// Mixer buffers and the echo unit.
constexpr int32 kMixBufferSize = 16384;
constexpr int32 kEchoRingSize = 24000;
extern int32 MixBuffer[kMixBufferSize];
extern int32 EchoBuffer[kMixBufferSize];
extern int32 DummyEchoBuffer[kMixBufferSize];
extern int32 Echo[kEchoRingSize];
extern int32 Loop[16];
extern int32 FilterTaps[8];
extern int32 Z;

// Held around mixing and around the effects of each DSP register write; the host's sound
// player and the emulation thread's resets and state loads take it too (after the main lock).
extern std::recursive_mutex sound_locker;

// ---------------------------------------------------------------------------------------------
// DSP register port
// ---------------------------------------------------------------------------------------------

// The sound CPU's $F3 port; the DSP address is RAM[$F2].
void MrvSetAPUDSP(uint8 byte);
uint8 MrvGetAPUDSP();

// Register effects.
void MrvSetSoundVolume(int32 voice, int16 left, int16 right);
void MrvSetMasterVolume(int16 left, int16 right);
void MrvSetEchoVolume(int16 left, int16 right);
void MrvSetSoundHertz(int32 voice, int32 hz);
void MrvSetSoundFrequency(int32 voice, int32 hz);
void MrvSetSoundType(int32 voice, int32 kind);
void MrvSetFrequencyModulationEnable(uint8 byte);
void MrvSetEchoFeedback(int32 value);
void MrvSetEchoEnable(uint8 byte);
void MrvSetEchoWriteEnable(uint8 flag);
void MrvSetEchoDelay(int32 delay);
void MrvSetFilterCoefficient(int32 tap, int32 value);
void MrvSetSoundSample(int32 voice, uint16 source);
void MrvPlaySample(int32 voice);

// ---------------------------------------------------------------------------------------------
// Envelopes
// ---------------------------------------------------------------------------------------------

extern const int32 AttackRate[16];
extern const int32 DecayRate[8];
extern const int32 SustainRate[32];
extern const int32 DecreaseRateExp[32];
extern const int32 IncreaseRate[32];

void MrvFixEnvelope(int32 voice, uint8 gain, uint8 adsr1, uint8 adsr2);
bool8 MrvSetSoundMode(int32 voice, int32 mode);
void MrvSetSoundADSR(int32 voice, int32 attack_ms, int32 decay_ms, int32 sustain_ms,
                     int32 sustain_level, int32 release_ms);
void MrvSetEnvelopeRate(int32 voice, int32 time_ms, int32 dir, int32 goal);
void MrvSetEnvelopeHeight(int32 voice, int32 level);
int32 MrvGetEnvelopeHeight(int32 voice);
void MrvSetSoundKeyOff(int32 voice);

// ---------------------------------------------------------------------------------------------
// Mixer and output state
// ---------------------------------------------------------------------------------------------

// Fills buffer with count values at so.rate_hz (interleaved left/right in stereo; 16-bit
// signed or 8-bit unsigned by so.is_16bit). Any count is accepted: it is mixed in pieces.
// While so.muted is set, or FLG mutes (bit 6) or holds the DSP in reset (bit 7), it writes
// silence and nothing advances.
void MrvMixSamples(uint8 *buffer, int32 count);
// The same, writing from buffer + byte offset.
void MrvMixSamplesO(uint8 *buffer, int32 count, int32 offset);

// Called once per cartridge start; opens the host's sound device (mode & 7 = 0: none).
bool8 MrvInitSound(int32 mode, bool8 stereo, int32 buffer_size);
// Mixer reset: full (TRUE) at power-on, partial (FALSE) on the FLG soft-reset bit.
void MrvResetSound(bool8 full);
// Sets so.muted, returns its previous value.
uint8 MrvSetSoundMute(uint8 mute);
void MrvSetPlaybackRate(int32 rate_hz);
void MrvSetSoundControl(uint32 mask);
// Rebuilds derived mixer state after a saved state restored APU, RAM and SoundData; also
// brings every restored index back inside its table.
void MrvFixSoundAfterSnapshotLoad();
