// ZIP method 6, Implode: Shannon-Fano coded literals, lengths and distances over a sliding
// window. The trees arrive as bit lengths; codes are assigned canonically (shortest first, in
// symbol order) and stored inverted, so each lookup decodes the complement of the next bits.
#include <cstring>

#include "core/unzip.h"

namespace {

constexpr uint32 kWindow = 0x8000;
constexpr int kMaxLength = 16;

uint8 area[32776];
uint8 *const slide = area;

uint16 cplen2[64], cplen3[64], extra[64], cpdist4[64], cpdist8[64];

void BuildBaseTables()
{
    for (int k = 0; k < 64; k++) {
        cplen2[k] = static_cast<uint16>(2 + k);
        cplen3[k] = static_cast<uint16>(3 + k);
        extra[k] = k == 63 ? 8 : 0;
        cpdist4[k] = static_cast<uint16>(1 + 64 * k);
        cpdist8[k] = static_cast<uint16>(1 + 128 * k);
    }
}

// A decoding tree: symbols ordered by code, and how many codes each length has.
struct Tree
{
    uint16 count[kMaxLength + 1];
    uint16 symbol[256];
};

// 0 complete, 1 incomplete (unless the longest code is one bit), 2 over-subscribed.
int huft_build(const uint8 *lengths, int n, Tree *t)
{
    std::memset(t, 0, sizeof(*t));
    for (int i = 0; i < n; i++)
        t->count[lengths[i]]++;
    t->count[0] = 0;
    int left = 1, longest = 0;
    for (int len = 1; len <= kMaxLength; len++) {
        left <<= 1;
        left -= t->count[len];
        if (left < 0)
            return 2;
        if (t->count[len])
            longest = len;
    }
    uint16 offs[kMaxLength + 2];
    offs[1] = 0;
    for (int len = 1; len < kMaxLength; len++)
        offs[len + 1] = static_cast<uint16>(offs[len] + t->count[len]);
    for (int i = 0; i < n; i++)
        if (lengths[i])
            t->symbol[offs[lengths[i]]++] = static_cast<uint16>(i);
    if (left > 0 && longest != 1)
        return 1;
    return 0;
}

// The implode decoders' own bit accumulator, filled one byte at a time. When the data run out
// ReadByte leaves bytebuf alone, so the last byte repeats.
uint32 bb;
int bk;

uint32 NeedBits(int n)
{
    while (bk < n) {
        ReadByte(&bytebuf);
        bb |= static_cast<uint32>(bytebuf & 0xFF) << bk;
        bk += 8;
    }
    return bb;
}

void DumpBits(int n)
{
    bb >>= n;
    bk -= n;
}

uint32 RawBits(int n)
{
    uint32 v = NeedBits(n) & mask_bits[n];
    DumpBits(n);
    return v;
}

// Decodes one symbol index; -1 for a code the tree does not hold.
int Decode(const Tree &t)
{
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxLength; len++) {
        code |= static_cast<int>(RawBits(1) ^ 1);
        int count = t.count[len];
        if (code - first < count)
            return t.symbol[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// Reads a tree description: groups of (count, bit length). 0 or 4.
int get_tree(uint8 *lengths, int n)
{
    uint16 byte = 0;
    if (ReadByte(&byte) != 8)
        return 4;
    int groups = (byte & 0xFF) + 1;
    int k = 0;
    for (int g = 0; g < groups; g++) {
        if (ReadByte(&byte) != 8)
            return 4;
        int count = ((byte >> 4) & 0x0F) + 1;
        int bits = (byte & 0x0F) + 1;
        if (k + count > n)
            return 4;
        while (count--)
            lengths[k++] = static_cast<uint8>(bits);
    }
    return k == n ? 0 : 4;
}

void flush(uint32 n)
{
    MrvLegacyOutput(slide, n);
}

int Run(const Tree *literals, const Tree &lengths, const Tree &distances, const uint16 *len_base,
        const uint16 *dist_base, int low_bits)
{
    UnzMemberReader *m = pfile_in_zip_read_info;
    int64 s = m->uncompressed_left;
    uint32 w = 0;
    bool first_pass = true;
    bb = 0;
    bk = 0;

    auto put = [&](uint8 c) {
        slide[w++] = c;
        if (w == kWindow) {
            flush(w);
            w = 0;
            first_pass = false;
        }
    };

    while (s > 0) {
        if (RawBits(1)) {
            int c;
            if (literals) {
                c = Decode(*literals);
                if (c < 0)
                    return 1;
            } else {
                c = static_cast<int>(RawBits(8));
            }
            s--;
            put(static_cast<uint8>(c));
        } else {
            uint32 low = RawBits(low_bits);
            int dcode = Decode(distances);
            if (dcode < 0)
                return 1;
            uint32 distance = low + dist_base[dcode];
            int lcode = Decode(lengths);
            if (lcode < 0)
                return 1;
            uint32 n = len_base[lcode];
            if (extra[lcode])
                n += RawBits(8);
            s = s > static_cast<int64>(n) ? s - n : 0;
            uint32 d = (w - distance) & (kWindow - 1);
            bool before_start = first_pass && distance > w;
            for (uint32 i = 0; i < n; i++) {
                uint8 c = before_start ? 0 : slide[d];
                d = (d + 1) & (kWindow - 1);
                if (d == 0)
                    before_start = false;
                put(c);
            }
        }
    }
    flush(w);
    return 0;
}

}  // namespace

int explode()
{
    UnzMemberReader *m = pfile_in_zip_read_info;
    UnzArchive *a = pUnzip;
    if (!m || !a)
        return 1;
    BuildBaseTables();
    MrvResetBitReader();
    std::memset(area, 0, sizeof(area));

    const uint32 flags = a->entry_info.flags;
    const bool literal_tree = (flags & 4) != 0;
    const bool big_window = (flags & 2) != 0;

    static Tree lit, len, dist;
    uint8 lengths[256];
    int r;
    if (literal_tree) {
        if ((r = get_tree(lengths, 256)) != 0)
            return r;
        if ((r = huft_build(lengths, 256, &lit)) != 0)
            return r;
    }
    if ((r = get_tree(lengths, 64)) != 0)
        return r;
    if ((r = huft_build(lengths, 64, &len)) != 0)
        return r;
    if ((r = get_tree(lengths, 64)) != 0)
        return r;
    if ((r = huft_build(lengths, 64, &dist)) != 0)
        return r;

    r = Run(literal_tree ? &lit : nullptr, len, dist, literal_tree ? cplen3 : cplen2,
            big_window ? cpdist8 : cpdist4, big_window ? 7 : 6);
    if (r != 0)
        return r;
    return m->compressed_left != 0 ? 5 : 0;
}
