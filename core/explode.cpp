// ZIP method 6, Implode: Shannon-Fano coded literals, lengths and distances over a sliding
// window. The trees arrive as bit lengths; codes are assigned canonically (shortest first, in
// symbol order) and stored inverted, so each lookup indexes with the complement of the next bits.
#include "core/unzip.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32 kWindow = 0x8000;
constexpr int kMaxLength = 16;
// Lookup widths of the first-level tables.
constexpr int kLiteralBits = 9;
constexpr int kLengthBits = 7;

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

// One lookup entry. op 0-16: a leaf carrying that many extra bits (16 marks a literal);
// 17 and above: a link to the sub-table at value, indexed by (op - 16) further bits;
// 99: no code reaches it.
struct Huft
{
    uint8 op;
    uint8 bits;    // bits the entry consumes
    uint16 value;  // symbol, base, or sub-table start
};
constexpr uint8 kInvalid = 99;

// A tree's tables: the first level (1 << lookup entries) followed by its sub-tables.
struct HuftTable
{
    std::vector<Huft> entries;
    int lookup = 0;
};

// Builds the lookup tables for n codes of the given bit lengths (at most 16). Symbols below
// literal_count are plain literals (op 16, value = symbol); the others take value and extra
// bits from base and extra_bits. 0 complete, 1 incomplete (unless the longest code is one bit),
// 2 over-subscribed, 3 out of memory.
int huft_build(const uint8 *lengths, int n, int literal_count, const uint16 *base,
               const uint16 *extra_bits, HuftTable *t, int lookup)
{
    int count[kMaxLength + 1] = {};
    for (int i = 0; i < n; i++)
        count[lengths[i]]++;
    count[0] = 0;
    int left = 1, longest = 0;
    for (int len = 1; len <= kMaxLength; len++) {
        left = (left << 1) - count[len];
        if (left < 0)
            return 2;
        if (count[len])
            longest = len;
    }
    const int incomplete = (left > 0 && longest != 1) ? 1 : 0;

    // Canonical codes, most significant bit first.
    uint32 next[kMaxLength + 2] = {};
    for (int len = 1, code = 0; len <= kMaxLength; len++) {
        next[len] = static_cast<uint32>(code);
        code = (code + count[len]) << 1;
    }
    uint32 reversed[256];  // each code as the lookup sees it: first bit in bit 0
    for (int i = 0; i < n; i++) {
        int len = lengths[i];
        if (!len)
            continue;
        uint32 c = next[len]++, r = 0;
        for (int b = 0; b < len; b++)
            r |= ((c >> (len - 1 - b)) & 1u) << b;
        reversed[i] = r;
    }

    const uint32 first = 1u << lookup, mask = first - 1;
    // Each long code's prefix gets a sub-table as wide as its longest code needs.
    uint8 sub_bits[1 << 9] = {};
    for (int i = 0; i < n; i++)
        if (lengths[i] > lookup) {
            uint8 &w = sub_bits[reversed[i] & mask];
            if (lengths[i] - lookup > w)
                w = static_cast<uint8>(lengths[i] - lookup);
        }
    size_t total = first;
    for (uint32 p = 0; p < first; p++)
        if (sub_bits[p])
            total += size_t(1) << sub_bits[p];
    try {
        t->entries.assign(total, Huft{kInvalid, 1, 0});
    } catch (...) {
        t->entries.clear();
        return 3;
    }
    t->lookup = lookup;
    size_t at = first;
    for (uint32 p = 0; p < first; p++)
        if (sub_bits[p]) {
            t->entries[p] = Huft{static_cast<uint8>(16 + sub_bits[p]), static_cast<uint8>(lookup),
                                 static_cast<uint16>(at)};
            at += size_t(1) << sub_bits[p];
        }

    for (int i = 0; i < n; i++) {
        int len = lengths[i];
        if (!len)
            continue;
        Huft leaf = i < literal_count
                        ? Huft{16, 0, static_cast<uint16>(i)}
                        : Huft{static_cast<uint8>(extra_bits[i - literal_count]), 0,
                               base[i - literal_count]};
        uint32 r = reversed[i];
        if (len <= lookup) {
            leaf.bits = static_cast<uint8>(len);
            for (uint32 x = r; x < first; x += 1u << len)
                t->entries[x] = leaf;
        } else {
            const Huft &link = t->entries[r & mask];
            const int width = link.op - 16, rest = len - lookup;
            leaf.bits = static_cast<uint8>(rest);
            for (uint32 x = r >> lookup; x < (1u << width); x += 1u << rest)
                t->entries[link.value + x] = leaf;
        }
    }
    return incomplete;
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

// Decodes one code: its leaf, or null for a code the tree does not hold.
const Huft *Decode(const HuftTable &t)
{
    const Huft *e = &t.entries[~NeedBits(t.lookup) & mask_bits[t.lookup]];
    if (e->op > 16 && e->op != kInvalid) {
        DumpBits(e->bits);
        const int width = e->op - 16;
        e = &t.entries[e->value + (~NeedBits(width) & mask_bits[width])];
    }
    if (e->op == kInvalid)
        return nullptr;
    DumpBits(e->bits);
    return e;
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

// 0 when the whole output was produced, 1 for an invalid code.
int Run(const HuftTable *literals, const HuftTable &lengths, const HuftTable &distances,
        int low_bits)
{
    UnzMemberReader *m = pfile_in_zip_read_info;
    // Stops as soon as the output is full, a copy cut there: what follows the stated size is
    // left unread (old archives may carry bytes there), and the CRC decides.
    uint32 s = m->stream.avail_out;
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
                const Huft *e = Decode(*literals);
                if (!e)
                    return 1;
                c = e->value;
            } else {
                c = static_cast<int>(RawBits(8));
            }
            s--;
            put(static_cast<uint8>(c));
        } else {
            uint32 low = RawBits(low_bits);
            const Huft *d = Decode(distances);
            if (!d)
                return 1;
            uint32 distance = low + d->value;
            const Huft *l = Decode(lengths);
            if (!l)
                return 1;
            uint32 n = l->value;
            if (l->op)
                n += RawBits(l->op);
            if (n > s)
                n = s;
            s -= n;
            uint32 from = (w - distance) & (kWindow - 1);
            bool before_start = first_pass && distance > w;
            for (uint32 i = 0; i < n; i++) {
                uint8 c = before_start ? 0 : slide[from];
                from = (from + 1) & (kWindow - 1);
                if (from == 0)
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

    HuftTable lit, len, dist;
    uint8 lengths[256];
    int r;
    if (literal_tree) {
        if ((r = get_tree(lengths, 256)) != 0)
            return r;
        if ((r = huft_build(lengths, 256, 256, nullptr, nullptr, &lit, kLiteralBits)) != 0)
            return r;
    }
    if ((r = get_tree(lengths, 64)) != 0)
        return r;
    if ((r = huft_build(lengths, 64, 0, literal_tree ? cplen3 : cplen2, extra, &len,
                        kLengthBits)) != 0)
        return r;
    if ((r = get_tree(lengths, 64)) != 0)
        return r;
    // Distances carry no extra bits of their own: the raw low bits come first. Members of more
    // than 200000 compressed bytes look them up 8 bits at a time.
    static const uint16 kNoExtra[64] = {};
    if ((r = huft_build(lengths, 64, 0, big_window ? cpdist8 : cpdist4, kNoExtra, &dist,
                        a->entry_info.compressed_size > 200000 ? 8 : 7)) != 0)
        return r;
    return Run(literal_tree ? &lit : nullptr, len, dist, big_window ? 7 : 6);
}
