// ZIP methods 2 to 5, Reduce: probabilistic follower sets and a 16 KB window of copies
// around the marker byte 144.
#include <cstring>

#include "core/unzip.h"

namespace {

constexpr uint32 kWindow = 0x4000;
constexpr int kMarker = 144;

// The work area: the window, then the follower table of 256 rows of 64 bytes.
uint8 area[32776];
uint8 *const slide = area;
uint8 (*const followers)[64] = reinterpret_cast<uint8 (*)[64]>(area + kWindow);
uint8 Slen[256];
int32 factor;

const int L_table[] = {0, 0x7F, 0x3F, 0x1F, 0x0F};
const int D_shift[] = {0, 0x07, 0x06, 0x05, 0x04};
const int D_mask[] = {0, 0x01, 0x03, 0x07, 0x0F};

int BitsFor(int n)
{
    if (n == 0)
        return 8;
    int bits = 1;
    while ((1 << bits) < n)
        bits++;
    return bits;
}

void LoadFollowers()
{
    for (int x = 255; x >= 0; x--) {
        Slen[x] = static_cast<uint8>(MrvReadBits(6));
        for (int i = 0; i < Slen[x]; i++)
            followers[x][i] = static_cast<uint8>(MrvReadBits(8));
    }
}

void flush(uint32 n)
{
    MrvLegacyOutput(slide, n);
}

}  // namespace

int unReduce()
{
    UnzMemberReader *m = pfile_in_zip_read_info;
    if (!m)
        return 1;
    MrvResetBitReader();
    factor = static_cast<int32>(m->compression_method) - 1;
    if (factor < 1 || factor > 4)
        return 1;
    std::memset(area, 0, sizeof(area));
    LoadFollowers();

    // Stops as soon as the output is full, a copy cut there: what follows the stated size is
    // left unread, and the CRC decides.
    int64 s = m->stream.avail_out;
    uint32 w = 0;
    bool first_pass = true;
    int lchar = 0;
    int state = 0, V = 0, len = 0;

    auto put = [&](uint8 c) {
        slide[w++] = c;
        if (w == kWindow) {
            flush(w);
            w = 0;
            first_pass = false;
        }
    };

    while (s > 0) {
        int nchar;
        if (Slen[lchar] == 0) {
            nchar = static_cast<int>(MrvReadBits(8));
        } else if (MrvReadBits(1)) {
            nchar = static_cast<int>(MrvReadBits(8));
        } else {
            int follower = static_cast<int>(MrvReadBits(BitsFor(Slen[lchar])));
            nchar = followers[lchar][follower & 63];
        }

        switch (state) {
        case 0:
            if (nchar != kMarker) {
                s--;
                put(static_cast<uint8>(nchar));
            } else {
                state = 1;
            }
            break;
        case 1:
            if (nchar != 0) {
                V = nchar;
                len = V & L_table[factor];
                state = (len == L_table[factor]) ? 2 : 3;
            } else {
                s--;
                put(kMarker);
                state = 0;
            }
            break;
        case 2:
            len += nchar;
            state = 3;
            break;
        default: {
            uint32 n = static_cast<uint32>(len) + 3;
            uint32 distance = (static_cast<uint32>((V >> D_shift[factor]) & D_mask[factor]) << 8) +
                              static_cast<uint32>(nchar) + 1;
            uint32 d = (w - distance) & (kWindow - 1);
            // Before the window first wraps, bytes before the start of the output are zeros.
            bool before_start = first_pass && distance > w;
            if (n > s)
                n = static_cast<uint32>(s);
            s -= n;
            for (uint32 i = 0; i < n; i++) {
                uint8 c = before_start && d >= w ? 0 : slide[d];
                d = (d + 1) & (kWindow - 1);
                if (before_start && d == 0)
                    before_start = false;
                put(c);
            }
            state = 0;
            break;
        }
        }
        lchar = nchar;
    }
    flush(w);
    return 0;
}
