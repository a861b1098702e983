// CRC-32 as zlib's crc32() computes it (the ZIP/gzip polynomial), faster on long buffers.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` (0 to start) over n bytes; the same value zlib's crc32() gives.
uint32_t MrvCrc32(uint32_t crc, const uint8_t *data, size_t n);

// The same without the 256-bit lanes, as on a CPU that lacks them (for the tests).
uint32_t MrvCrc32Narrow(uint32_t crc, const uint8_t *data, size_t n);
