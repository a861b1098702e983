// DSP-1 byte protocol: a command byte, 16-bit parameters low byte first, results read back
// byte by byte; the data ROM read-out and the raster auto-repeat.
#include "chips/dsp1.h"

#include "chips/dsp1_math.h"

// Runs the command cycle of the DSP-1 and leaves the arithmetic to the DSPOp routines. DSP1SetByte
// gathers a command and its parameters in DSP1; the last parameter byte makes RunCommand load the
// operation's global inputs, call it and pack its outputs into the results buffer. DSP1GetByte
// then hands them out and makes the next write a command again. The two sides are coupled through
// awaiting_command, params_left, results_left and result_pos, so a change to one side has to
// respect the other. MrvResetDSP1 puts this state at the start of a cycle and builds the tables.
Dsp1State DSP1;

// Bus accesses reach the chip through these two pointers, by way of MrvSetDSP and MrvGetDSP, so
// both should be changed together when other handlers are installed.
void (*SetDSP)(uint8 byte, uint16 address) = DSP1SetByte;
uint8 (*GetDSP)(uint16 address) = DSP1GetByte;

namespace {

// Evaluated by the compiler, because the constinit table below requires a constant initialiser;
// everything called here must stay constexpr.
constexpr std::array<uint16, 1024> BuildDataRom()
{
    std::array<uint16, 1024> rom{};
    // Words 34 to 48 hold the powers of two from 1 to 0x4000.
    for (int w = 34; w <= 48; w++) rom[w] = static_cast<uint16>(1u << (w - 34));
    rom[49] = 0x7FFF;
    rom[98] = 0x8000;
    rom[99] = 0xFFE5;
    rom[100] = 0x0100;
    // The inverse's seed table, falling from 0x7FFF to 0x4040.
    for (int i = 0; i < kDsp1InverseSeeds; i++) rom[101 + i] = static_cast<uint16>(Dsp1InverseSeed(i));
    for (int w = 815; w < 1024; w++) rom[w] = 0xFFFF;
    return rom;
}

} // namespace

// The rows of the chip's data ROM that are known; the rest reads as 0.
constinit const std::array<uint16, 1024> DSP1ROM = BuildDataRom();

namespace {

constexpr uint32 kResultBytes = sizeof(DSP1.results);

bool IsDataAddress(uint16 address)
{
    // Data addresses are $6000-$6FFF and those with bit 14 clear: $8000 is data, while $7000 and
    // $C000 are not.
    return (address & 0xF000) == 0x6000 || (address & 0x4000) == 0;
}

bool IsRaster(uint8 command)
{
    return command == 0x0A || command == 0x1A;
}

// Parameter words per command; 0x40-0xFF take none.
uint32 ParamWords(uint8 command)
{
    // Counts are in words and must match the Param indices RunCommand uses for the same code. A
    // code below 0x40 that is not listed takes three.
    switch (command) {
    case 0x00: case 0x20: case 0x10: case 0x30: case 0x04: case 0x24:
    case 0x0E: case 0x1E: case 0x2E: case 0x3E:
        return 2;
    case 0x02: case 0x12: case 0x22: case 0x32:
        return 7;
    case 0x0A: case 0x1A: case 0x07: case 0x0F: case 0x27: case 0x2F: case 0x1F:
        return 1;
    case 0x01: case 0x05: case 0x31: case 0x35: case 0x11: case 0x15: case 0x21: case 0x25:
    case 0x18: case 0x38:
        return 4;
    case 0x14: case 0x34: case 0x1C: case 0x3C:
        return 6;
    default:
        return command < 0x40 ? 3 : 0;
    }
}

int16 Param(uint32 word)
{
    // The index is not checked: it must stay below the command's ParamWords, or bytes of an
    // earlier command are read. The cast makes 0xFFFF read as -1.
    return static_cast<int16>(DSP1.params[2 * word] | (DSP1.params[2 * word + 1] << 8));
}

void Put(uint32 word, int32 value)
{
    // Keeps the low 16 bits, so negative values go out in two's complement. Storing does not make
    // a word readable; SetResults does that.
    DSP1.results[2 * word] = static_cast<uint8>(value & 0xFF);
    DSP1.results[2 * word + 1] = static_cast<uint8>((value >> 8) & 0xFF);
}

void SetResults(uint32 words)
{
    // Counted in bytes, as DSP1GetByte hands out single bytes.
    DSP1.results_left = 2 * words;
}

// Shared by the first raster line in RunCommand and the repeated ones in DSP1GetByte, so both lay
// out the four words alike.
void PutRaster()
{
    Put(0, Op0AA);
    Put(1, Op0AB);
    Put(2, Op0AC);
    Put(3, Op0AD);
}

void RunCommand()
{
    // Codes on one case line are aliases of one operation. Each case copies all parameters into
    // globals before the call, and the order of Param and Put is the order on the bus.
    switch (DSP1.command) {
    case 0x00:
        Op00Multiplicand = Param(0);
        Op00Multiplier = Param(1);
        DSPOp00();
        Put(0, Op00Result);
        SetResults(1);
        break;
    case 0x20:
        Op20Multiplicand = Param(0);
        Op20Multiplier = Param(1);
        DSPOp20();
        Put(0, Op20Result);
        SetResults(1);
        break;
    case 0x10: case 0x30:
        Op10Coefficient = Param(0);
        Op10Exponent = Param(1);
        DSPOp10();
        Put(0, Op10CoefficientR);
        Put(1, Op10ExponentR);
        SetResults(2);
        break;
    // The sine goes out before the cosine.
    case 0x04: case 0x24:
        Op04Angle = Param(0);
        Op04Radius = Param(1);
        DSPOp04();
        Put(0, Op04Sin);
        Put(1, Op04Cos);
        SetResults(2);
        break;
    case 0x0C: case 0x2C:
        Op0CA = Param(0);
        Op0CX1 = Param(1);
        Op0CY1 = Param(2);
        DSPOp0C();
        Put(0, Op0CX2);
        Put(1, Op0CY2);
        SetResults(2);
        break;
    // The longest parameter list: seven words, so fourteen bytes arrive before it runs.
    case 0x02: case 0x12: case 0x22: case 0x32:
        Op02FX = Param(0);
        Op02FY = Param(1);
        Op02FZ = Param(2);
        Op02LFE = Param(3);
        Op02LES = Param(4);
        Op02AAS = Param(5);
        Op02AZS = Param(6);
        DSPOp02();
        Put(0, Op02VOF);
        Put(1, Op02VVA);
        Put(2, Op02CX);
        Put(3, Op02CY);
        SetResults(4);
        break;
    case 0x0A: case 0x1A:
        // Op0AVS is loaded from the bus only here; the repeats in DSP1GetByte call DSPOp0A without
        // setting it again.
        Op0AVS = Param(0);
        DSPOp0A();
        PutRaster();
        SetResults(4);
        break;
    case 0x06: case 0x16: case 0x26: case 0x36:
        Op06X = Param(0);
        Op06Y = Param(1);
        Op06Z = Param(2);
        DSPOp06();
        Put(0, Op06H);
        Put(1, Op06V);
        Put(2, Op06S);
        SetResults(3);
        break;
    case 0x0E: case 0x1E: case 0x2E: case 0x3E:
        Op0EH = Param(0);
        Op0EV = Param(1);
        DSPOp0E();
        Put(0, Op0EX);
        Put(1, Op0EY);
        SetResults(2);
        break;
    // Here and in the next two groups no Put or SetResults follows, so the results buffer and its
    // count stay as they were.
    case 0x01: case 0x05: case 0x31: case 0x35:
        Op01m = Param(0);
        Op01Zr = Param(1);
        Op01Yr = Param(2);
        Op01Xr = Param(3);
        DSPOp01();
        break;
    case 0x11: case 0x15:
        Op11m = Param(0);
        Op11Zr = Param(1);
        Op11Yr = Param(2);
        Op11Xr = Param(3);
        DSPOp11();
        break;
    case 0x21: case 0x25:
        Op21m = Param(0);
        Op21Zr = Param(1);
        Op21Yr = Param(2);
        Op21Xr = Param(3);
        DSPOp21();
        break;
    // The three groups from here take X, Y, Z and return F, L, U; the three after them go the
    // other way.
    case 0x0D: case 0x09: case 0x39: case 0x3D:
        Op0DX = Param(0);
        Op0DY = Param(1);
        Op0DZ = Param(2);
        DSPOp0D();
        Put(0, Op0DF);
        Put(1, Op0DL);
        Put(2, Op0DU);
        SetResults(3);
        break;
    case 0x1D: case 0x19:
        Op1DX = Param(0);
        Op1DY = Param(1);
        Op1DZ = Param(2);
        DSPOp1D();
        Put(0, Op1DF);
        Put(1, Op1DL);
        Put(2, Op1DU);
        SetResults(3);
        break;
    case 0x2D: case 0x29:
        Op2DX = Param(0);
        Op2DY = Param(1);
        Op2DZ = Param(2);
        DSPOp2D();
        Put(0, Op2DF);
        Put(1, Op2DL);
        Put(2, Op2DU);
        SetResults(3);
        break;
    case 0x03: case 0x33:
        Op03F = Param(0);
        Op03L = Param(1);
        Op03U = Param(2);
        DSPOp03();
        Put(0, Op03X);
        Put(1, Op03Y);
        Put(2, Op03Z);
        SetResults(3);
        break;
    case 0x13:
        Op13F = Param(0);
        Op13L = Param(1);
        Op13U = Param(2);
        DSPOp13();
        Put(0, Op13X);
        Put(1, Op13Y);
        Put(2, Op13Z);
        SetResults(3);
        break;
    case 0x23:
        Op23F = Param(0);
        Op23L = Param(1);
        Op23U = Param(2);
        DSPOp23();
        Put(0, Op23X);
        Put(1, Op23Y);
        Put(2, Op23Z);
        SetResults(3);
        break;
    case 0x0B: case 0x3B:
        Op0BX = Param(0);
        Op0BY = Param(1);
        Op0BZ = Param(2);
        DSPOp0B();
        Put(0, Op0BS);
        SetResults(1);
        break;
    case 0x1B:
        Op1BX = Param(0);
        Op1BY = Param(1);
        Op1BZ = Param(2);
        DSPOp1B();
        Put(0, Op1BS);
        SetResults(1);
        break;
    case 0x2B:
        Op2BX = Param(0);
        Op2BY = Param(1);
        Op2BZ = Param(2);
        DSPOp2B();
        Put(0, Op2BS);
        SetResults(1);
        break;
    case 0x08:
        Op08X = Param(0);
        Op08Y = Param(1);
        Op08Z = Param(2);
        DSPOp08();
        Put(0, Op08Ll);
        Put(1, Op08Lh);
        SetResults(2);
        break;
    case 0x18:
        Op18X = Param(0);
        Op18Y = Param(1);
        Op18Z = Param(2);
        Op18R = Param(3);
        DSPOp18();
        Put(0, Op18D);
        SetResults(1);
        break;
    case 0x38:
        Op38X = Param(0);
        Op38Y = Param(1);
        Op38Z = Param(2);
        Op38R = Param(3);
        DSPOp38();
        Put(0, Op38D);
        SetResults(1);
        break;
    case 0x28:
        Op28X = Param(0);
        Op28Y = Param(1);
        Op28Z = Param(2);
        DSPOp28();
        Put(0, Op28R);
        SetResults(1);
        break;
    // Parameters arrive as Zr, Xr, Yr and the results leave in that same order, not in X, Y, Z
    // order.
    case 0x14: case 0x34:
        Op14Zr = Param(0);
        Op14Xr = Param(1);
        Op14Yr = Param(2);
        Op14U = Param(3);
        Op14F = Param(4);
        Op14L = Param(5);
        DSPOp14();
        Put(0, Op14Zrr);
        Put(1, Op14Xrr);
        Put(2, Op14Yrr);
        SetResults(3);
        break;
    // The first three parameters come in the order Z, Y, X, but the next three and the results run
    // X, Y, Z.
    case 0x1C: case 0x3C:
        Op1CZ = Param(0);
        Op1CY = Param(1);
        Op1CX = Param(2);
        Op1CXBR = Param(3);
        Op1CYBR = Param(4);
        Op1CZBR = Param(5);
        DSPOp1C();
        Put(0, Op1CXAR);
        Put(1, Op1CYAR);
        Put(2, Op1CZAR);
        SetResults(3);
        break;
    case 0x07: case 0x0F:
        Op0FRamsize = Param(0);
        DSPOp0F();
        Put(0, Op0FPass);
        SetResults(1);
        break;
    case 0x27: case 0x2F:
        Op2FUnknown = Param(0);
        DSPOp2F();
        Put(0, Op2FSize);
        SetResults(1);
        break;
    // The single parameter word only starts the read-out; its value is not used. The 1024 words
    // make 2048 readable bytes.
    case 0x1F:
        // The bytes come from the data ROM by position, not from results.
        SetResults(1024);
        break;
    default:
        break;
    }
}

}  // namespace

void DSP1SetByte(uint8 byte, uint16 address)
{
    if (!IsDataAddress(address))
        return;

    // While raster results are pending, a write discards one result byte instead of giving a
    // command. Such writes do not trigger the refill that reads do, so after eight of them on a
    // fresh line the count is zero and the ninth is taken as a command.
    if (IsRaster(DSP1.command) && DSP1.results_left != 0) {
        DSP1.results_left--;
        DSP1.result_pos++;
        return;
    }

    // Marks the command byte, so that the countdown below does not count it as a parameter.
    bool was_command = false;
    if (DSP1.awaiting_command) {
        uint8 command = byte;
        // Aliases are folded here, so the later tests for 0x1F and for raster mode need not know
        // the other codes.
        if (command == 0x17 || command == 0x37 || command == 0x3F)
            command = 0x1F;
        else if (command == 0x2A || command == 0x3A)
            command = 0x1A;
        // What is left of a ROM read-out counts ROM positions, not bytes of results: a new
        // command drops it rather than reading that far into the results buffer.
        if (DSP1.command == 0x1F)
            DSP1.results_left = 0;
        DSP1.command = command;
        DSP1.param_pos = 0;
        DSP1.params_left = 2 * ParamWords(command);
        // A command without parameters leaves awaiting_command set: the next byte is a command
        // again and RunCommand is not called.
        if (DSP1.params_left != 0) {
            DSP1.awaiting_command = FALSE;
            DSP1.no_param_yet = TRUE;
        } else {
            DSP1.no_param_yet = FALSE;
        }
        was_command = true;
    } else {
        // Bytes beyond the buffer are dropped but still counted below, so the cycle always
        // completes.
        if (DSP1.param_pos < sizeof(DSP1.params))
            DSP1.params[DSP1.param_pos++] = byte;
        DSP1.no_param_yet = FALSE;
    }

    if (DSP1.awaiting_command || was_command)
        return;
    // Command 0x00 takes two words, so params_left starts at 4 and the fourth parameter byte runs
    // it.
    if (DSP1.params_left != 0 && --DSP1.params_left == 0) {
        DSP1.awaiting_command = TRUE;
        // Reset before the run, so that reading starts at the first byte of the new results.
        DSP1.result_pos = 0;
        RunCommand();
    }
}

uint8 DSP1GetByte(uint16 address)
{
    // Other addresses read as a status with bit 7 set, meaning ready: a command has finished by
    // the time its last parameter write returns.
    if (!IsDataAddress(address))
        return 0x80;
    if (DSP1.results_left == 0)
        return 0xFF;

    uint8 value;
    const uint32 pos = DSP1.result_pos;
    if (DSP1.command == 0x1F) {
        // Two positions per word, low byte first: position 5 is the high byte of word 2. The mask
        // keeps the index inside the 1024-word table.
        const uint16 word = DSP1ROM[(pos >> 1) & 1023];
        value = static_cast<uint8>((pos & 1) ? word >> 8 : word & 0xFF);
    } else if (pos < kResultBytes) {
        value = DSP1.results[pos];
    } else {
        // Only write-skips in raster mode move the position; past the buffer nothing is left.
        DSP1.results_left = 0;
        return 0xFF;
    }
    DSP1.result_pos++;
    DSP1.results_left--;
    // Reading the eighth byte computes the next raster line at once, so a program can read line
    // after line without sending a parameter. The new position and count must be set after the
    // decrement above.
    if (DSP1.results_left == 0 && IsRaster(DSP1.command)) {
        DSPOp0A();
        PutRaster();
        DSP1.results_left = 8;
        DSP1.result_pos = 0;
    }
    // One read is enough to make the next write a command, even with results left over; only
    // raster mode swallows writes first.
    DSP1.awaiting_command = TRUE;
    return value;
}

uint8 MrvGetDSP(uint16 address)
{
    return static_cast<uint8>(GetDSP(address));
}

void MrvSetDSP(uint8 byte, uint16 address)
{
    SetDSP(byte, address);
}

void MrvResetDSP1()
{
    // Run on each reset, before any command can reach the arithmetic.
    DSP1BuildTables();
    DSP1.awaiting_command = TRUE;
    DSP1.params_left = 0;
    DSP1.param_pos = 0;
    // The old command and buffers are not cleared. With a count of zero, reads give 0xFF and a
    // raster command from before the reset no longer swallows writes.
    DSP1.results_left = 0;
    DSP1.result_pos = 0;
    DSP1.no_param_yet = TRUE;
}
