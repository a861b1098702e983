// OBC1: registers $7FF0-$7FF7 edit one object of the 128-entry sprite table at a time.
#include "chips/obc1.h"

#include <cstring>

#include "core/memmap.h"

// A register write lands in the selected object's 16-byte scratch block, and registers 0 to 4 also
// change that object's table entry. Selecting an object through register 6 rebuilds its entry from
// the scratch block. The toggles and the table address carry over between calls.
// Memory.register_image must be allocated before ResetOBC1 or SetOBC1 runs.
uint8 *obc1ram;

namespace {

constexpr uint32 kTableBase = 0x1800;   // 4 bytes per object
constexpr uint32 kAttrBase = 0x1A00;    // 2 bits per object
constexpr uint32 kObjectSelect = 0x1FF6;

uint8 *Ram()
{
    return Memory.register_image + 0x6000;
}

uint8 *Toggles()
{
    return Memory.register_image;
}

// B comes from the register image, which a saved state restores as it was: one that does not
// name a table entry is taken again from the selected object.
uint32 TableAddress()
{
    const uint8 *state = Memory.register_image;
    uint32 b = state[8] | (state[9] << 8);
    if (b < kTableBase || b > kTableBase + 4 * 127 || (b & 3) != 0)
        b = kTableBase + 4 * (Ram()[kObjectSelect] & 0x7F);
    return b;
}

void SetTableAddress(uint32 b)
{
    Memory.register_image[8] = static_cast<uint8>(b & 0xFF);
    Memory.register_image[9] = static_cast<uint8>(b >> 8);
}

void SetAttribute(uint8 *r, uint32 object, uint8 value)
{
    // Four objects share one byte, so the other three fields must survive. Object 5 uses byte
    // $1A01 at shift 2.
    const uint32 shift = 2 * (object & 3);
    uint8 &field = r[kAttrBase + object / 4];
    field = static_cast<uint8>((field & ~(3u << shift)) | ((value & 3u) << shift));
}

}  // namespace

uint8 GetOBC1(uint16 address)
{
    return Ram()[address & 0x1FFF];
}

void SetOBC1(uint8 byte, uint16 address)
{
    uint8 *r = Ram();
    if (address < 0x7FF0 || address > 0x7FF7) {
        r[address & 0x1FFF] = byte;
        return;
    }
    const uint32 k = address - 0x7FF0;
    r[0x1FF0 + k] = k == 6 ? (byte & 0x7F) : byte;

    uint8 *t = Toggles();
    // A toggle is an offset of 0 or 8 into the scratch block. A restored state could hold another
    // value, which could index outside the block.
    if (t[k] != 0 && t[k] != 8)
        t[k] = 0;
    const uint32 object = r[kObjectSelect] & 0x7F;
    const uint32 scratch = 16 * object;
    const uint32 b = TableAddress();
    switch (k) {
    case 0: case 1: case 2:
        r[b + k] = byte;
        break;
    case 3:
        // The first write sets byte 0 of the entry and the second sets byte 3.
        r[t[3] == 0 ? b : b + 3] = byte;
        break;
    case 4:
        SetAttribute(r, object, byte);
        break;
    case 6: {
        const uint32 v = byte & 0x7F;
        r[kObjectSelect] = static_cast<uint8>(v);
        const uint32 nb = kTableBase + 4 * v;
        SetTableAddress(nb);
        std::memset(t, 0, 8);
        const uint32 s = 16 * v;
        // Offsets 3 and 4 hold first writes of registers 3 and 4; offsets 9 to 11 hold second
        // writes of registers 1 to 3.
        r[nb] = r[s + 3];
        r[nb + 1] = r[s + 9];
        r[nb + 2] = r[s + 10];
        r[nb + 3] = r[s + 11];
        SetAttribute(r, v, r[s + 4]);
        r[s + 6] = static_cast<uint8>(v);
        return;
    }
    default:
        break;
    }
    r[scratch + t[k] + k] = byte;
    t[k] ^= 8;
}

uint8 *GetBasePointerOBC1(uint32)
{
    return Memory.register_image;
}

uint8 *GetMemPointerOBC1(uint32 address)
{
    return Memory.register_image ? Memory.register_image + (address & 0xFFFF) : nullptr;
}

void ResetOBC1()
{
    obc1ram = Ram();
    std::memset(obc1ram, 0, 0x2000);
    std::memset(Toggles(), 0, 8);
    SetTableAddress(kTableBase);
}
