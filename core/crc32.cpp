// Loading checks a CRC over every byte of an image, and a gzip or ZIP one over every byte
// inflated: on a multi-megabyte image zlib's table code is most of the load. Carry-less
// multiplication folds 128 bytes a step (64 without 256-bit lanes); zlib does the short rest
// and any CPU without it.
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

// x^k mod P of the reflected polynomial (each pair: the low and the high 64 bits of a lane),
// for folding over 1024, 512, 128, 64 and 32 bits, and the Barrett pair (P, floor(x^64 / P)).
constexpr long long kFold1024[2] = {0x1e88ef372, 0x14a7fe880};
constexpr long long kFold512[2] = {0x154442bd4, 0x1c6e41596};
constexpr long long kFold128[2] = {0x1751997d0, 0x0ccaa009e};
constexpr long long kFold64 = 0x163cd6124;
constexpr long long kBarrett[2] = {0x1db710641, 0x1f7011641};

// Folds the rest (a multiple of 16 bytes) into x1 and reduces it to the raw CRC register.
MRV_FOLD_TARGET uint32_t Finish(__m128i x1, const uint8_t *p, size_t n)
{
    const __m128i k3k4 = _mm_set_epi64x(kFold128[1], kFold128[0]);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    for (; n >= 16; p += 16, n -= 16)
        x1 = Step(x1, k3k4, Load(p));
    // 128 bits to 64, then to 32, then the Barrett reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), _mm_set_epi64x(0, kFold64), 0x00));
    const __m128i poly = _mm_set_epi64x(kBarrett[1], kBarrett[0]);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// Folds n bytes (n >= 64, a multiple of 16) into the raw (uninverted) CRC register, four
// 128-bit lanes at a time.
MRV_FOLD_TARGET uint32_t Fold(uint32_t reg, const uint8_t *p, size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(kFold512[1], kFold512[0]);
    const __m128i k3k4 = _mm_set_epi64x(kFold128[1], kFold128[0]);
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
    return Finish(x1, p, n);
}

#define MRV_WIDE_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

MRV_WIDE_TARGET inline __m256i Load256(const uint8_t *q)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
}

MRV_WIDE_TARGET inline __m256i Step256(__m256i x, __m256i k, __m256i next)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                                             _mm256_clmulepi64_epi128(x, k, 0x11)),
                            next);
}

// The same with eight 128-bit lanes in four 256-bit registers (n >= 128).
MRV_WIDE_TARGET uint32_t FoldWide(uint32_t reg, const uint8_t *p, size_t n)
{
    const __m256i k = _mm256_set_epi64x(kFold1024[1], kFold1024[0], kFold1024[1], kFold1024[0]);
    __m256i a0 = _mm256_xor_si256(Load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m256i a1 = Load256(p + 32), a2 = Load256(p + 64), a3 = Load256(p + 96);
    p += 128;
    n -= 128;
    for (; n >= 128; p += 128, n -= 128) {
        a0 = Step256(a0, k, Load256(p));
        a1 = Step256(a1, k, Load256(p + 32));
        a2 = Step256(a2, k, Load256(p + 64));
        a3 = Step256(a3, k, Load256(p + 96));
    }
    // The eight lanes in the order of the bytes they hold, folded into one.
    const __m128i k3k4 = _mm_set_epi64x(kFold128[1], kFold128[0]);
    const __m256i regs[4] = {a0, a1, a2, a3};
    __m128i x = _mm256_castsi256_si128(a0);
    for (int i = 0; i < 4; i++) {
        if (i)
            x = Step(x, k3k4, _mm256_castsi256_si128(regs[i]));
        x = Step(x, k3k4, _mm256_extracti128_si256(regs[i], 1));
    }
    return Finish(x, p, n);
}

bool HasFold()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

bool HasWideFold()
{
    static const bool has = HasFold() && __builtin_cpu_supports("avx2") &&
                            __builtin_cpu_supports("vpclmulqdq");
    return has;
}
#endif

uint32_t Crc(uint32_t crc, const uint8_t *data, size_t n, bool wide)
{
#ifdef MRV_CRC_FOLD
    if (n >= 256 && HasFold()) {
        size_t bulk = n & ~static_cast<size_t>(15);
        crc = ~(wide && HasWideFold() ? FoldWide(~crc, data, bulk) : Fold(~crc, data, bulk));
        data += bulk;
        n -= bulk;
    }
#else
    (void)wide;
#endif
    return ZlibCrc(crc, data, n);
}

}  // namespace

uint32_t MrvCrc32(uint32_t crc, const uint8_t *data, size_t n)
{
    return Crc(crc, data, n, true);
}

uint32_t MrvCrc32Narrow(uint32_t crc, const uint8_t *data, size_t n)
{
    return Crc(crc, data, n, false);
}
