// The emulator's switches and the few small globals that every part of the machine shares.
#pragma once

#include "core/port.h"

// Every switch and tuning value, one instance (`Settings`). Zero at program start; the front
// end stores the defaults once (MrvDefaultSettings), the option parser and the cartridge loader
// adjust it. Field order is fixed: keep new fields out of it.
//
// The front end, its key and timer threads store `paused`, `turbo`, `display_frame_rate` and
// `frame_time` while the emulation thread runs; such a store is one whole field and a reader may
// see the old value for one more frame. Threads outside the emulation thread should store those
// through std::atomic_ref so the compiler keeps the access whole.
struct EmulationSettings
{
    // Run switches and CPU timing.
    bool8 sound_cpu_enabled;      // 1: the sound CPU is emulated
    bool8 speed_hacks_active;     // per cartridge: idle-loop skipping on
    uint8 sound_skip_method;      // 0-3: how a wait on a missing sound CPU ends
    int32 cycles_per_line;        // master cycles per scan line (1368)
    int32 hblank_start_cycle;     // cycle of H-blank start within the line (1024)
    int32 cycles_percent;         // percentage of 1368 (option "-cycles")
    bool8 no_irq;                 // pending IRQs are never taken
    uint8 paused;                 // nonzero: no frames run; bit 1 = started without a cartridge

    // Joypad swap, TV standard and frame pacing.
    bool8 swap_joypads;
    bool8 spare_flag_1a;          // nothing reads it
    bool8 force_pal;
    bool8 force_ntsc;
    bool8 pal;                    // the loaded cartridge runs as PAL
    uint32 frame_time_pal;        // microseconds
    uint32 frame_time_ntsc;       // microseconds
    uint32 frame_time;            // current frame period, microseconds
    uint32 skip_frames;           // 200 = automatic, else one frame drawn in N

    // Cartridge forcing. The first seven govern one load only (InitROM clears them).
    bool8 force_lorom;
    bool8 force_hirom;
    bool8 force_header;
    bool8 force_no_header;
    bool8 force_interleaved;
    bool8 force_interleaved2;
    bool8 force_not_interleaved;
    bool8 force_superfx;
    bool8 force_no_superfx;
    bool8 force_dsp1;
    bool8 force_no_dsp1;
    bool8 force_sa1;
    bool8 force_no_sa1;
    bool8 force_c4;
    bool8 force_no_c4;
    bool8 force_sdd1;
    bool8 force_no_sdd1;

    // Controllers and cartridge switches.
    bool8 allow_multiplayer5;
    bool8 allow_mouse;
    bool8 allow_superscope;
    bool8 has_srtc;               // per cartridge: S-RTC clock chip
    int32 start_controller;       // controller mode the PPU reset starts from (0 = default)
    bool8 speed_hacks;            // user switch, copied into speed_hacks_active per cartridge
    bool8 multiplayer5_enabled;
    bool8 superscope_enabled;
    bool8 mouse_enabled;

    // Chips present (per cartridge).
    bool8 has_superfx;
    bool8 has_dsp1;
    bool8 has_sa1;
    bool8 has_c4;
    bool8 has_sdd1;
    bool8 has_spc7110;
    bool8 has_spc7110_rtc;
    bool8 has_obc1;

    // Sound.
    int32 sound_quality;          // playback-rate index 0-7; 0 opens no device
    bool8 stereo;
    bool8 reverse_stereo;
    bool8 sixteen_bit_sound;
    int32 sound_buffer_size;      // bytes
    bool8 envx_reading;
    bool8 no_echo;
    bool8 no_sample_caching;
    bool8 no_master_volume;
    uint8 sound_sync;             // 1 or 2: MrvGenerateSound at every line end
    bool8 interpolated_sound;
    bool8 thread_sound;           // nothing reads it
    bool8 sound_cpu_at_reset;
    uint8 alt_sample_decode;
    bool8 fix_frequency;

    // Picture.
    bool8 sixteen_bit_pixels;
    bool8 transparency;
    bool8 hires;
    bool8 mode7_interpolate;
    bool8 layering;               // nothing reads it
    bool8 no_windows;
    bool8 force_transparency;     // nothing reads it
    bool8 force_no_transparency;  // nothing reads it
    bool8 no_hdma;
    bool8 display_frame_rate;
    bool8 spare_flag_7e;          // nothing reads it
    bool8 spare_flag_80;          // nothing reads it

    // Run time.
    int32 auto_save_delay;        // seconds from a battery-RAM write to its automatic save
    bool8 apply_cheats;
    bool8 turbo;
    int32 spare_count_110;        // nothing reads it

    // Per-title flags.
    bool8 chuck_rock_title;       // nothing sets or reads it
    bool8 star_fox_scroll_fix;
    bool8 winter_gold_title;      // nothing sets or reads it
    bool8 mode7_repeat2_wrap;
    bool8 bsx_cart;
    bool8 nmitimen_keeps_irq;

    // Pointing devices, Seta chips, screen and messages.
    bool8 allow_justifier;
    bool8 justifier_plugged;
    bool8 second_justifier_plugged;
    uint8 seta_chip;              // 0 none, 1 ST-010, 2 ST-011, 3 ST-018
    bool8 take_screenshot;
    uint16 message_colour;        // 16-bit pixel colour of the on-screen text
    int32 kesh_shm_id;            // nothing reads it
};

extern EmulationSettings Settings;

// The front end's default set-up: clears the whole record, then stores the defaults.
void MrvDefaultSettings();

// Shared text buffer for formatted messages. MrvMessage keeps only the pointer, so messages are
// either literals or this buffer.
enum { STRING_SIZE = 513 };
extern char String[STRING_SIZE];

// The last byte taken from the data bus; unmapped areas and write-only registers read as it.
extern uint8 OpenBus;
