// ZIP method 1, Shrink: LZW with 9 to 13-bit codes and partial clearing.
#include <cstring>

#include "core/unzip.h"

namespace {

constexpr int kFirstEntry = 257;
constexpr int kMaxBits = 13;
constexpr int kTableSize = 8192;     // codes 0 .. 8191
constexpr int kStackSize = 8192;

// The work area: prefix table, suffix table and output stack.
int16 prefix_of[kTableSize + 2];
uint8 suffix_of[kTableSize + 2];
uint8 stack[kStackSize + 2];

int32 codesize;
int32 maxcodemax;
int32 free_ent;

}  // namespace

namespace {

void partial_clear()
{
    for (int cd = kFirstEntry; cd < free_ent; cd++)
        if (prefix_of[cd] != -1)
            prefix_of[cd] = static_cast<int16>(prefix_of[cd] | 0x8000);
    for (int cd = kFirstEntry; cd < free_ent; cd++) {
        if (prefix_of[cd] == -1)
            continue;  // a free code refers to nothing
        int pr = prefix_of[cd] & 0x7FFF;
        if (pr >= kFirstEntry && pr < kTableSize && prefix_of[pr] != -1)
            prefix_of[pr] = static_cast<int16>(prefix_of[pr] & 0x7FFF);
    }
    for (int cd = kFirstEntry; cd < free_ent; cd++)
        if (prefix_of[cd] != -1 && (prefix_of[cd] & 0x8000))
            prefix_of[cd] = -1;
    int cd = kFirstEntry;
    while (cd < maxcodemax && prefix_of[cd] != -1)
        cd++;
    free_ent = cd;
}

void flush_stack(int count)
{
    MrvLegacyOutput(stack + kStackSize - count, static_cast<uint32>(count));
}

}  // namespace

int unShrink()
{
    UnzMemberReader *m = pfile_in_zip_read_info;
    if (!m)
        return 1;
    // Decoding stops once the output is full: whatever follows the member's stated size is
    // left unread (old archives may carry bytes there), and the CRC decides. Walking the
    // chains of codes past it would make a large member take minutes.
    auto full = [&]() { return m->stream.avail_out == 0; };
    MrvResetBitReader();
    codesize = 9;
    maxcodemax = kTableSize;
    free_ent = kFirstEntry;
    for (int code = kFirstEntry - 1; code <= kTableSize; code++)
        prefix_of[code] = -1;
    for (int code = 0; code < 256; code++) {
        prefix_of[code] = 0;
        suffix_of[code] = static_cast<uint8>(code);
    }

    if (full())
        return 0;
    int oldcode = static_cast<int>(MrvReadBits(codesize));
    if (zipeof)
        return 0;
    int finchar = oldcode & 0xFF;
    uint8 first = static_cast<uint8>(finchar);
    MrvLegacyOutput(&first, 1);

    for (;;) {
        if (full())
            return 0;
        int code = static_cast<int>(MrvReadBits(codesize));
        if (zipeof)
            return 0;
        while (code == 256) {
            int control = static_cast<int>(MrvReadBits(codesize));
            if (zipeof)
                return 0;
            if (control == 1) {
                if (++codesize > kMaxBits)
                    return 1;  // no table has room for wider codes
            } else if (control == 2) {
                partial_clear();
            }
            code = static_cast<int>(MrvReadBits(codesize));
            if (zipeof)
                return 0;
        }

        // Build the string backwards on the stack.
        const int incode = code;
        int sp = kStackSize;
        if (prefix_of[code] == -1) {
            stack[--sp] = static_cast<uint8>(finchar);
            code = oldcode;
        }
        while (code >= kFirstEntry) {
            if (sp <= 1)
                return 1;  // a chain longer than any valid string, or one that never ends
            if (prefix_of[code] == -1) {
                stack[--sp] = static_cast<uint8>(finchar);
                code = oldcode;
            } else {
                stack[--sp] = suffix_of[code];
                code = prefix_of[code] & 0x7FFF;
            }
        }
        finchar = suffix_of[code];
        stack[--sp] = static_cast<uint8>(finchar);
        flush_stack(kStackSize - sp);

        code = free_ent;
        if (code < maxcodemax) {
            prefix_of[code] = static_cast<int16>(oldcode);
            suffix_of[code] = static_cast<uint8>(finchar);
            do
                code++;
            while (code < maxcodemax && prefix_of[code] != -1);
            free_ent = code;
        }
        oldcode = incode;
    }
}
