// Basic types shared by every part of the machine.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t bool8;
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(bool8) == 1, "bool8 is one byte");
static_assert(sizeof(int32) == 4, "int32 is four bytes");
static_assert((-2 >> 1) == -1, "arithmetic right shift");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "Mirvak runs on little-endian hosts only"
#endif

// The 32-bit little-endian value of four bytes (file fields, signatures).
inline uint32 MrvGetLE32(const uint8 *p)
{
    return p[0] | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}
