/*
 * Checks that MrvDefaultSettings leaves the global Settings record with the listed values and
 * zeros everywhere else. One table of offsets, sizes and values drives both tests: the first reads
 * each field back through ReadField, the second builds the expected record from the same rows and
 * compares it byte for byte. A new non-zero default therefore needs a row in the table, or the
 * second test fails.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "core/globals.h"

namespace {

struct DefaultCase
{
    const char *name;
    size_t offset;
    size_t size;
    int64_t value;
};

// Takes offset and width from the record itself, so rows stay right when fields move or change
// size; #f supplies the name printed on failure.
#define FIELD(f, v) {#f, offsetof(EmulationSettings, f), sizeof(EmulationSettings::f), v}

// Every field the default set-up gives a non-zero value.
const DefaultCase kDefaults[] = {
    FIELD(sound_cpu_enabled, 1),   FIELD(cycles_per_line, 1368), FIELD(hblank_start_cycle, 1024),
    FIELD(cycles_percent, 100),    FIELD(spare_flag_1a, 1),      FIELD(frame_time_pal, 20000),
    FIELD(frame_time_ntsc, 16667), FIELD(frame_time, 16667),     FIELD(skip_frames, 200),
    FIELD(allow_multiplayer5, 1),  FIELD(allow_mouse, 1),        FIELD(allow_superscope, 1),
    FIELD(speed_hacks, 1),         FIELD(sound_quality, 7),      FIELD(stereo, 1),
    FIELD(sound_buffer_size, 2048), FIELD(envx_reading, 1),      FIELD(interpolated_sound, 1),
    FIELD(sound_cpu_at_reset, 1),  FIELD(sixteen_bit_pixels, 1), FIELD(transparency, 1),
    FIELD(hires, 1),               FIELD(force_transparency, 1), FIELD(auto_save_delay, 30),
    FIELD(apply_cheats, 1),        FIELD(spare_count_110, 15),
};

#undef FIELD

// Returns the field zero-extended. A width other than 1, 2 or 4 gives -1, which equals no value in
// the table, so such a row fails instead of passing unread.
int64_t ReadField(const EmulationSettings &s, size_t offset, size_t size)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&s) + offset;
    switch (size)
    {
    case 1: return *p;
    case 2: { uint16 v; memcpy(&v, p, 2); return v; }
    case 4: { uint32 v; memcpy(&v, p, 4); return v; }
    }
    return -1;
}

TEST(Settings, DefaultSetUpGivesEveryListedDefault)
{
    MrvDefaultSettings();
    for (const DefaultCase &c : kDefaults)
        EXPECT_EQ(ReadField(Settings, c.offset, c.size), c.value) << c.name;
}

TEST(Settings, EveryOtherFieldIsZeroAfterDefaultSetUp)
{
    // Dirty every byte first: the set-up must clear the whole record, not only set defaults.
    memset(&Settings, 0xA5, sizeof(Settings));
    MrvDefaultSettings();

    EmulationSettings expected;
    memset(&expected, 0, sizeof(expected));
    for (const DefaultCase &c : kDefaults)
    {
        unsigned char *p = reinterpret_cast<unsigned char *>(&expected) + c.offset;
        uint32 v = static_cast<uint32>(c.value);
        // Copies the low c.size bytes of v, which relies on little-endian order: 1368 (0x0558) in
        // a two-byte field becomes 58 05. The size must not exceed the four bytes of v.
        memcpy(p, &v, c.size);
    }
    // Padding between fields is compared too, so it must also be zero after the set-up.
    EXPECT_EQ(memcmp(&Settings, &expected, sizeof(expected)), 0);

    // A few fields that a front end or the loader relies on starting at 0.
    EXPECT_EQ(Settings.paused, 0);
    EXPECT_EQ(Settings.sound_sync, 0);
    EXPECT_EQ(Settings.turbo, 0);
    EXPECT_EQ(Settings.has_superfx, 0);
    EXPECT_EQ(Settings.force_hirom, 0);
    EXPECT_EQ(Settings.start_controller, 0);
    EXPECT_EQ(Settings.message_colour, 0);
}

}  // namespace
