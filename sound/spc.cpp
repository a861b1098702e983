// BRR decoders. Sound RAM is read one whole byte at a time: the sound CPU may rewrite it while
// the mixer decodes.
#include "sound/spc.h"

#include <cstring>

#include "core/globals.h"
#include "sound/apu.h"
#include "sound/soundux.h"

namespace {

inline uint8 RamByte(uint32 address) {
  return __atomic_load_n(&IAPU.ram[address & 0xFFFF], __ATOMIC_RELAXED);
}

// The 9 bytes of the block at address (header first); the caller keeps address <= $FFF7.
inline void FetchBlock(uint32 address, uint8 block[9]) {
  for (int i = 0; i < 9; i++) block[i] = RamByte(address + i);
}

inline int32 Nibble(const uint8 *data, int i) {
  uint8 byte = data[1 + (i >> 1)];
  int32 n = (i & 1) ? (byte & 0x0F) : (byte >> 4);
  return n >= 8 ? n - 16 : n;
}

inline int32 Clamp16(int32 v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// Keeps the low 16 bits as a signed value.
inline int32 Wrap16(int32 v) { return int16(uint16(uint32(v))); }

inline int16 *CacheSlot(uint32 address) {
  return reinterpret_cast<int16 *>(IAPU.sample_cache) + 2 * size_t(address);
}

// What a cache slot was decoded from, per block address. A block with filter 1-3 depends on
// the two values before it, so its slot serves only the same history; a block decoded within
// 8 bytes overwrites part of the slot, and one within 9 refreshes part of the shadow copy, so
// both drop the slot.
int16 cache_hist[0x10000][2];
// Slot of address a still valid: entry a + 8, so the 17 entries around a are one store.
uint8 cache_valid[0x10000 + 16];

inline bool CacheHit(uint32 a, const uint8 block[9], const int32 hist[2]) {
  if (!cache_valid[a + 8] || std::memcmp(block, IAPU.shadow_ram + a, 9) != 0) return false;
  return (block[0] & 0x0C) == 0 || (cache_hist[a][0] == hist[0] && cache_hist[a][1] == hist[1]);
}

void CacheStore(uint32 a, const uint8 block[9], const int32 hist_before[2], const int16 *samples) {
  std::memset(cache_valid + a, 0, 17);
  std::memcpy(IAPU.shadow_ram + a, block, 9);
  std::memcpy(CacheSlot(a), samples, 16 * sizeof(int16));
  cache_hist[a][0] = int16(hist_before[0]);
  cache_hist[a][1] = int16(hist_before[1]);
  // A history a 16-bit key cannot hold (only the alternative decoders make one) never hits.
  cache_valid[a + 8] = (block[0] & 0x0C) == 0 || (cache_hist[a][0] == hist_before[0] &&
                                                  cache_hist[a][1] == hist_before[1]);
}

// Header flags common to every decoder: END, and LOOP only when END is set.
inline void TakeHeader(Channel *ch, uint8 header) {
  ch->end_block = header & 1;
  if (header & 1) ch->block_loops = (header >> 1) & 1;
}

// Published filters in the doubled domain, the integer form of the standard decoder.
void DecodeStandard(const uint8 *block, int16 *out, int32 *hist) {
  const int32 range = block[0] >> 4;
  const int32 filter = (block[0] >> 2) & 3;
  int32 p1 = hist[0], p2 = hist[1];
  for (int i = 0; i < 16; i++) {
    int32 s = int32(uint32(Nibble(block, i)) << range) >> 1;
    switch (filter) {
      case 1:
        s += (p1 >> 1) + ((-p1) >> 5);
        break;
      case 2:
        s += p1 + ((-(p1 + (p1 >> 1))) >> 5) - (p2 >> 1) + ((p2 >> 1) >> 4);
        break;
      case 3:
        s += p1 + ((-13 * p1) >> 7) - (p2 >> 1) + ((p2 + (p2 >> 1)) >> 4);
        break;
      default:
        break;
    }
    s = Clamp16(s);
    int16 stored = int16(uint16(uint32(s) << 1));
    out[i] = stored;
    p2 = int16(p1);
    p1 = stored;
  }
  hist[0] = p1;
  hist[1] = p2;
}

// Filter arithmetic shared by the two table-driven alternatives.
int32 WaveFilter(int32 filter, int32 v, int32 p1, int32 p2, bool second) {
  int32 q = p1 & ~3;
  switch (filter) {
    case 1:
      return v + p1 - (p1 >> 4);
    case 2:
      if (second) return v - p2 + (p2 >> 4) + 2 * q - 3 * (q >> 5);
      return v - p2 + (p2 >> 4) + 2 * q - (q >> 4) - (q >> 5);
    case 3:
      if (second) q = p1;
      return v - p2 + (p2 >> 3) + (p2 >> 4) + 2 * q - (q >> 3) - (q >> 4) - (q >> 6);
    default:
      return v;
  }
}

// SMP12CLIP16: both values to the 16-bit range.
inline void SMP12CLIP16(int32 *a, int32 *b) {
  *a = Clamp16(*a);
  *b = Clamp16(*b);
}

// BREWave and BREWave2: 16 samples straight into the doubled domain.
void BREWave(const uint8 *data, int16 *out, int32 *prev0, int32 *prev1, bool second) {
  const int32 range = data[0] >> 4;
  const int32 filter = (data[0] >> 2) & 3;
  int32 p1 = *prev0, p2 = *prev1;
  for (int i = 0; i < 16; i += 2) {
    int32 pair[2];
    for (int k = 0; k < 2; k++) {
      int32 n = Nibble(data, i + k);
      int32 v;
      if (!second) {
        v = int32(uint32(n) << (range > 12 ? 12 : range));
      } else if (filter == 0) {
        v = int32(uint32(n) << (range > 12 ? range - 4 : range));
      } else {
        static const int32 kShift[16] = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13};
        v = int32(int16(uint16(uint32(n) << 12))) >> kShift[range];
      }
      int32 r = WaveFilter(filter, v, p1, p2, second);
      if (filter == 0 && second) {
        int32 dummy = 0;
        SMP12CLIP16(&r, &dummy);
      }
      pair[k] = Wrap16(r);
      p2 = Wrap16(p1);
      p1 = (filter == 2 || filter == 3) ? r : pair[k];
    }
    out[i] = int16(pair[0]);
    out[i + 1] = int16(pair[1]);
  }
  *prev0 = p1;
  *prev1 = p2;
}

}  // namespace

void DecodeBlockAsm(const uint8 *data, int16 *out, int32 *prev0, int32 *prev1) {
  BREWave(data, out, prev0, prev1, false);
}

void DecodeBlockAsm2(const uint8 *data, int16 *out, int32 *prev0, int32 *prev1) {
  BREWave(data, out, prev0, prev1, true);
}

void AltDecodeBlock2(Channel *ch) {
  if (ch->brr_addr > 0xFFF7) {
    ch->end_block = 1;
    ch->block_loops = 0;
    std::memset(ch->block_samples, 0, sizeof(ch->block_samples));
    ch->block_ptr = ch->block_samples;
    return;
  }
  uint8 block[9];
  FetchBlock(ch->brr_addr, block);
  TakeHeader(ch, block[0]);
  const int32 range = block[0] >> 4;
  const int32 filter = (block[0] >> 2) & 3;
  int32 p1 = ch->hist[0], p2 = ch->hist[1];
  for (int i = 0; i < 16; i++) {
    int32 n = Nibble(block, i);
    int32 v = int32(uint32(n) << (range > 12 ? range - 4 : range));
    int32 s, stored;
    switch (filter) {
      case 1:
        s = v + int32(double(p1) * 15 * 0.0625);
        break;
      case 2:
        s = int32(int64(v) * 256 + int64(p1 & ~2) * 488 - int64(p2) * 240) >> 8;
        break;
      case 3:
        s = v + int32(double(p1) * 115 * 0.015625 - double(p2) * 13 * 0.0625);
        break;
      default:
        s = v;
        break;
    }
    if (filter == 2) {
      stored = Wrap16(s);
      p2 = p1;
      p1 = stored;
    } else {
      stored = Clamp16(s);
      p2 = p1;
      p1 = s;
    }
    ch->block_samples[i] = int16(stored);
  }
  ch->hist[0] = p1;
  ch->hist[1] = p2;
  ch->block_ptr = ch->block_samples;
  ch->brr_addr += 9;
}

void DecodeBlock(Channel *ch) {
  const uint8 mode = Settings.alt_sample_decode;
  if (mode > 2) {
    AltDecodeBlock2(ch);
    return;
  }
  if (mode != 0) {
    if (ch->brr_addr > 0xFFF6) {
      ch->end_block = 1;
      ch->block_loops = 0;
      std::memset(ch->block_samples, 0, sizeof(ch->block_samples));
      ch->block_ptr = ch->block_samples;
      return;
    }
    uint8 block[9];
    FetchBlock(ch->brr_addr, block);
    TakeHeader(ch, block[0]);
    if (mode == 1)
      DecodeBlockAsm(block, ch->block_samples, &ch->hist[0], &ch->hist[1]);
    else
      DecodeBlockAsm2(block, ch->block_samples, &ch->hist[0], &ch->hist[1]);
    ch->block_ptr = ch->block_samples;
    ch->brr_addr += 9;
    return;
  }

  const uint32 a = ch->brr_addr;
  if (a > 0xFFF7) {
    ch->end_block = 1;
    ch->block_loops = 0;
    ch->block_ptr = ch->block_samples;
    return;
  }
  uint8 block[9];
  FetchBlock(a, block);
  TakeHeader(ch, block[0]);
  const bool caching = !Settings.no_sample_caching && IAPU.shadow_ram && IAPU.sample_cache;
  if (caching && CacheHit(a, block, ch->hist)) {
    // A copy: another voice may decode into the slot while this one still plays the block.
    std::memcpy(ch->block_samples, CacheSlot(a), sizeof(ch->block_samples));
    ch->block_ptr = ch->block_samples;
    ch->hist[0] = ch->block_samples[15];
    ch->hist[1] = ch->block_samples[14];
    ch->brr_addr = a + 9;
    return;
  }
  const int32 hist_before[2] = {ch->hist[0], ch->hist[1]};
  DecodeStandard(block, ch->block_samples, ch->hist);
  ch->block_ptr = ch->block_samples;
  if (caching) CacheStore(a, block, hist_before, ch->block_samples);
  ch->brr_addr = a + 9;
}

void MrvClearSampleCache() {
  if (IAPU.sample_cache) std::memset(IAPU.sample_cache, 0, 0x40000);
  std::memset(cache_valid, 0, sizeof(cache_valid));
}
