// DSP-2: bit-plane conversion, transparent merge, mirror, scale and multiply on the shared
// protocol record. Counts here are totals, not countdowns.
#include "chips/dsp2.h"

#include <cstdio>

#include "chips/dsp1.h"

// Runs the DSP-2 commands on the record shared with the DSP-1. DSP2SetByte takes a command byte,
// gathers its parameters and calls RunCommand once the expected total is in; the reply is built in
// DSP1.results and handed out by DSP2GetByte. Commands 0x05, 0x06 and 0x0D normally run twice,
// first to store their lengths and then to process the data, with a HasLen flag telling the runs
// apart. The colour set by 0x03 persists for later 0x05 commands.
uint8 DSP2Op05Transparent;
uint8 DSP2Op05HasLen;
uint8 DSP2Op06HasLen;
uint8 DSP2Op0DHasLen;
int32 DSP2Op05Len;
int32 DSP2Op06Len;
int32 DSP2Op0DInLen;
int32 DSP2Op0DOutLen;
uint16 DSP2Op09Word1;
uint16 DSP2Op09Word2;

namespace {

bool IsDataAddress(uint16 address)
{
    return (address & 0xF000) == 0x6000 || (address >= 0x8000 && address <= 0xBFFF);
}

// Ends a length phase: the data follow without a new command byte unless the last length
// byte was 0. Returns true when the data phase has to run at once because no data byte is
// expected (an input count of 0 would otherwise leave the chip collecting forever).
bool EndLengthPhase(uint8 &has_len, uint32 data_bytes, uint8 last_length_byte)
{
    // The data overwrite the length bytes from index 0, so callers save the lengths first.
    DSP1.param_pos = 0;
    DSP1.params_left = data_bytes;
    has_len = TRUE;
    if (last_length_byte != 0) {
        DSP1.awaiting_command = FALSE;
        return data_bytes == 0;
    }
    return false;
}

// Turns eight rows of eight 4-bit pixels, high nibble first, into a planar tile: planes 0 and 1
// interleaved in bytes 0 to 15, planes 2 and 3 in bytes 16 to 31. A row starting with pixel 5 and
// otherwise 0 sets 0x80 in planes 0 and 2.
void Op01()
{
    for (int r = 0; r < 8; r++) {
        uint8 planes[4] = {0, 0, 0, 0};
        for (int p = 0; p < 8; p++) {
            const uint8 byte = DSP1.params[4 * r + p / 2];
            const uint8 pixel = (p & 1) ? byte & 0x0F : byte >> 4;
            for (int b = 0; b < 4; b++)
                if (pixel & (1 << b))
                    planes[b] |= static_cast<uint8>(0x80 >> p);
        }
        DSP1.results[2 * r] = planes[0];
        DSP1.results[2 * r + 1] = planes[1];
        DSP1.results[16 + 2 * r] = planes[2];
        DSP1.results[17 + 2 * r] = planes[3];
    }
    DSP1.results_left = 32;
}

// The first n bytes are the lower layer, the next n the upper one, merged nibble by nibble. With
// key 0, 0x30 over 0x12 gives 0x32. A length is one byte, so 2 * 255 = 510 bytes fit in params.
void Op05Data()
{
    const int32 n = DSP2Op05Len;
    const uint8 key = DSP2Op05Transparent & 0x0F;
    for (int32 i = 0; i < n; i++) {
        const uint8 under = DSP1.params[i];
        const uint8 over = DSP1.params[n + i];
        const uint8 hi = (over >> 4) == key ? (under & 0xF0) : (over & 0xF0);
        const uint8 lo = (over & 0x0F) == key ? (under & 0x0F) : (over & 0x0F);
        DSP1.results[i] = hi | lo;
    }
    DSP1.results_left = static_cast<uint32>(n);
}

// Both the byte order and the nibbles are reversed: 0x12 0x34 becomes 0x43 0x21.
void Op06Data()
{
    const int32 n = DSP2Op06Len;
    for (int32 i = 0; i < n; i++) {
        const uint8 byte = DSP1.params[i];
        DSP1.results[n - 1 - i] = static_cast<uint8>((byte << 4) | (byte >> 4));
    }
    DSP1.results_left = static_cast<uint32>(n);
}

void Op0DData()
{
    const int32 in = DSP2Op0DInLen;
    const int32 out = DSP2Op0DOutLen;
    auto pixel = [&](int32 i) -> uint8 {
        // Picks the source pixel at or below the scaled position: in = 4 and out = 8 map pixels 0
        // to 3 to 0, 0, 1, 1. With out = 0 the loop below never gets here, so nothing divides by
        // zero.
        const int32 j = i * in / out;
        const uint8 byte = DSP1.params[j >> 1];
        return (j & 1) ? byte & 0x0F : byte >> 4;
    };
    for (int32 k = 0; k < out; k++)
        DSP1.results[k] = static_cast<uint8>((pixel(2 * k) << 4) | pixel(2 * k + 1));
    DSP1.results_left = static_cast<uint32>(out);
}

void RunCommand()
{
    // Set before the switch because EndLengthPhase may clear it again to keep collecting data for
    // the same command.
    DSP1.awaiting_command = TRUE;
    DSP1.result_pos = 0;
    switch (DSP1.command) {
    case 0x01:
        Op01();
        break;
    case 0x03:
        DSP2Op05Transparent = DSP1.params[0];
        break;
    case 0x05:
        if (DSP2Op05HasLen) {
            DSP2Op05HasLen = FALSE;
            Op05Data();
        } else {
            DSP2Op05Len = DSP1.params[0];
            // The result can be ignored here and for 0x06: a nonzero length always means data
            // bytes to wait for.
            EndLengthPhase(DSP2Op05HasLen, 2u * DSP2Op05Len, DSP1.params[0]);
        }
        break;
    case 0x06:
        if (DSP2Op06HasLen) {
            DSP2Op06HasLen = FALSE;
            Op06Data();
        } else {
            DSP2Op06Len = DSP1.params[0];
            EndLengthPhase(DSP2Op06HasLen, static_cast<uint32>(DSP2Op06Len), DSP1.params[0]);
        }
        break;
    case 0x09:
        DSP2Op09Word1 = static_cast<uint16>(DSP1.params[0] | (DSP1.params[1] << 8));
        DSP2Op09Word2 = static_cast<uint16>(DSP1.params[2] | (DSP1.params[3] << 8));
        {
            // Widened first, as two uint16 factors would multiply as signed int and could
            // overflow. 0x0102 * 3 = 0x0306 is returned as 06 03 00 00.
            const uint32 product = uint32(DSP2Op09Word1) * uint32(DSP2Op09Word2);
            for (int b = 0; b < 4; b++)
                DSP1.results[b] = static_cast<uint8>(product >> (8 * b));
        }
        DSP1.results_left = 4;
        break;
    case 0x0D:
        if (DSP2Op0DHasLen) {
            DSP2Op0DHasLen = FALSE;
            Op0DData();
        } else {
            DSP2Op0DInLen = DSP1.params[0];
            DSP2Op0DOutLen = DSP1.params[1];
            // Two pixels share a byte, so an odd count rounds up: 5 pixels take 3 bytes.
            const uint32 data = static_cast<uint32>(DSP2Op0DInLen + 1) >> 1;
            if (EndLengthPhase(DSP2Op0DHasLen, data, DSP1.params[1])) {
                // EndLengthPhase has just cleared this, but the command finishes here, so the next
                // write must be a command byte.
                DSP1.awaiting_command = TRUE;
                DSP2Op0DHasLen = FALSE;
                Op0DData();
            }
        }
        break;
    default:
        break;
    }
}

}  // namespace

void DSP2SetByte(uint8 byte, uint16 address)
{
    if (!IsDataAddress(address))
        return;

    if (DSP1.awaiting_command) {
        DSP1.command = byte;
        DSP1.param_pos = 0;
        DSP1.awaiting_command = FALSE;
        switch (byte) {
        case 0x01:
            DSP1.params_left = 32;
            break;
        case 0x03: case 0x05: case 0x06:
            DSP1.params_left = 1;
            break;
        case 0x09:
            DSP1.params_left = 4;
            break;
        case 0x0D:
            DSP1.params_left = 2;
            break;
        case 0x0F:
            DSP1.params_left = 0;
            break;
        default:
            std::printf("Op%02X\n", byte);
            DSP1.params_left = 0;
            break;
        }
    } else if (DSP1.param_pos < sizeof(DSP1.params)) {
        // Bytes past the end of params are dropped.
        DSP1.params[DSP1.param_pos++] = byte;
    }

    // Tested after the command byte too, so commands without parameters complete at once.
    if (DSP1.param_pos >= DSP1.params_left)
        RunCommand();
}

uint8 DSP2GetByte(uint16 address)
{
    if (!IsDataAddress(address))
        return 0x80;
    if (DSP1.results_left == 0 || DSP1.result_pos >= sizeof(DSP1.results))
        return 0xFF;
    const uint8 value = DSP1.results[DSP1.result_pos++];
    // Once the last byte is taken the count drops to 0, so further reads give 0xFF until a command
    // leaves a new reply.
    if (DSP1.result_pos >= DSP1.results_left)
        DSP1.results_left = 0;
    return value;
}
