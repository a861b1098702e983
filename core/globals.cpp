/*
 * Defines the shared settings record, message buffer and open-bus byte, and fills the settings
 * with their defaults.
 */
#include "core/globals.h"

#include <cstring>

EmulationSettings Settings;
char String[STRING_SIZE];
uint8 OpenBus;

void MrvDefaultSettings()
{
    // Clearing raw bytes works because the record holds plain numbers; a member with a constructor
    // would break it.
    memset(&Settings, 0, sizeof(Settings));

    Settings.sound_cpu_enabled = TRUE;
    Settings.cycles_per_line = 1368;
    Settings.hblank_start_cycle = 1024;
    Settings.cycles_percent = 100;

    Settings.spare_flag_1a = TRUE;
    Settings.frame_time_pal = 20000;
    Settings.frame_time_ntsc = 16667;
    // Starts at the NTSC period, 1000000 / 60 rounded to 16667; PAL's is 1000000 / 50 = 20000.
    Settings.frame_time = 16667;
    Settings.skip_frames = 200;

    Settings.allow_multiplayer5 = TRUE;
    Settings.allow_mouse = TRUE;
    Settings.allow_superscope = TRUE;
    Settings.speed_hacks = TRUE;

    Settings.sound_quality = 7;
    Settings.stereo = TRUE;
    Settings.sound_buffer_size = 2048;
    Settings.envx_reading = TRUE;
    Settings.interpolated_sound = TRUE;
    Settings.sound_cpu_at_reset = TRUE;

    Settings.sixteen_bit_pixels = TRUE;
    Settings.transparency = TRUE;
    Settings.hires = TRUE;
    Settings.force_transparency = TRUE;

    Settings.auto_save_delay = 30;
    Settings.apply_cheats = TRUE;
    Settings.spare_count_110 = 15;
}
