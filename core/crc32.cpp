// Loading checks a CRC over every byte of an image, and a gzip or ZIP one over every byte
// inflated: on a multi-megabyte image zlib's table code is most of the load. Carry-less
// multiplication folds 64 bytes a step; zlib does the short rest and any CPU without it.
#include "core/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MRV_CRC_FOLD 1
#endif

namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t *p, size_t n)
{
    // zlib takes at most a uInt at a time.
    while (n) {
        uInt step = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
        crc = static_cast<uint32_t>(crc32(crc, p, step));
        p += step;
        n -= step;
    }
    return crc;
}

#ifdef MRV_CRC_FOLD
#define MRV_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

MRV_FOLD_TARGET inline __m128i Load(const uint8_t *q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
}

// x times the two halves of k, plus the next 128 bits.
MRV_FOLD_TARGET inline __m128i Step(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folds n bytes (n >= 64, a multiple of 16) into the raw (uninverted) CRC register.
MRV_FOLD_TARGET uint32_t Fold(uint32_t reg, const uint8_t *p, size_t n)
{
    // x^k mod P of the reflected polynomial, for folding over 512, 128, 64 and 32 bits, and
    // the Barrett pair (P, floor(x^64 / P)).
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = Step(x1, k1k2, Load(p));
        x2 = Step(x2, k1k2, Load(p + 16));
        x3 = Step(x3, k1k2, Load(p + 32));
        x4 = Step(x4, k1k2, Load(p + 48));
    }
    x1 = Step(x1, k3k4, x2);
    x1 = Step(x1, k3k4, x3);
    x1 = Step(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = Step(x1, k3k4, Load(p));

    // 128 bits to 64, then to 32, then the Barrett reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool HasFold()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

}  // namespace

uint32_t MrvCrc32(uint32_t crc, const uint8_t *data, size_t n)
{
#ifdef MRV_CRC_FOLD
    if (n >= 256 && HasFold()) {
        size_t bulk = n & ~static_cast<size_t>(15);
        crc = ~Fold(~crc, data, bulk);
        data += bulk;
        n -= bulk;
    }
#endif
    return ZlibCrc(crc, data, n);
}
