// SPC7110: the register file $4800-$4842, the data-ROM banks $D0-$FF, the two data ports, the
// multiply/divide unit and the stream port fed from the graphics pack (chips/spc7110_pack.cpp).
#include "chips/spc7110.h"

#include <cstring>

#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"

// Holds the whole register file, and most of the work is a side effect of register accesses: the
// last operand byte starts a multiply or divide, and reading a port returns a byte and moves its
// pointer or offset. The two data ports and the banked window address the same data ROM, placed by
// data_rom_start and data_rom_length, which survive a reset. The stream port reads stream_buf
// instead, from a position set up by writes to $480B and $4806.
Spc7110State s7r;

namespace {

// Every data-ROM byte comes through here. Start and length also arrive from saved states, so
// nothing below trusts them to stay inside the image.
uint8 DataByte(uint64 offset)
{
    // The sum is taken in 64 bits so that a large start plus offset cannot wrap round to a valid
    // index.
    const uint64 at = uint64(s7r.data_rom_start) + offset;
    if (!Memory.rom_image || at >= CMemory::MAX_ROM_SIZE)
        return 0;
    return Memory.rom_image[at];
}

// Reduction modulo the data-ROM length; negative sums wrap from the end. A data ROM of
// length 0 (an image of 1 MB or less) reduces everything to 0.
uint32 Reduce(int64 value)
{
    const int64 length = s7r.data_rom_length;
    if (length == 0)
        return 0;
    // C++ remainders take the sign of the dividend, hence the correction: with length 0x200000, -1
    // becomes 0x1FFFFF and 0x200005 becomes 5.
    int64 r = value % length;
    if (r < 0)
        r += length;
    return static_cast<uint32>(r);
}

uint32 Pointer()
{
    return uint32(s7r.reg_4813) << 16 | uint32(s7r.reg_4812) << 8 | s7r.reg_4811;
}

void SetPointer(uint32 p)
{
    s7r.reg_4811 = static_cast<uint8>(p);
    s7r.reg_4812 = static_cast<uint8>(p >> 8);
    s7r.reg_4813 = static_cast<uint8>(p >> 16);
}

uint16 Offset()
{
    return static_cast<uint16>(s7r.reg_4815 << 8 | s7r.reg_4814);
}

void SetOffset(uint32 o)
{
    s7r.reg_4814 = static_cast<uint8>(o);
    s7r.reg_4815 = static_cast<uint8>(o >> 8);
}

// O, signed when mode bit 3 is set.
int32 OffsetValue()
{
    return (s7r.reg_4818 & 0x08) ? int32(int16(Offset())) : int32(Offset());
}

// S, signed when mode bit 2 is set.
int32 StepValue()
{
    const uint16 s = static_cast<uint16>(s7r.reg_4817 << 8 | s7r.reg_4816);
    return (s7r.reg_4818 & 0x04) ? int32(int16(s)) : int32(s);
}

// Returns 0 until all three pointer bytes have been written since reset. With mode bit 1 set, the
// byte comes from pointer + offset and the offset then goes up by one. Otherwise it comes from the
// pointer alone, and afterwards bit 0 picks the step (S or 1) and bit 4 picks what moves (offset
// or pointer). With mode 0x01, S = 4 and pointer 0x100, the read takes 0x100 and leaves 0x104.
uint8 ReadPort1()
{
    if ((s7r.ptr_regs_written & 0x07) != 0x07)
        return 0;
    const uint8 m = s7r.reg_4818;
    const uint32 p = Pointer();
    int64 a = Reduce(p);
    if (m & 0x02) {
        a += OffsetValue();
        SetOffset(Offset() + 1u);
    }
    // The offset can carry the address past either end of the data ROM: it wraps.
    const uint8 byte = DataByte(Reduce(a));

    int64 np = p;
    if (!(m & 0x02)) {
        if (m & 0x01) {
            if (m & 0x10)
                SetOffset(uint32(Offset() + StepValue()));
            else
                np += StepValue();
        } else {
            if (m & 0x10)
                SetOffset(Offset() + 1u);
            else
                np += 1;
        }
    }
    // Stored even when the pointer did not move, so a pointer written past the data ROM is brought
    // inside it by the first read.
    SetPointer(Reduce(np));
    return byte;
}

// Needs both offset bytes written as well as the three pointer bytes, or it returns 0. The address
// is always pointer + offset, whatever mode bit 1 says. With bits 5 and 6 set and bit 4 clear, the
// pointer moves on to the address just read, so repeated reads advance by the offset.
uint8 ReadPort2()
{
    if (s7r.ptr_regs_written != 0x1F)
        return 0;
    const uint8 m = s7r.reg_4818;
    const int64 sum = int64(Pointer()) + OffsetValue();
    const uint8 byte = DataByte(Reduce(sum));
    if ((m & 0x60) == 0x60) {
        if (m & 0x10)
            SetOffset(uint32(Offset()) * 2u);
        else
            SetPointer(Reduce(sum));
    }
    return byte;
}

// A write of $4814 (half 0) or $4815 (half 1).
void AdjustOffset(uint8 half_bit)
{
    const uint8 m = s7r.reg_4818;
    if (!(m & 0x02))
        return;
    // Only one of bits 5 and 6 may be set here; with both set, it is the second port's read that
    // does the updating.
    const uint8 kind = m & 0x60;
    if (kind != 0x20 && kind != 0x40)
        return;
    // The pointer moves once both halves have been written, in either order. The flags are cleared
    // by an accepted $4818 write or a reset, not here, so a further write of either half moves the
    // pointer again.
    s7r.offset_halves_written |= half_bit;
    if (s7r.offset_halves_written != 0x03 || (m & 0x10))
        return;
    int64 p = Pointer();
    // This kind adds the low byte alone: 0xFE moves the pointer by -2 when mode bit 3 is set and
    // by 254 when it is clear.
    if (kind == 0x20)
        p += (m & 0x08) ? int32(int8(s7r.reg_4814)) : int32(s7r.reg_4814);
    else
        p += OffsetValue();
    SetPointer(Reduce(p));
}

// Bit 0 of $482E selects signed operands: 0xFFFF times 2 gives 0xFFFFFFFE signed and 0x0001FFFE
// unsigned. The work is done at once, so $482F goes straight to 0x80.
void Multiply()
{
    uint32 product;
    const uint16 a = static_cast<uint16>(s7r.reg_4821 << 8 | s7r.reg_4820);
    const uint16 b = static_cast<uint16>(s7r.reg_4825 << 8 | s7r.reg_4824);
    if (s7r.reg_482E & 0x01)
        product = static_cast<uint32>(int32(int16(a)) * int32(int16(b)));
    else
        product = uint32(a) * uint32(b);
    s7r.reg_4828 = static_cast<uint8>(product);
    s7r.reg_4829 = static_cast<uint8>(product >> 8);
    s7r.reg_482A = static_cast<uint8>(product >> 16);
    s7r.reg_482B = static_cast<uint8>(product >> 24);
    s7r.reg_482F = 0x80;
}

// Divides the 32-bit $4820-$4823 by the 16-bit $4826-$4827. Signed division truncates toward zero
// and the remainder follows the dividend: -7 / 2 gives -3 and -1. A zero divisor gives quotient 0
// and the dividend's low 16 bits as remainder.
void Divide()
{
    const uint32 dividend = uint32(s7r.reg_4823) << 24 | uint32(s7r.reg_4822) << 16 |
                            uint32(s7r.reg_4821) << 8 | s7r.reg_4820;
    const uint16 divisor = static_cast<uint16>(s7r.reg_4827 << 8 | s7r.reg_4826);
    uint32 quotient;
    uint16 remainder;
    if (divisor == 0) {
        quotient = 0;
        remainder = static_cast<uint16>(dividend);
    } else if (s7r.reg_482E & 0x01) {
        // In 64 bits: 0x80000000 / -1 would trap in 32.
        const int64 n = int32(dividend), d = int16(divisor);
        quotient = static_cast<uint32>(n / d);
        remainder = static_cast<uint16>(n % d);
    } else {
        quotient = dividend / divisor;
        remainder = static_cast<uint16>(dividend % divisor);
    }
    s7r.reg_4828 = static_cast<uint8>(quotient);
    s7r.reg_4829 = static_cast<uint8>(quotient >> 8);
    s7r.reg_482A = static_cast<uint8>(quotient >> 16);
    s7r.reg_482B = static_cast<uint8>(quotient >> 24);
    s7r.reg_482C = static_cast<uint8>(remainder);
    s7r.reg_482D = static_cast<uint8>(remainder >> 8);
    s7r.reg_482F = 0x80;
}

void ResetRegisters()
{
    // The data ROM's place comes from the cartridge, not from a register, so it is saved around
    // the clear.
    const uint32 start = s7r.data_rom_start, length = s7r.data_rom_length;
    std::memset(&s7r, 0, sizeof(s7r));
    s7r.data_rom_start = start;
    s7r.data_rom_length = length;
    // With $4831 left at 0, the windows at $D0, $E0 and $F0 start on the first three megabytes of
    // the data ROM.
    s7r.reg_4832 = 1;
    s7r.reg_4833 = 2;
    s7r.entry_stride = 1;
}

} // namespace

// ---- stride from the pack table ----

// The table's mode byte for the selected entry; a table address past the image reads 0.
uint8 MrvSpc7110TableMode()
{
    const uint32 table = uint32(s7r.reg_4803) << 16 | uint32(s7r.reg_4802) << 8 | s7r.reg_4801;
    // Entries are four bytes long with the mode first: entry 3 of a table at 0x1000 is read at
    // 0x100C.
    return DataByte(uint64(table) + uint64(s7r.reg_4804) * 4);
}

uint8 MrvSpc7110StrideOf(uint8 mode)
{
    switch (mode) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 1;
    }
}

// ---- data ROM ----

uint8 *Get7110BasePtr(uint32 address)
{
    uint8 reg;
    // The bank register picks the megabyte and address bits 16-19 the 64 KB inside it. With $4832
    // = 1 and the data ROM at 0x100000, 0xE51234 gives image offset 0x250000, and the caller adds
    // 0x1234. The image must be loaded, as there is no null check here.
    switch (address & 0xF00000) {
    case 0xD00000: reg = s7r.reg_4831; break;
    case 0xE00000: reg = s7r.reg_4832; break;
    case 0xF00000: reg = s7r.reg_4833; break;
    default: reg = 0; break;
    }
    // A bank register past the data ROM wraps inside it; the 64 KB from the base must stay in
    // the image block (its tail guard covers a last bank that is not a whole 64 KB).
    uint64 chunk = uint64(reg) * 0x100000 + (address & 0xF0000);
    if (s7r.data_rom_length)
        chunk %= s7r.data_rom_length;
    uint64 at = uint64(s7r.data_rom_start) + chunk;
    if (at >= CMemory::MAX_ROM_SIZE)
        at = CMemory::MAX_ROM_SIZE - 0x10000;
    return Memory.rom_image + at;
}

uint8 MrvGetSPC7110Byte(uint32 address)
{
    if (!Memory.rom_image)
        return 0;
    return Get7110BasePtr(address)[address & 0xFFFF];
}

// ---- registers ----

uint8 MrvGetSPC7110(uint16 address)
{
    switch (address) {
    case 0x4800: {
        // The 16-bit counter drops on each read and wraps from 0 to 0xFFFF; it does not stop the
        // stream.
        const uint16 left = static_cast<uint16>((s7r.reg_480A << 8 | s7r.reg_4809) - 1);
        s7r.reg_4809 = static_cast<uint8>(left);
        s7r.reg_480A = static_cast<uint8>(left >> 8);
        const uint32 o48 = uint32(s7r.reg_4806) * 256 + s7r.reg_4805;
        // The offset counts in strides and the position in bytes: offset 0x10, stride 4 and
        // position 3 read byte 0x43. A stride of 0 ignores the offset.
        s7r.reg_4800 = s7r.stream_buf[(o48 * s7r.entry_stride + s7r.stream_pos) & 0xFFFF];
        s7r.stream_pos = (s7r.stream_pos + 1) & 0xFFFF;
        return s7r.reg_4800;
    }
    case 0x4801: return s7r.reg_4801;
    case 0x4802: return s7r.reg_4802;
    case 0x4803: return s7r.reg_4803;
    case 0x4804: return s7r.reg_4804;
    case 0x4805: return s7r.reg_4805;
    case 0x4806: return s7r.reg_4806;
    case 0x4807: return s7r.reg_4807;
    case 0x4808: return s7r.reg_4808;
    case 0x4809: return s7r.reg_4809;
    case 0x480A: return s7r.reg_480A;
    case 0x480B: return s7r.reg_480B;
    case 0x480C: {
        // Bit 7 flips after each read. As a $4806 write clears it, the first poll afterwards sees
        // it clear and the second sees it set.
        const uint8 v = s7r.reg_480C;
        s7r.reg_480C ^= 0x80;
        return v;
    }
    case 0x4810: return ReadPort1();
    case 0x4811: return s7r.reg_4811;
    case 0x4812: return s7r.reg_4812;
    case 0x4813: return s7r.reg_4813;
    case 0x4814: return s7r.reg_4814;
    case 0x4815: return s7r.reg_4815;
    case 0x4816: return s7r.reg_4816;
    case 0x4817: return s7r.reg_4817;
    case 0x4818: return s7r.reg_4818;
    case 0x481A: return ReadPort2();
    case 0x4820: return s7r.reg_4820;
    case 0x4821: return s7r.reg_4821;
    case 0x4822: return s7r.reg_4822;
    case 0x4823: return s7r.reg_4823;
    case 0x4824: return s7r.reg_4824;
    case 0x4825: return s7r.reg_4825;
    case 0x4826: return s7r.reg_4826;
    case 0x4827: return s7r.reg_4827;
    case 0x4828: return s7r.reg_4828;
    case 0x4829: return s7r.reg_4829;
    case 0x482A: return s7r.reg_482A;
    case 0x482B: return s7r.reg_482B;
    case 0x482C: return s7r.reg_482C;
    case 0x482D: return s7r.reg_482D;
    case 0x482E: return s7r.reg_482E;
    case 0x482F: {
        // Reading acknowledges the result: 0x80 is seen once, then 0 until the next multiply or
        // divide.
        const uint8 v = s7r.reg_482F;
        s7r.reg_482F = 0;
        return v;
    }
    case 0x4830: return s7r.reg_4830;
    case 0x4831: return s7r.reg_4831;
    case 0x4832: return s7r.reg_4832;
    case 0x4833: return s7r.reg_4833;
    case 0x4834: return s7r.reg_4834;
    case 0x4840:
    case 0x4841:
    case 0x4842:
        return MrvGetSPC7110Clock(address);
    default: return 0;
    }
}

void MrvSetSPC7110(uint8 byte, uint16 address)
{
    switch (address) {
    case 0x4801: s7r.reg_4801 = byte; break;
    case 0x4802: s7r.reg_4802 = byte; break;
    case 0x4803: s7r.reg_4803 = byte; break;
    case 0x4804: s7r.reg_4804 = byte; break;
    case 0x4805: s7r.reg_4805 = byte; break;
    case 0x4806:
        // This high byte starts the transfer, so $4805 must be written before it. Copy7110 is
        // tested because it can be null when no pack is loaded.
        s7r.reg_4806 = byte;
        if (Copy7110)
            Copy7110();
        s7r.stream_pos = 0;
        s7r.reg_480C &= 0x7F;
        break;
    case 0x4807: s7r.reg_4807 = byte; break;
    case 0x4808: s7r.reg_4808 = byte; break;
    case 0x4809: s7r.reg_4809 = byte; break;
    case 0x480A: s7r.reg_480A = byte; break;
    case 0x480B:
        s7r.reg_480B = byte;
        // The stride is worked out now from $4801-$4804, so these must be set first; changing them
        // later leaves it as it is.
        s7r.entry_stride = byte ? MrvSpc7110StrideOf(MrvSpc7110TableMode()) : 0;
        break;
    case 0x4811: s7r.reg_4811 = byte; s7r.ptr_regs_written |= 0x01; break;
    case 0x4812: s7r.reg_4812 = byte; s7r.ptr_regs_written |= 0x02; break;
    case 0x4813: s7r.reg_4813 = byte; s7r.ptr_regs_written |= 0x04; break;
    case 0x4814:
        // The byte is stored first because AdjustOffset reads the offset back from the registers.
        s7r.reg_4814 = byte;
        AdjustOffset(0x01);
        s7r.ptr_regs_written |= 0x08;
        break;
    case 0x4815:
        s7r.reg_4815 = byte;
        AdjustOffset(0x02);
        s7r.ptr_regs_written |= 0x10;
        break;
    case 0x4816: s7r.reg_4816 = byte; break;
    case 0x4817: s7r.reg_4817 = byte; break;
    case 0x4818:
        // A mode write is dropped until both offset bytes have been written since reset.
        if ((s7r.ptr_regs_written & 0x18) == 0x18) {
            s7r.offset_halves_written = 0;
            s7r.reg_4818 = byte;
        }
        break;
    case 0x4820: s7r.reg_4820 = byte; break;
    case 0x4821: s7r.reg_4821 = byte; break;
    case 0x4822: s7r.reg_4822 = byte; break;
    case 0x4823: s7r.reg_4823 = byte; break;
    case 0x4824: s7r.reg_4824 = byte; break;
    case 0x4825: s7r.reg_4825 = byte; Multiply(); break;
    case 0x4826: s7r.reg_4826 = byte; break;
    case 0x4827: s7r.reg_4827 = byte; Divide(); break;
    case 0x482E:
        // Choosing the signedness wipes operands and results, so it has to come before the
        // operands are written.
        s7r.reg_4820 = s7r.reg_4821 = s7r.reg_4822 = s7r.reg_4823 = 0;
        s7r.reg_4824 = s7r.reg_4825 = s7r.reg_4826 = s7r.reg_4827 = 0;
        s7r.reg_4828 = s7r.reg_4829 = s7r.reg_482A = s7r.reg_482B = 0;
        s7r.reg_482C = s7r.reg_482D = 0;
        s7r.reg_482E = byte;
        break;
    case 0x4830:
        Memory.SPC7110Sram(byte);
        s7r.reg_4830 = byte;
        break;
    case 0x4831: s7r.reg_4831 = byte; break;
    case 0x4832: s7r.reg_4832 = byte; break;
    case 0x4833: s7r.reg_4833 = byte; break;
    case 0x4834: s7r.reg_4834 = byte; break;
    case 0x4840:
    case 0x4841:
        MrvSetSPC7110Clock(byte, address);
        break;
    default: break;
    }
}

// ---- start and reset ----

void MrvSpc7110Init()
{
    // Both fields must be set before ResetRegisters, which carries them over. An image of 0x300000
    // bytes leaves a data ROM of 0x200000.
    s7r.data_rom_start = 0x100000;
    s7r.data_rom_length = Memory.calculated_size > 0x100000 ? Memory.calculated_size - 0x100000 : 0;
    ResetRegisters();
    LoadUp7110(osd_GetPackDir());
    if (Settings.has_spc7110_rtc)
        Settings.turbo = FALSE;
}

// Clears the decompressed stream along with the registers, but does not run the pack loader again.
void MrvSpc7110Reset()
{
    ResetRegisters();
}
