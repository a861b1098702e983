// S-RTC: thirteen time digits read one by one from $2800, commands and new digits written as
// nibbles to $2801. The clock follows host wall-clock time.
#include "chips/clock.h"
#include "chips/srtc.h"

#include <cstring>
#include <ctime>

#include "core/globals.h"
#include "core/memmap.h"

// A mode and a digit index drive both ports. A command puts the chip in load mode, twelve digits
// are then stored in order, and the last of them restarts the clock; in read mode the digits come
// out between two 0x0F markers. Host time is added at the start of a read sequence and around save
// states, not by a timer. The state is also packed into battery RAM behind the game's own data, so
// it travels with that memory.
SrtcState rtc;

namespace {

uint32 HostNow()
{
    return static_cast<uint32>(time(nullptr));
}

const uint8 month_keys[12] = {1, 4, 4, 0, 2, 5, 0, 3, 6, 1, 4, 6};

enum : uint8 { MODE_READ = 0, MODE_LOAD = 1, MODE_COMMAND = 2, MODE_DONE = 3 };

uint32 Year()
{
    // The century digit counts from 1000: digits 9, 9, 9 give 1999, and a century of 10 gives the
    // 2000s.
    return 1000u + 100u * rtc.digits[11] + 10u * rtc.digits[10] + rtc.digits[9];
}

// Month 0 (a cleared clock, or a game loading 0) counts as January like months above 12.
uint8 Weekday()
{
    // Years since 1900. For 1 January 2000, y is 100: 25 + 100 + key 1 + day 1 = 127, less 2 is
    // 125, and 125 % 7 = 6, a Saturday with Sunday as 0.
    const uint32 y = rtc.digits[9] + 10u * rtc.digits[10] + 100u * rtc.digits[11] - 900u;
    uint32 m = rtc.digits[8];
    if (m < 1 || m > 12)
        m = 1;
    const uint32 d = rtc.digits[6] + 10u * rtc.digits[7];
    uint32 w = (y >> 2) + y + month_keys[m - 1] + d;
    // y >> 2 already counts this year's leap day, so January and February of a leap year take one
    // more off.
    w -= ((y & 3) == 0 && m <= 2) ? 2 : 1;
    return static_cast<uint8>(w % 7);
}


// Battery-RAM offset of the image, or -1 when it would not fit in the buffer.
int32 ImageOffset()
{
    const uint32 code = Memory.sram_size_code;
    // The image sits right behind the game's battery RAM: code 3 gives 8192. The shift is capped
    // before the result is limited to 128 KB, so a damaged code cannot shift too far.
    uint64 offset = code ? (uint64(1024) << (code > 20 ? 20 : code)) : 0;
    if (offset > 0x20000)
        offset = 0x20000;
    if (!Memory.sram_data || offset + SRTC_IMAGE_SIZE > CMemory::SRAM_SIZE)
        return -1;
    return static_cast<int32>(offset);
}

}  // namespace

uint32 (*MrvSrtcNow)() = HostNow;

void MrvUpdateSrtcTime()
{
    // The digits stay untouched while a load is under way or before a full time was loaded.
    if (!rtc.clock_running || rtc.time_unset)
        return;
    const uint32 now = MrvSrtcNow();
    int64 e = int64(now) - int64(rtc.last_update);
    // Moved even when nothing is added, so a host clock set back does not stall the count until it
    // catches up.
    rtc.last_update = now;
    if (e <= 0)
        return;

    const MrvClockStep step = MrvClockSplit(e);
    int64 days = step.days;
    const int64 add_sec = step.seconds;
    const int64 add_min = step.minutes;
    const int64 add_hour = step.hours;

    // One carry per unit is enough for valid digits: 59 seconds plus 59 is 118, which leaves 58
    // and one minute.
    int64 sec = rtc.digits[0] + 10 * rtc.digits[1] + add_sec;
    int64 min = rtc.digits[2] + 10 * rtc.digits[3] + add_min;
    int64 hour = rtc.digits[4] + 10 * rtc.digits[5] + add_hour;
    if (sec >= 60) {
        min++;
        sec -= 60;
    }
    if (min >= 60) {
        hour++;
        min -= 60;
    }
    if (hour > 23) {
        days++;
        hour -= 24;
    }
    rtc.digits[0] = static_cast<uint8>(sec % 10);
    rtc.digits[1] = static_cast<uint8>(sec / 10);
    rtc.digits[2] = static_cast<uint8>(min % 10);
    rtc.digits[3] = static_cast<uint8>(min / 10);
    rtc.digits[4] = static_cast<uint8>(hour % 10);
    rtc.digits[5] = static_cast<uint8>(hour / 10);

    // The time digits are already stored, so an update within the same day can stop here and keep
    // date and weekday.
    if (days == 0)
        return;
    int64 day = rtc.digits[6] + 10 * rtc.digits[7] + days;
    uint32 month = rtc.digits[8];
    uint32 year = Year();
    while (day > MrvClockDaysIn(int32(month), int32(year))) {
        day -= MrvClockDaysIn(int32(month), int32(year));
        month++;
        if (month > 12) {
            month = 1;
            year++;
        }
    }
    rtc.digits[6] = static_cast<uint8>(day % 10);
    rtc.digits[7] = static_cast<uint8>(day / 10);
    rtc.digits[8] = static_cast<uint8>(month);
    rtc.digits[9] = static_cast<uint8>(year % 10);
    rtc.digits[10] = static_cast<uint8>((year / 10) % 10);
    // The inverse of Year(): 2000 gives 10, a value held in a single digit.
    rtc.digits[11] = static_cast<uint8>((year - 1000) / 100);
    rtc.digits[12] = Weekday();
}

uint8 MrvGetSRTC(uint16)
{
    if (rtc.io_mode != MODE_READ)
        return 0;
    // A sequence takes 15 reads: a 0x0F marker, thirteen digits, another 0x0F. Time is added only
    // at the opening marker, so reading on cannot catch a carry halfway through the digits.
    if (rtc.digit_index < 0) {
        MrvUpdateSrtcTime();
        rtc.digit_index = 0;
        return 0x0F;
    }
    if (rtc.digit_index >= 13) {
        rtc.digit_index = -1;
        return 0x0F;
    }
    return rtc.digits[rtc.digit_index++];
}

void MrvSetSRTC(uint8 byte, uint16)
{
    const uint8 n = byte & 0x0F;
    // 13, 14 and 15 are control values in every mode, so they cannot be loaded as digits; a month
    // of 12 still fits.
    if (n == 13) {
        rtc.io_mode = MODE_READ;
        rtc.digit_index = -1;
        return;
    }
    if (n == 14) {
        rtc.io_mode = MODE_COMMAND;
        return;
    }
    if (n == 15)
        return;

    if (rtc.io_mode == MODE_LOAD) {
        // Only the twelve loadable digits take a value; later ones are dropped.
        if (rtc.digit_index < 0 || rtc.digit_index > 11)
            return;
        rtc.digits[rtc.digit_index++] = n;
        // The twelfth digit completes the time. The weekday is worked out instead of loaded, and
        // last_update starts at this moment so that time spent loading is not added. Index 13
        // makes further values drop until a new command.
        if (rtc.digit_index == 12) {
            rtc.last_update = MrvSrtcNow();
            rtc.digits[12] = Weekday();
            rtc.digit_index = 13;
            rtc.clock_running = 1;
            rtc.time_unset = 0;
        }
    } else if (rtc.io_mode == MODE_COMMAND) {
        if (n == 0) {
            // Stopped until all twelve digits are in, so an update cannot change a half-loaded
            // time. A load broken off by 13 or 14 leaves the clock stopped.
            rtc.clock_running = 0;
            rtc.digit_index = 0;
            rtc.io_mode = MODE_LOAD;
        } else if (n == 4) {
            rtc.clock_running = 0;
            std::memset(rtc.digits, 0, sizeof(rtc.digits));
            rtc.digit_index = -1;
            rtc.io_mode = MODE_DONE;
        } else {
            rtc.io_mode = MODE_DONE;
        }
    }
}

void MrvResetSRTC()
{
    // Only the port handshake starts over; the time and its running state survive.
    rtc.digit_index = -1;
    rtc.io_mode = MODE_READ;
}

void MrvHardResetSRTC()
{
    std::memset(&rtc, 0, sizeof(rtc));
    rtc.digit_index = -1;
    rtc.io_mode = MODE_READ;
    rtc.clock_running = 0;
    // Blocks updates until a game loads a full time.
    rtc.time_unset = 1;
    rtc.last_update = MrvSrtcNow();
}

void MrvSrtcToImage(uint8 *image)
{
    image[0] = rtc.time_unset;
    image[1] = rtc.clock_running;
    std::memcpy(image + 2, rtc.digits, 13);
    // -1 is stored as 0xFF and comes back through the int8 cast in MrvSrtcFromImage.
    image[15] = static_cast<uint8>(rtc.digit_index);
    image[16] = rtc.io_mode;
    for (int b = 0; b < 4; b++)
        image[17 + b] = static_cast<uint8>(rtc.last_update >> (8 * b));
    std::memcpy(image + 21, rtc.spare, 4);
}

void MrvSrtcFromImage(const uint8 *image)
{
    rtc.time_unset = image[0];
    rtc.clock_running = image[1];
    std::memcpy(rtc.digits, image + 2, 13);
    rtc.digit_index = static_cast<int8>(image[15]);
    rtc.io_mode = image[16];
    rtc.last_update = MrvGetLE32(image + 17);
    std::memcpy(rtc.spare, image + 21, 4);
    // A file's index and mode are taken only within what the ports know.
    if (rtc.digit_index < -1 || rtc.digit_index > 13)
        rtc.digit_index = -1;
    if (rtc.io_mode > MODE_DONE) {
        rtc.io_mode = MODE_READ;
        rtc.digit_index = -1;
    }
}

void MrvSRTCPreSaveState()
{
    if (!Settings.has_srtc)
        return;
    // Updated first, so the digits and last_update in the image belong to the same moment.
    MrvUpdateSrtcTime();
    const int32 offset = ImageOffset();
    if (offset >= 0)
        MrvSrtcToImage(Memory.sram_data + offset);
}

void MrvSRTCPostLoadState()
{
    if (!Settings.has_srtc)
        return;
    const int32 offset = ImageOffset();
    if (offset < 0)
        return;
    MrvSrtcFromImage(Memory.sram_data + offset);
    // last_update came from the image, so this adds the host time passed since it was saved.
    MrvUpdateSrtcTime();
}
