// C4 window, command dispatch and the arithmetic and trigonometric commands.
#include <cmath>
#include <cstring>

#include "chips/c4.h"
#include "core/globals.h"
#include "core/memmap.h"

namespace {

// Register cells, as C4 RAM offsets.
enum : uint32
{
    // Offsets count from $6000, so 0x1F4F is the cell at $7F4F. Most operands lie three bytes
    // apart, room for 24-bit values; commands that use 16 bits read two of the three.
    R_SPRITE_FN = 0x1F4D,
    R_COMMAND = 0x1F4F,
    R80 = 0x1F80,
    R81 = 0x1F81,
    R83 = 0x1F83,
    R86 = 0x1F86,
    R87 = 0x1F87,
    R89 = 0x1F89,
    R8B = 0x1F8B,
    R8C = 0x1F8C,
    R8F = 0x1F8F
};

int16 SWord(uint32 offset)
{
    return static_cast<int16>(C4Word(offset));
}

// Callers mask the result to 24 bits, as the fourth byte belongs to the next cell.
uint32 Dword(uint32 offset)
{
    return C4Word(offset) | (static_cast<uint32>(C4Word(offset + 2)) << 16);
}

void Propulsion()
{
    // 0x10000 over a divisor of 0, 1, 2 or -1 does not fit the 16-bit quotient: it saturates.
    const int32 divisor = SWord(R83);
    int32 q;
    if (divisor == 0)
        q = 0x7FFF;
    else {
        q = 0x10000 / divisor;
        if (q > 0x7FFF) q = 0x7FFF;
        if (q < -0x8000) q = -0x8000;
    }
    C4values[0] = static_cast<int16>(q);
    // The quotient acts as a reciprocal: divisor 0x200 gives 0x80, and with 0x300 in R81 the
    // product 0x18000 stores 0x180.
    const int32 p = static_cast<int32>(static_cast<int16>(q)) * SWord(R81);
    C4SetWordAt(R80, static_cast<uint16>(p >> 8));
}

void EquateVelocity()
{
    const double x = SWord(R80), y = SWord(R83), v = SWord(R86);
    const double d = std::sqrt(x * x + y * y);
    // Rescales the vector to length v, slightly shortened: (3, 4) with v = 100 stores 58 and 79. A
    // zero vector yields NaN, which converts to INT32_MIN and stores 0.
    C4SetWordAt(R89, static_cast<uint16>(C4DoubleToInt32(v / d * x * 0.98)));
    C4SetWordAt(R8C, static_cast<uint16>(C4DoubleToInt32(v / d * y * 0.99)));
}

void Direction()
{
    const uint32 a = C4Word(R80) & 0x1FF;
    const int32 r = SWord(R83);
    // Table entries stop at -32767 and 32767, so even r = -32768 keeps the doubled product inside
    // int32. Angle 0 with r = 100 gives 99, not 100, because the entry is 32767.
    const int16 x = static_cast<int16>((CosTable[a] * r * 2) >> 16);
    const int16 s = static_cast<int16>((SinTable[a] * r * 2) >> 16);
    const int16 y = static_cast<int16>(s - (s >> 6));
    // X has to be stored first: its fourth byte falls on R89, where the low byte of Y then
    // replaces it.
    C4SetDwordAt(R86, static_cast<uint32>(static_cast<int32>(x)));
    C4SetDwordAt(R89, static_cast<uint32>(static_cast<int32>(y)));
}

int32 RoundedShift8(int64 product)
{
    // Adds the highest bit shifted out, so halves round up: 0x180 gives 2, 0x17F gives 1.
    return static_cast<int32>((product >> 8) + ((product >> 7) & 1));
}

void PolarCoordinates()
{
    const uint32 a = C4Word(R80) & 0x1FF;
    // Widened to 64 bits and shifted by 8 only, so the results keep eight fraction bits: angle 0
    // with radius 100 gives 25599, just under 100 * 256.
    const int64 r = 2 * static_cast<int64>(SWord(R83));
    const int32 x = RoundedShift8(CosTable[a] * r);
    const int32 y = RoundedShift8(SinTable[a] * r);
    C4SetDwordAt(R86, static_cast<uint32>(x));
    // Y is stored as three bytes, leaving R8C untouched.
    C4SetWordAt(R89, static_cast<uint16>(y));
    C4SetByteAt(R8B, static_cast<uint8>(y >> 16));
}

void Distance()
{
    C41FXVal = SWord(R80);
    C41FYVal = SWord(R83);
    const double x = C41FXVal, y = C41FYVal;
    // The longest vector, 46340, is negative in C41FDist, but the stored word holds the right
    // unsigned value.
    C41FDist = static_cast<int16>(C4DoubleToInt32(std::sqrt(x * x + y * y)));
    C4SetWordAt(R80, static_cast<uint16>(C41FDist));
}

void Angle()
{
    C41FXVal = SWord(R80);
    C41FYVal = SWord(R83);
    // A vertical vector has no quotient, so its angle is set directly; the zero vector also gives
    // 0x180.
    if (C41FXVal == 0) {
        C41FAngleRes = C41FYVal > 0 ? 0x080 : 0x180;
    } else {
        const double t = std::atan(static_cast<double>(C41FYVal) / C41FXVal);
        int32 r = C4DoubleToInt32(t / 6.28318535 * 512);
        // The arctangent covers only half a turn, so negative X adds 256 units: (-5, 0) gives 256.
        // The mask then wraps negative angles into 0 to 511.
        if (C41FXVal < 0) r += 256;
        C41FAngleRes = static_cast<int16>(r & 0x1FF);
    }
    C4SetWordAt(R86, static_cast<uint16>(C41FAngleRes));
}

void LineArray()
{
    // The first pass fills the table at 0x800 and the second the one at 0x900, 225 lines each. The
    // order matters, because the second pass corrects entries of the first.
    for (int p = 0; p < 2; p++) {
        const uint8 angle = C4Byte(p == 0 ? R8C : R8F);
        // Sign-extends the angle byte to nine bits: 0xF0 becomes entry 0x1F0, 16 units below zero.
        const uint32 i = angle + ((angle & 0x80) ? 0x100u : 0u);
        // A zero cosine has no finite slope. The return ends the whole command, so in the second
        // pass the first table is already written.
        if (CosTable[i] == 0)
            return;
        const int32 slope = (static_cast<int32>(SinTable[i]) * 65536) / CosTable[i];
        // Lines with negative n lie before the edge starts and get bounds 1 and 0, an empty range
        // since the first exceeds the second.
        int32 n = static_cast<int32>(SWord(R83)) - SWord(R89) - 1;
        for (uint32 line = 0; line < 225; line++, n++) {
            uint8 out;
            if (n < 0) {
                out = static_cast<uint8>(1 - p);
            } else {
                const int16 v = static_cast<int16>(
                    ((static_cast<int64>(slope) * n) >> 16) - SWord(R80) + SWord(R86) + 1 + p);
                if (v < 0) {
                    out = 0;
                    // When the second bound falls off the left side, the first is reset to 1 to
                    // make the same empty pair.
                    if (p == 1) C4SetByteAt(0x800 + line, 1);
                } else if (v >= 255) {
                    out = 255;
                } else {
                    out = static_cast<uint8>(v);
                }
            }
            C4SetByteAt((p == 0 ? 0x800u : 0x900u) + line, out);
        }
    }
}

void Multiply()
{
    // Both operands are read before the store, whose fourth byte overwrites the low byte of R83.
    // Only the low 32 bits of the product are kept.
    const uint64 a = Dword(R80) & 0xFFFFFF;
    const uint64 b = Dword(R83) & 0xFFFFFF;
    C4SetDwordAt(R80, static_cast<uint32>(a * b));
}

void Sum()
{
    uint32 sum = 0;
    for (uint32 i = 0; i < 0x800; i++) sum += C4Byte(i);
    // The total can reach 522240, so the stored word is the sum modulo 65536.
    C4SetWordAt(R80, static_cast<uint16>(sum));
}

void Square()
{
    uint32 v24 = Dword(R80) & 0xFFFFFF;
    // Operands are signed 24-bit numbers: 0xFFFFFF counts as -1 and squares to 1. The result fills
    // six bytes from R83.
    const int64 v = (v24 & 0x800000) ? static_cast<int64>(v24) - 0x1000000 : v24;
    const uint64 sq = static_cast<uint64>(v * v);
    C4SetDwordAt(R83, static_cast<uint32>(sq));
    C4SetWordAt(R87, static_cast<uint16>(sq >> 32));
}

const uint8 kImmediateRegisters[48] = {
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF,
    0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F,
    0x00, 0x80, 0x00, 0xFF, 0x7F, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0xFF,
    0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0xFF, 0xFE, 0x00};

void SpriteFunction()
{
    switch (C4Byte(R_SPRITE_FN)) {
    case 0x00: C4ConvOAM(); break;
    case 0x03: C4DoScaleRotate(false); break;
    case 0x05: C4ProjectVertices(); break;
    case 0x07: C4DoScaleRotate(true); break;
    case 0x08: C4DrawWireFrame(false); break;
    case 0x0B: C4Disintegrate(); break;
    case 0x0C: C4BitPlaneWave(); break;
    default: break;
    }
}

void RunCommand(uint8 c)
{
    // Must precede the switch: in this mode a command byte below 0x40 that is a multiple of 4 only
    // stores its quarter, so 0x10 answers 4 instead of running Direction.
    if (C4Byte(R_SPRITE_FN) == 0x0E && (c & 0xC3) == 0) {
        C4SetByteAt(R80, static_cast<uint8>(c >> 2));
        return;
    }
    switch (c) {
    case 0x00: SpriteFunction(); break;
    case 0x01: C4DrawWireFrame(true); break;
    case 0x05: Propulsion(); break;
    case 0x0D: EquateVelocity(); break;
    case 0x10: Direction(); break;
    case 0x13: PolarCoordinates(); break;
    case 0x15: Distance(); break;
    case 0x1F: Angle(); break;
    case 0x22: LineArray(); break;
    case 0x25: Multiply(); break;
    case 0x2D: C4TransformPoint(); break;
    case 0x40: Sum(); break;
    case 0x54: Square(); break;
    case 0x5C:
        for (uint32 i = 0; i < sizeof kImmediateRegisters; i++)
            C4SetByteAt(i, kImmediateRegisters[i]);
        break;
    case 0x89:
        C4SetByteAt(R80, 0x36);
        C4SetByteAt(R80 + 1, 0x43);
        C4SetByteAt(R80 + 2, 0x05);
        break;
    default: break;
    }
}

// The window offset of a bus address; the bus sends $6000-$7FFF only.
bool WindowOffset(uint16 address, uint32 &offset)
{
    if (address < 0x6000)
        return false;
    offset = static_cast<uint32>(address) - 0x6000;
    // Bus addresses from $E000 up would pass the end of the 32 KB area and are refused.
    return offset < C4_RAM_SIZE;
}

}  // namespace

uint8 MrvGetC4(uint16 address)
{
    // Refreshed on each access, since the C4Byte helpers work through this pointer.
    C4Ram = Memory.c4_area;
    uint32 offset;
    if (!C4Ram || !WindowOffset(address, offset))
        return OpenBus;
    return C4Ram[offset];
}

void MrvSetC4(uint8 byte, uint16 address)
{
    C4Ram = Memory.c4_area;
    uint32 offset;
    if (!C4Ram || !WindowOffset(address, offset))
        return;
    // The byte is stored before the command runs, so parameters must already be in place, and
    // results are ready when the write returns.
    C4Ram[offset] = byte;
    if (offset == R_COMMAND) {
        C4InitTables();
        RunCommand(byte);
    }
}

void MrvInitC4()
{
    C4InitTables();
    C4Ram = Memory.c4_area;
    // Clears the scratch area as well as the window; without a C4 area only the tables are built.
    if (C4Ram)
        std::memset(C4Ram, 0, C4_RAM_SIZE);
}
