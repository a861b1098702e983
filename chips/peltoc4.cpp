// C4 sprite functions: object list to OAM, scale and rotate, disintegrate, bit-plane wave.
// Sizes come from the game; every access goes through the bounded C4 RAM and ROM helpers.
#include "chips/c4.h"

#include <initializer_list>

// Produces sprite data in C4 RAM: one function fills a sprite table, the other three make tile
// graphics. Scaling and disintegration build a packed 4-bit image in scratch RAM and hand it to
// ToBitPlanes, which ORs tile bytes into the output. Both callers therefore clear the output and
// set C4SprPtrInc before that call. The sprite table and the tiles all start at offset 0, so one
// function's result must be taken away before another runs.
uint8 C4SprPos[4];
uint32 C4SprPtr;
uint32 C4SprPtrInc;
int16 C4XXScale, C4XYScale, C4YXScale, C4YYScale;
int32 C4CXMPos, C4CYMPos, C4PCXMPos, C4PCYMPos;
uint8 C4sprites;

namespace {

enum : uint32
{
    SCRATCH_IMAGE = 0x2000,
    SCRATCH_PLACED = 0x4000,
    SCRATCH_PACKED = 0x6000,
    OAM_LOW = 0x0000,
    OAM_HIGH = 0x0200
};

// The OAM writer of the object list.
struct OamWriter
{
    uint32 entry;
    int32 free_slots;

    // Sprites beyond the free slots are dropped. Entry 5 goes to bytes 20 to 23 and its two high
    // bits to $201 at shift 2; the other three entries sharing that byte are kept.
    void Add(int32 x, int32 y, uint8 tile, uint8 attr, uint8 high)
    {
        if (free_slots <= 0)
            return;
        const uint32 at = OAM_LOW + entry * 4;
        C4SetByteAt(at, static_cast<uint8>(x));
        C4SetByteAt(at + 1, static_cast<uint8>(y));
        C4SetByteAt(at + 2, tile);
        C4SetByteAt(at + 3, attr);
        const uint32 shift = 2 * (entry & 3);
        const uint8 mask = static_cast<uint8>(~(3u << shift));
        const uint32 hi = OAM_HIGH + entry / 4;
        C4SetByteAt(hi, static_cast<uint8>((C4Byte(hi) & mask) | ((high & 3u) << shift)));
        entry++;
        free_slots--;
    }
};

// Packed 4-bit pixel at index i of an image at base (left pixel in the low nibble).
uint8 PackedPixel(uint32 base, uint32 i)
{
    const uint8 b = C4Byte(base + i / 2);
    return (i & 1) ? static_cast<uint8>(b >> 4) : static_cast<uint8>(b & 0x0F);
}

void SetPackedPixel(uint32 base, uint32 i, uint8 colour)
{
    const uint32 at = base + i / 2;
    uint8 b = C4Byte(at);
    if (i & 1)
        b = static_cast<uint8>((b & 0x0F) | ((colour & 0x0F) << 4));
    else
        b = static_cast<uint8>((b & 0xF0) | (colour & 0x0F));
    C4SetByteAt(at, b);
}

void Clear(uint32 base, uint32 count)
{
    // The second test stops at the end of C4 RAM, however large a size the game asks for.
    for (uint32 i = 0; i < count && base + i < C4_RAM_SIZE; i++)
        C4SetByteAt(base + i, 0);
}

// Packed image at src (tiles_wide * 8 pixels a row) to 4-bit-plane tiles at $6000.
void ToBitPlanes(uint32 src, uint32 tiles_wide, uint32 tile_rows)
{
    uint32 dest = 0;
    // Two pixels share a byte, so an 8-pixel tile row takes 4 bytes.
    const uint32 row_bytes = tiles_wide * 4;
    for (uint32 tr = 0; tr < tile_rows && dest < C4_RAM_SIZE; tr++) {
        for (uint32 t = 0; t < tiles_wide; t++, dest += 32) {
            for (uint32 r = 0; r < 8; r++) {
                const uint32 line = src + (tr * 8 + r) * row_bytes + t * 4;
                uint8 planes[4] = {0, 0, 0, 0};
                for (uint32 j = 0; j < 8; j++) {
                    const uint8 c = PackedPixel(line, j);
                    const uint8 bit = static_cast<uint8>(0x80 >> j);
                    for (int k = 0; k < 4; k++)
                        if (c & (1 << k)) planes[k] |= bit;
                }
                // Planes 0 and 1 alternate in the first 16 bytes of a tile, planes 2 and 3 in the
                // last 16. Bits are only ever added here, so the output must be zero beforehand.
                const uint32 at = dest + r * 2;
                C4SetByteAt(at, static_cast<uint8>(C4Byte(at) | planes[0]));
                C4SetByteAt(at + 1, static_cast<uint8>(C4Byte(at + 1) | planes[1]));
                C4SetByteAt(at + 16, static_cast<uint8>(C4Byte(at + 16) | planes[2]));
                C4SetByteAt(at + 17, static_cast<uint8>(C4Byte(at + 17) | planes[3]));
            }
        }
        // The gap after a row of tiles; 0 packs the rows end to end.
        dest += C4SprPtrInc;
    }
}

}  // namespace

void C4ConvOAM()
{
    // Entries below this number belong to someone else and are left alone. Those from it upward
    // are first parked at Y 224, so slots the list does not fill stay hidden.
    C4sprites = C4Byte(0x626);
    const uint32 k = C4sprites;
    for (uint32 e = k; e < 128; e++)
        C4SetByteAt(OAM_LOW + e * 4 + 1, 0xE0);

    // A first entry above 128 makes the slot count negative, and Add then refuses everything.
    OamWriter oam{k, 128 - static_cast<int32>(k)};
    const int16 cam_x = static_cast<int16>(C4Word(0x621));
    const int16 cam_y = static_cast<int16>(C4Word(0x623));
    const uint32 objects = C4Byte(0x620);
    for (uint32 o = 0; o < objects; o++) {
        const uint32 rec = 0x220 + o * 16;
        const int16 X = static_cast<int16>(C4Word(rec) - cam_x);
        const int16 Y = static_cast<int16>(C4Word(rec + 2) - cam_y);
        const uint8 attr = static_cast<uint8>(C4Byte(rec + 4) | C4Byte(rec + 6));
        const uint8 tile = C4Byte(rec + 5);
        const uint32 def = C4RomOffset(C4Byte(rec + 9),
                                       static_cast<uint16>(C4Byte(rec + 7) | (C4Byte(rec + 8) << 8)));
        const uint32 parts = C4RomByte(def);
        if (parts == 0) {
            // An object without a part list becomes one sprite with the size bit set, and it skips
            // the screen-edge tests below.
            oam.Add(X, Y, tile, attr, static_cast<uint8>(2 | ((X >> 8) & 1)));
            continue;
        }
        for (uint32 p = 0; p < parts; p++) {
            const uint32 at = def + 1 + p * 4;
            const uint8 flags = C4RomByte(at);
            const bool large = (flags & 0x20) != 0;
            int32 x = static_cast<int8>(C4RomByte(at + 1));
            if (attr & 0x40) {
                // Mirroring must also allow for the part's width: a small part at offset 4 moves
                // to -12, a large one to -20.
                x = -x - 8;
                if (large) x -= 8;
            }
            x += X;
            // A part rejected here or by the vertical test uses up no slot.
            if (x < -16 || x > 272)
                continue;
            int32 y = static_cast<int8>(C4RomByte(at + 2));
            if (attr & 0x80) {
                y = -y - 8;
                if (large) y -= 8;
            }
            y += Y;
            if (y < -16 || y > 224)
                continue;
            // X is split into a low byte and a ninth bit: -3 is stored as $FD with the bit set.
            // The flips are XORed, so a mirrored part of a mirrored object appears unmirrored.
            oam.Add(x, y, static_cast<uint8>(tile + C4RomByte(at + 3)),
                    static_cast<uint8>(attr ^ (flags & 0xC0)),
                    static_cast<uint8>((large ? 2 : 0) | ((x >> 8) & 1)));
        }
    }
}

void C4DoScaleRotate(bool rotate)
{
    // Sizes are cut to whole tiles: a width of 35 gives 4 tiles and 32 pixels.
    const uint32 W = C4Byte(0x1F89) >> 3, H = C4Byte(0x1F8C) >> 3;
    const int32 wpx = static_cast<int32>(W * 8), hpx = static_cast<int32>(H * 8);
    C4SprPos[0] = static_cast<uint8>(W);
    C4SprPos[1] = static_cast<uint8>(H);
    C4SprPos[2] = static_cast<uint8>(wpx);
    C4SprPos[3] = static_cast<uint8>(hpx);
    C4SprPtrInc = rotate ? 0x40 : 0;
    const bool from_rom = !rotate;
    C4SprPtr = from_rom ? C4RomOffset(C4Byte(0x1F42), C4Word(0x1F40)) : 0x600;

    Clear(0, W * H * 32);
    Clear(SCRATCH_IMAGE, W * H * 32);

    const uint16 angle_word = C4Word(0x1F80);
    const uint32 a = angle_word & 0x1FF;
    int32 sx = C4Word(0x1F8F), sy = C4Word(0x1F92);
    if (sx & 0x8000) sx = 0x7FFF;
    if (sy & 0x8000) sy = 0x7FFF;
    // The four factors step through the source for each output pixel, with 12 fraction bits, so
    // $1000 is one source pixel and larger values shrink the picture.
    C4XXScale = static_cast<int16>((CosTable[a] * sx * 2) >> 16);
    C4XYScale = static_cast<int16>((SinTable[a] * sx * 2) >> 16);
    C4YXScale = static_cast<int16>(-((SinTable[a] * sy * 2) >> 16));
    C4YYScale = static_cast<int16>(2 * ((CosTable[a] * sy) >> 16));
    // Gives an upright, unscaled image an exact row step of 1, which the table product might miss
    // by rounding. The whole word is tested, so $0200 does not qualify although its masked angle
    // is also 0.
    if (angle_word == 0 && C4Word(0x1F92) == 0x1000) {
        C4YYScale = 0x1000;
        C4YXScale = 0;
    }

    // Starts so that the centre of the output reads the centre of the source. With a width of 32,
    // a step of $800 and no rotation, X starts at 65536 - 32768, which is source column 8, and the
    // image is doubled.
    C4PCXMPos = (wpx << 11) - (wpx / 2) * C4XXScale - (hpx / 2) * C4YXScale;
    C4PCYMPos = (hpx << 11) - (wpx / 2) * C4XYScale - (hpx / 2) * C4YYScale;
    uint32 out = 0;
    for (int32 row = 0; row < hpx; row++) {
        C4CXMPos = C4PCXMPos;
        C4CYMPos = C4PCYMPos;
        for (int32 col = 0; col < wpx; col++, out++) {
            // The shift rounds down, so a position just below 0 becomes -1 and is rejected instead
            // of reading pixel 0.
            const int32 sxp = C4CXMPos >> 12, syp = C4CYMPos >> 12;
            uint8 colour = 0;
            if (sxp >= 0 && sxp < wpx && syp >= 0 && syp < hpx) {
                const uint32 src = static_cast<uint32>(syp * wpx + sxp);
                const uint8 b = from_rom ? C4RomByte(C4SprPtr + src / 2) : C4Byte(C4SprPtr + src / 2);
                colour = (src & 1) ? static_cast<uint8>(b >> 4) : static_cast<uint8>(b & 0x0F);
            }
            if (colour)
                SetPackedPixel(SCRATCH_IMAGE, out, colour);
            C4CXMPos += C4XXScale;
            C4CYMPos += C4XYScale;
        }
        C4PCXMPos += C4YXScale;
        C4PCYMPos += C4YYScale;
    }

    ToBitPlanes(SCRATCH_IMAGE, W, rotate ? H + 2 : H);
}

void C4Disintegrate()
{
    const uint32 W = C4Byte(0x1F89) >> 3, H = C4Byte(0x1F8C) >> 3;
    const uint32 wpx = C4Byte(0x1F89), hpx = C4Byte(0x1F8C);
    C4SprPos[0] = static_cast<uint8>(W);
    C4SprPos[1] = static_cast<uint8>(H);
    C4SprPos[2] = static_cast<uint8>(wpx);
    C4SprPos[3] = static_cast<uint8>(hpx);
    C4SprPtr = C4RomOffset(C4Byte(0x1F42), C4Word(0x1F40));
    C4SprPtrInc = 0;
    Clear(0, W * H * 32);
    Clear(SCRATCH_IMAGE, W * H * 32);

    const uint16 sxs_u = C4Word(0x1F86), sys_u = C4Word(0x1F8F);
    const int32 sxs = static_cast<int16>(sxs_u), sys = static_cast<int16>(sys_u);
    // Positions have 8 fraction bits and wrap as unsigned. With a width of 32 and a step of $200,
    // x0 is 4096 - 8192, a huge number that the x < wpx * 256 test rejects; pixel 8 is then the
    // first to land, in column 0.
    const uint32 x0 = (wpx / 2) * 256u - (wpx / 2) * sxs_u;
    const uint32 y0 = (hpx / 2) * 256u - (hpx / 2) * sys_u;

    // One byte per pixel.
    const uint32 row_bytes = wpx / 2;
    for (uint32 r = 0; r < hpx; r++)
        for (uint32 i = 0; i < row_bytes; i++) {
            const uint8 b = C4RomByte(C4SprPtr + r * row_bytes + i);
            const uint32 at = SCRATCH_IMAGE + (r * row_bytes + i) * 2;
            C4SetByteAt(at, b);
            C4SetByteAt(at + 1, static_cast<uint8>(b >> 4));
        }

    // Pixels are scattered to their targets, so columns and rows between them are never written
    // and must already be 0.
    Clear(SCRATCH_PLACED, 0x2000);
    uint32 y = y0;
    for (uint32 r = 0; r < hpx; r++, y += static_cast<uint32>(sys)) {
        uint32 x = x0;
        for (uint32 c = 0; c < wpx; c++, x += static_cast<uint32>(sxs)) {
            if (x < wpx * 256 && y < hpx * 256) {
                const uint32 index = wpx * ((y >> 8) & 0xFF) + (x >> 8);
                // Keeps the placed image below $6000, where the packed image begins.
                if (index < 0x2000)
                    C4SetByteAt(SCRATCH_PLACED + index, C4Byte(SCRATCH_IMAGE + r * wpx + c));
            }
        }
    }

    for (uint32 r = 0; r < hpx; r++)
        for (uint32 i = 0; i < row_bytes; i++) {
            const uint32 p = SCRATCH_PLACED + r * wpx + i * 2;
            C4SetByteAt(SCRATCH_PACKED + r * row_bytes + i,
                        static_cast<uint8>(C4Byte(p) | (C4Byte(p + 1) << 4)));
        }

    ToBitPlanes(SCRATCH_PACKED, W, H);
}

void C4BitPlaneWave()
{
    uint32 w = C4Byte(0x1F83);
    uint32 dest = 0;
    for (int pair = 0; pair < 16; pair++) {
        for (uint32 source : {0xA00u, 0xA10u}) {
            // The mask covers two pixel columns in both plane bytes. It rotates through $C0C0,
            // $3030, $0C0C and $0303, so the loop runs four times and covers one tile's width.
            uint16 m = 0xC0C0, keep = 0x3F3F;
            do {
                // The wave byte sets where the surface lies. A value of 0 starts v at -16: 16
                // blank rows, 8 rows from the source pattern, then 16 filled rows.
                int32 v = -static_cast<int32>(static_cast<int8>(C4Byte(0xB00 + w))) - 16;
                for (uint32 k = 0; k < 40; k++, v++) {
                    // The 40 rows span five tiles placed $200 bytes apart.
                    const uint32 at = dest + (k / 8) * 0x200 + (k % 8) * 2;
                    uint16 d;
                    if (v < 0)
                        d = 0;
                    else if (v < 8)
                        d = C4Word(source + 2 * static_cast<uint32>(v));
                    else
                        d = 0xFF00;
                    C4SetWordAt(at, static_cast<uint16>((C4Word(at) & keep) | (d & m)));
                }
                // 16 pairs, two sources and four masks make 128 steps, one full turn of the wave
                // table.
                w = (w + 1) & 0x7F;
                m = static_cast<uint16>((m >> 2) | (m << 14));
                keep = static_cast<uint16>((keep >> 2) | (keep << 14));
            } while (m != 0xC0C0);
            // Moves on to the other plane pair of the same tile, or to the next tile after source
            // $A10.
            dest += 16;
        }
    }
}
