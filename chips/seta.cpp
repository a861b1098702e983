// Seta chips: the ST-010 runs its arithmetic commands on operands left in battery RAM; the
// ST-011 and ST-018 are access stubs. Every window access is traced on standard output.
#include <cmath>
#include <cstdio>

#include "chips/seta.h"
#include "core/globals.h"
#include "core/memmap.h"

// Window accesses go through these two pointers to handlers whose registers, operands and results
// all live in battery RAM. A program puts operands at the low offsets, a command number at 0x20
// and then a byte with bit 7 set at 0x21. That last write computes the result at once and leaves
// it from 0x10 on, to be read back through the same window.
void (*SetSETA)(uint32 address, uint8 byte) = MrvSetST010;
uint8 (*GetSETA)(uint32 address) = MrvGetST010;

uint8 ST011;

namespace {

// Only the low 16 bits of the address count, so 0x680021 and 0x21 reach the same byte; sram_data
// must span 64 KB.
uint8 &Shared(uint32 offset)
{
    return Memory.sram_data[offset & 0xFFFF];
}

int32 Operand(uint32 offset)
{
    return static_cast<int16>(Shared(offset) | (Shared(offset + 1) << 8));
}

void Put16(uint32 offset, uint32 value)
{
    Shared(offset) = static_cast<uint8>(value);
    Shared(offset + 1) = static_cast<uint8>(value >> 8);
}

// Low word first: 0x12345678 is stored as 78 56 34 12.
void Put32(uint32 offset, uint32 value)
{
    Put16(offset, value & 0xFFFF);
    Put16(offset + 2, value >> 16);
}

// The chip's products are 32-bit: computed wide and kept to their low 32 bits.
uint32 Low32(int64 value)
{
    return static_cast<uint32>(static_cast<uint64>(value));
}

// Truncation toward zero; NaN and values out of the 32-bit range give -2^31.
int32 Truncate(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32>(value);
}

void RunST010()
{
    const int32 x0 = Operand(0x00), x1 = Operand(0x02), x2 = Operand(0x04);
    switch (Shared(0x20)) {
    case 1: case 2: case 7:
        break;
    case 3:
        Put32(0x10, Low32(2 * int64(x0) * x2));
        Put32(0x14, Low32(2 * int64(x1) * x2));
        break;
    case 4: {
        // The root keeps 16 bits and is sign-extended: operands 3 and 4 store 5, while -32768
        // twice gives 46340, stored as 0xFFFFB504.
        const int32 root = Truncate(std::sqrt(double(int64(x0) * x0 + int64(x1) * x1)));
        Put32(0x10, static_cast<uint32>(int32(static_cast<int16>(root & 0xFFFF))));
        break;
    }
    case 6:
        Put32(0x10, Low32(2 * int64(x0) * x1));
        break;
    case 8: {
        // Rotates the pair by a radians and doubles it: with x2 = 0, 100 and 7 become 200 and 14.
        const double a = x2 * 0.0000958738;
        Put16(0x10, static_cast<uint32>(Truncate(2 * x0 * std::cos(a) - 2 * x1 * std::sin(a))));
        Put16(0x12, static_cast<uint32>(Truncate(2 * x0 * std::sin(a) + 2 * x1 * std::cos(a))));
        break;
    }
    default:
        std::printf("Unknown Op\n");
        break;
    }
    // Without this clear, bit 7 would stay set and the next window write would run a command
    // again.
    Shared(0x20) = 0;
    Shared(0x21) = 0;
}

}  // namespace

void MrvSetST010(uint32 address, uint8 byte)
{
    if (address == 0x600000)
        return;  // the chip's control byte
    std::printf("Write %06X:%02X\n", static_cast<unsigned>(address), byte);
    Shared(address) = byte;
    if (Shared(0x21) & 0x80)
        RunST010();
}

uint8 MrvGetST010(uint32 address)
{
    std::printf("Read %06X\n", static_cast<unsigned>(address));
    return Shared(address);
}

void MrvSetST011(uint32 address, uint8 byte)
{
    std::printf("Write %06X:%02X\n", static_cast<unsigned>(address), byte);
    // Even addresses store nothing, but every write sets the status byte.
    if (address & 1)
        Shared(address) = byte;
    ST011 = 0x40;
}

uint8 MrvGetST011(uint32 address)
{
    std::printf("Read %06X\n", static_cast<unsigned>(address));
    if ((address & 0xFFF) <= 0x21)
        return ST011;
    return Shared(address);
}

uint8 MrvGetSetaDSP(uint32 address)
{
    return GetSETA(address);
}

void MrvSetSetaDSP(uint32 address, uint8 byte)
{
    SetSETA(address, byte);
}

uint8 MrvGetST018(uint32)
{
    return 0x81;
}

void MrvSetST018(uint32 address, uint8 byte)
{
    std::printf("Write %06X:%02X\n", static_cast<unsigned>(address), byte);
}
