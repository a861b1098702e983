// S-DD1: four 1 MB chunks of the image switched into banks $C0-$FF, and the ".dat" log of DMA
// requests the graphics pack could not answer (the DMA engine fills it).
#include "chips/sdd1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/host.h"
#include "core/memmap.h"

namespace {

constexpr uint32 kRecord = 8;
constexpr uint32 kMaxRecords = sizeof(Memory.sdd1_log) / kRecord;

} // namespace

void MrvSetSDD1MemoryMap(uint32 bank, uint32 value)
{
    if (!Memory.rom_image)
        return;
    bank &= 3;
    value &= 7;
    for (uint32 k = 0; k < 16; k++) {
        const MapEntry base = MrvMapEntry(Memory.rom_image, intptr_t(value) * 0x100000 + intptr_t(k) * 0x10000);
        const uint32 first = (0xC0 + bank * 16 + k) << 4;
        for (uint32 b = 0; b < 16; b++)
            Memory.read_map[first + b] = base;
    }
}

void MrvResetSDD1()
{
    if (!Memory.register_image)
        return;
    std::memset(Memory.register_image + 0x4800, 0, 4);
    for (uint32 group = 0; group < 4; group++) {
        Memory.register_image[0x4804 + group] = static_cast<uint8>(group);
        MrvSetSDD1MemoryMap(group, group);
    }
}

void MrvSDD1PostLoadState()
{
    for (uint32 group = 0; group < 4; group++)
        MrvSetSDD1MemoryMap(group, Memory.register_image[0x4804 + group] & 7);
}

int MrvCompareSDD1LoggedDataEntries(const void *a, const void *b)
{
    const uint8 *x = static_cast<const uint8 *>(a);
    const uint8 *y = static_cast<const uint8 *>(b);
    const uint32 kx = uint32(x[0]) << 16 | uint32(x[1]) << 8 | x[2];
    const uint32 ky = uint32(y[0]) << 16 | uint32(y[1]) << 8 | y[2];
    return kx < ky ? -1 : (kx > ky ? 1 : 0);
}

void MrvSDD1SaveLoggedData()
{
    if (Memory.sdd1_log_count == Memory.sdd1_log_count_saved)
        return;
    const uint32 count = Memory.sdd1_log_count < kMaxRecords ? Memory.sdd1_log_count : kMaxRecords;
    std::qsort(Memory.sdd1_log, count, kRecord, MrvCompareSDD1LoggedDataEntries);
    Memory.sdd1_log_count_saved = Memory.sdd1_log_count;

    // A log that cannot be written keeps the old one and is skipped without a word, as the
    // battery-RAM save goes on.
    MrvWriteFileSafely(MrvGetFilename(".dat"), Memory.sdd1_log, size_t(count) * kRecord);
}

void MrvSDD1LoadLoggedData()
{
    // Records have two bytes the DMA engine never sets: a cleared log keeps the file exact.
    std::memset(Memory.sdd1_log, 0, sizeof(Memory.sdd1_log));
    Memory.sdd1_log_count = 0;
    Memory.sdd1_log_count_saved = 0;
    FILE *f = MrvOpenFileForReading(MrvGetFilename(".dat"));
    if (!f)
        return;
    const size_t got = std::fread(Memory.sdd1_log, 1, sizeof(Memory.sdd1_log), f);
    std::fclose(f);
    const uint32 records = static_cast<uint32>(got / kRecord);
    if (got % kRecord) {
        std::memset(Memory.sdd1_log + records * kRecord, 0, got % kRecord);
        MrvMessage(0, 0, "S-DD1 request log truncated: last record ignored");
    }
    Memory.sdd1_log_count = records;
    Memory.sdd1_log_count_saved = records;
}
