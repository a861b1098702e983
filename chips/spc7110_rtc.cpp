// The SPC7110's real-time clock: sixteen 4-bit registers behind $4840-$4842 that follow host
// wall-clock time, kept in a 24-byte ".rtc" file beside the battery RAM.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "chips/clock.h"
#include "chips/spc7110.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/host.h"

// Digits are brought up to date on demand: an update adds the host seconds passed since
// last_update and carries them through time and date. The ports run a small handshake in which
// $4840 ends a session, the first accepted write to $4841 picks a mode, the next a register, and
// later accesses step through the registers. Control bits in registers 13 and 15 can hold the
// count, so port writes that change them first settle the digits and last_update. The file
// functions store the same state, so time spent switched off is added at a later update.
SPC7110RTC rtc_f9;

namespace {

uint32 HostNow()
{
    return static_cast<uint32>(time(nullptr));
}

enum : uint8 { MODE_WRITE = 3, MODE_READ = 12 };
enum { REG_CONTROL_D = 13, REG_CONTROL_F = 15 };
constexpr uint32 kFileSize = 24;

uint8 *N()
{
    return rtc_f9.nibbles;
}


// The selected register, or -1 before one was chosen. The index also comes from files and
// states, so it is kept inside the sixteen registers here.
int Index()
{
    // The mask keeps N()[Index()] inside the array whatever was loaded; negative values all read
    // as -1.
    return rtc_f9.reg_index < 0 ? -1 : (rtc_f9.reg_index & 0xF);
}

void StepIndex()
{
    // From -1 this gives 0, and from 15 it wraps to 0.
    rtc_f9.reg_index = static_cast<int16>((Index() + 1) & 0xF);
}

void ZeroSeconds()
{
    N()[0] = 0;
    N()[1] = 0;
}

} // namespace

// A pointer, so another time source can be put in place of the host's.
uint32 (*MrvSpc7110Now)() = HostNow;

void MrvUpdateRTC()
{
    // While inactive or held, last_update stays put too, so a later update still sees the whole
    // gap unless a port write moves it.
    if (!rtc_f9.active || (N()[REG_CONTROL_D] & 0x01) || (N()[REG_CONTROL_F] & 0x03))
        return;
    const uint32 now = MrvSpc7110Now();
    int64 e = int64(now) - int64(rtc_f9.last_update);
    // Moved before the check below: when the host clock was set back nothing is added, and
    // counting goes on from the new time.
    rtc_f9.last_update = now;
    if (e <= 0)
        return;

    const MrvClockStep step = MrvClockSplit(e);
    int64 days = step.days;
    const int64 add_seconds = step.seconds;
    const int64 add_minutes = step.minutes;
    const int64 add_hours = step.hours;

    // Each sum carries at most once while the digits hold a valid time and the split parts stay
    // below 60, 60 and 24. 58 seconds plus 5 make 63, which becomes 3 and one more minute.
    int64 sec = N()[0] + 10 * N()[1] + add_seconds;
    int64 min = N()[2] + 10 * N()[3] + add_minutes + (sec >= 60 ? 1 : 0);
    int64 hour = N()[4] + 10 * N()[5] + add_hours + (min >= 60 ? 1 : 0);
    if (sec >= 60)
        sec -= 60;
    if (min >= 60)
        min -= 60;
    if (hour > 23) {
        days++;
        hour -= 24;
    }

    N()[12] = static_cast<uint8>(static_cast<uint8>(N()[12] + days) % 7);

    // The days are added whole and then taken off month by month. One day after 31 December 1999
    // gives day 32, then day 1 of month 13, which becomes January 2000.
    int64 day = N()[6] + 10 * N()[7] + days;
    int month = N()[8] + 10 * N()[9];
    int year = 1900 + N()[10] + 10 * N()[11];
    // Each pass takes at least 28 days off, so damaged digits end the loop too.
    while (day > MrvClockDaysIn(int32(month), int32(year))) {
        day -= MrvClockDaysIn(int32(month), int32(year));
        month++;
        if (month > 12) {
            year++;
            month = 1;
        }
    }

    N()[0] = uint8(sec % 10);
    N()[1] = uint8(sec / 10);
    N()[2] = uint8(min % 10);
    N()[3] = uint8(min / 10);
    N()[4] = uint8(hour % 10);
    N()[5] = uint8(hour / 10);
    N()[6] = uint8(day % 10);
    N()[7] = uint8(day / 10);
    N()[8] = uint8(month % 10);
    N()[9] = uint8(month / 10);
    // There are only two year digits, so the century is dropped: 2000 is stored as 00.
    year %= 100;
    N()[10] = uint8(year % 10);
    N()[11] = uint8(year / 10);
}

uint8 MrvGetSPC7110Clock(uint16 address)
{
    if (!Settings.has_spc7110_rtc)
        return 0x48;
    switch (address) {
    case 0x4840:
        return s7r.reg_4840;
    case 0x4841: {
        if (!rtc_f9.active)
            return 0;
        // Updated before the digit is picked. Reads that follow update again, so a carry can fall
        // between two digits.
        MrvUpdateRTC();
        // Read before any register was selected: nothing is there; the index moves to 0.
        const int i = Index();
        const uint8 v = i < 0 ? 0 : N()[i];
        StepIndex();
        return v;
    }
    case 0x4842: {
        const uint8 v = s7r.reg_4842;
        // Bit 7 flips at each read: after a data write set it to 0x80, polls return 0x80, 0x00,
        // 0x80 and so on.
        s7r.reg_4842 ^= 0x80;
        return v;
    }
    default:
        return 0;
    }
}

void MrvSetSPC7110Clock(uint8 byte, uint16 address)
{
    if (address == 0x4840) {
        if (byte == 0)
            MrvUpdateRTC();
        // Bit 0 ends the session: the next write to $4841 is taken as a mode again, not as a
        // register or data.
        if (byte & 0x01) {
            s7r.reg_4842 = 0x80;
            rtc_f9.active = 0;
            rtc_f9.reg_index = -1;
        }
        s7r.reg_4840 = byte;
        return;
    }
    if (address != 0x4841)
        return;

    if (!rtc_f9.active) {
        // Only the two known modes open a session; other values are ignored and the port stays
        // closed.
        if (byte == MODE_WRITE || byte == MODE_READ) {
            rtc_f9.active = 1;
            rtc_f9.mode = byte;
            rtc_f9.reg_index = -1;
        }
        return;
    }
    // The first write after the mode selects the register and stores nothing.
    if (Index() < 0) {
        rtc_f9.reg_index = byte & 0xF;
        return;
    }
    if (rtc_f9.mode == MODE_READ) {
        rtc_f9.reg_index = byte & 0xF;
        s7r.reg_4842 = 0x80;
        rtc_f9.last_update = MrvSpc7110Now();
        return;
    }
    if (rtc_f9.mode != MODE_WRITE)
        return;

    const int r = Index();
    if (r == REG_CONTROL_D) {
        if (byte & 0x08) {
            if (N()[1] > 2) {
                // Thirty seconds or more: round up to the next minute.
                MrvUpdateRTC();
                ZeroSeconds();
                // Setting last_update a minute back makes the update add exactly 60 seconds and
                // carry as usual: 12:59:45 is zeroed to 12:59:00 and becomes 13:00:00.
                rtc_f9.last_update = MrvSpc7110Now() - 60;
                MrvUpdateRTC();
            } else {
                MrvUpdateRTC();
                ZeroSeconds();
            }
            rtc_f9.last_update = MrvSpc7110Now();
            // The rounding bit acts once and is not kept in the register.
            byte &= static_cast<uint8>(~0x08);
        }
        if ((N()[REG_CONTROL_D] & 0x01) && !(byte & 0x01)) {
            // The new value goes in before the update, which would return at once while the old
            // bit 0 is still set. Releasing the hold adds one second; last_update is set again
            // below in case register 15 blocks the update.
            N()[REG_CONTROL_D] = byte;
            rtc_f9.last_update = MrvSpc7110Now() - 1;
            MrvUpdateRTC();
            rtc_f9.last_update = MrvSpc7110Now();
        }
    } else if (r == REG_CONTROL_F) {
        if ((byte & 0x01) && !(N()[REG_CONTROL_F] & 0x01)) {
            // The update must run before the new value is stored, since the bit being set stops
            // updates.
            MrvUpdateRTC();
            ZeroSeconds();
            rtc_f9.last_update = MrvSpc7110Now();
        }
        if ((byte & 0x02) && !(N()[REG_CONTROL_F] & 0x02)) {
            // Digits are settled up to the moment the clock stops, for the same reason.
            MrvUpdateRTC();
            rtc_f9.last_update = MrvSpc7110Now();
        }
    }
    N()[r] = byte;
    s7r.reg_4842 = 0x80;
    StepIndex();
}

// ---- ".rtc" file ----

bool8 MrvSaveSPC7110RTC(SPC7110RTC *clock)
{
    uint8 image[kFileSize];
    std::memcpy(image, clock->nibbles, 16);
    // An index of -1 travels as FF FF and comes back as -1 through the int16 cast on loading.
    const uint16 index = static_cast<uint16>(clock->reg_index);
    image[16] = uint8(index);
    image[17] = uint8(index >> 8);
    image[18] = clock->mode;
    image[19] = clock->active;
    for (int i = 0; i < 4; i++)
        image[20 + i] = uint8(clock->last_update >> (8 * i));

    // A failed write keeps the old clock.
    return MrvWriteFileSafely(MrvGetFilename(".rtc"), image, kFileSize) ? TRUE : FALSE;
}

bool8 MrvLoadSPC7110RTC(SPC7110RTC *clock)
{
    FILE *f = MrvOpenFileForReading(MrvGetFilename(".rtc"));
    if (!f)
        return FALSE;
    // One byte more than a whole file, so a longer file shows up as a wrong size instead of
    // passing as valid.
    uint8 image[kFileSize + 1];
    const size_t got = std::fread(image, 1, sizeof(image), f);
    std::fclose(f);
    // Only a whole file with an index of -1 to 15 is taken; anything else leaves the clock.
    const int16 index = got == kFileSize ? static_cast<int16>(image[16] | image[17] << 8) : 0;
    if (got != kFileSize || index < -1 || index > 15) {
        MrvMessage(0, 0, "Clock file \".rtc\" damaged: ignored");
        return FALSE;
    }
    std::memcpy(clock->nibbles, image, 16);
    clock->reg_index = index;
    clock->mode = image[18];
    clock->active = image[19];
    clock->last_update = uint32(image[20]) | uint32(image[21]) << 8 | uint32(image[22]) << 16 |
                         uint32(image[23]) << 24;
    return TRUE;
}
