// DMA and HDMA.
//
// A general DMA runs whole inside the $420B write: its cost goes onto CPU.cycles at once, then
// the sound CPU and any scan-line events that fell due catch up. The A-bus side is read through
// one host base for the whole run; every byte of that run is kept inside the buffer the base
// points into, and a byte that would fall outside it is read from the block that really holds
// its address instead.
#include "core/dma.h"

#include <cstring>

#include "chips/sa1.h"
#include "chips/spc7110.h"
#include "core/bus_access.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "sound/apu.h"

DmaChannel DMA[8];
uint8 *HDMAMemPointers[8];
uint8 *HDMABasePointers[8];
const int32 HDMA_ModeByteCounts[8] = {1, 2, 2, 4, 4, 2, 2, 4};

namespace {

// B-register offsets of successive bytes, the pattern repeating.
struct Pattern {
  uint8 length;
  uint8 offsets[4];
};
// General DMA, both directions; modes 6 and 7 move nothing.
const Pattern kDmaPatterns[8] = {
    {1, {0}}, {2, {0, 1}}, {1, {0}}, {4, {0, 0, 1, 1}},
    {4, {0, 1, 2, 3}}, {2, {0, 1}}, {0, {0}}, {0, {0}},
};
// One HDMA line.
const uint8 kHdmaOffsets[8][4] = {
    {0}, {0, 1}, {0, 0}, {0, 0, 1, 1}, {0, 1, 2, 3}, {0, 1}, {0, 0}, {0, 0, 1, 1},
};

// ---- Host buffers a DMA may read ----

struct Range {
  uintptr_t lo, hi;  // [lo, hi)
};

inline Range MakeRange(const uint8 *p, size_t size) {
  const uintptr_t lo = reinterpret_cast<uintptr_t>(p);
  return Range{lo, p ? lo + size : lo};
}

// The buffer that holds host address q; an empty range when q lies in none of them.
Range BufferOf(uintptr_t q) {
  const Range ranges[] = {
      MakeRange(Memory.register_image, CMemory::BLOCK_SIZE),
      MakeRange(Memory.work_ram, CMemory::WORK_RAM_SIZE),
      MakeRange(Memory.sram_data, CMemory::SRAM_SIZE),
      MakeRange(Memory.vram, CMemory::VRAM_SIZE),
      MakeRange(Memory.bsx_ram, CMemory::BSX_RAM_SIZE),
      MakeRange(bytes0x2000, sizeof(bytes0x2000)),
      MakeRange(SFXPlotTable, CMemory::SFX_PLOT_TABLE_SIZE),
      MakeRange(s7r.stream_buf, sizeof(s7r.stream_buf)),
      MakeRange(Memory.sdd1_data, Memory.sdd1_data_size),
  };
  for (const Range &r : ranges)
    if (q >= r.lo && q < r.hi) return r;
  // Only SA-1 cartridges map it, so it is looked at last.
  const Range view = MakeRange(MrvSA1VectorView(), kSA1VectorViewSize);
  if (q >= view.lo && q < view.hi) return view;
  return Range{0, 0};
}

inline bool Inside(const Range &r, uintptr_t q, size_t n) {
  return q >= r.lo && q < r.hi && n <= r.hi - q;
}

// The source of one A-to-B run: base[p] for p in [p_lo, p_hi]; other positions are read from
// (bank << 16) + p.
struct Source {
  uintptr_t base;
  int32 p_lo, p_hi;
  uint8 bank;
  bool from_bus;  // positions outside the run go back to the address map

  void Bound(uintptr_t start) {
    // The buffer holding the run's first byte bounds every later byte.
    const Range r = BufferOf(start);
    p_lo = 0;
    p_hi = -1;
    if (r.hi <= r.lo) return;
    const intptr_t lo = static_cast<intptr_t>(r.lo - base);
    const intptr_t hi = static_cast<intptr_t>(r.hi - base) - 1;
    p_lo = static_cast<int32>(lo < 0 ? 0 : (lo > 0x10000 ? 0x10000 : lo));
    p_hi = static_cast<int32>(hi > 0xFFFF ? 0xFFFF : (hi < -1 ? -1 : hi));
  }

  uint8 At(uint32 p) const {
    if (static_cast<int32>(p) >= p_lo && static_cast<int32>(p) <= p_hi)
      return reinterpret_cast<const uint8 *>(base)[p];
    return from_bus ? MrvPlainByte((static_cast<uint32>(bank) << 16) | p) : 0;
  }
};

// ---- B-bus fast paths (the port logic of $2118/$2119 and $2180, repeated inline) ----

inline void VramWrite(uint8 byte, uint8 high) {
  IPPU.vram_read_fresh = 1;
  const uint32 a = (MrvTranslateVRAMAddress(PPU.vram_address) * 2u + high) & 0xFFFF;
  Memory.vram[a] = byte;
  IPPU.tile_cached[0][a >> 4] = 0;
  IPPU.tile_cached[1][a >> 5] = 0;
  IPPU.tile_cached[2][a >> 6] = 0;
  if (PPU.vram_step_on_high == high)
    PPU.vram_address = static_cast<uint16>(PPU.vram_address + PPU.vram_step);
}

inline void WramWrite(uint8 byte) {
  Memory.work_ram[PPU.wram_address & 0x1FFFF] = byte;
  PPU.wram_address = (PPU.wram_address + 1) & 0x1FFFF;
  Memory.register_image[0x2180] = byte;
}

// ---- S-DD1 ----

// The pack data for a request, or null (the request is then logged).
const uint8 *SDD1Lookup(const DmaChannel &d, uint32 count, uint32 *available) {
  const int32 group = (static_cast<int32>(d.a_bank) - 0xC0) >> 4;
  const uint8 v = Memory.register_image[0x4804 + group];
  const uint32 key = ((((static_cast<uint32>(d.a_bank) << 16) | d.a_address) & 0xFFFFF) << 4) | v;

  if (Memory.sdd1_index && Memory.sdd1_data) {
    for (uint32 i = 0; i < Memory.sdd1_index_entries; i++) {
      const uint8 *e = Memory.sdd1_index + 12 * i;
      if (MrvGetLE32(e) != key) continue;
      const uint32 offset = MrvGetLE32(e + 4);
      if (offset >= Memory.sdd1_data_size) break;  // a damaged entry: log and use the cartridge
      *available = Memory.sdd1_data_size - offset;
      return Memory.sdd1_data + offset;
    }
  }

  const uint8 rec[8] = {d.a_bank,
                        static_cast<uint8>(d.a_address >> 8),
                        static_cast<uint8>(d.a_address),
                        static_cast<uint8>(count >> 8),
                        static_cast<uint8>(count),
                        0,
                        0,
                        static_cast<uint8>(v | 0xF0)};
  const uint32 used = Memory.sdd1_log_count < 1024 ? Memory.sdd1_log_count : 1024;
  for (uint32 i = 0; i < used; i++) {
    const uint8 *r = Memory.sdd1_log + 8 * i;
    // The count is compared whole, so a 65536-byte request never matches.
    if (r[0] == rec[0] && r[1] == rec[1] && r[2] == rec[2] && r[3] == (count >> 8) &&
        r[4] == (count & 0xFF) && r[7] == rec[7])
      return nullptr;
  }
  if (Memory.sdd1_log_count < 1024) {
    std::memcpy(Memory.sdd1_log + 8 * Memory.sdd1_log_count, rec, sizeof(rec));
    Memory.sdd1_log_count++;
  }
  return nullptr;
}

// ---- SA-1 character conversion ----

// Scratch output of the conversion, inside the image block.
inline uint8 *Sa1Scratch() { return Memory.rom_image + 0x7F0000; }

// Converts the packed bitmap at the channel's source into console tiles in the scratch area.
void Sa1CharConversion(const DmaChannel &d, uint32 count) {
  const uint8 setup = Memory.register_image[0x2231];
  const uint32 n = 1u << ((setup >> 2) & 7);
  const uint32 b = (setup & 3) == 0 ? 8 : ((setup & 3) == 1 ? 4 : 2);
  const uint32 row_bytes = b * n;      // one pixel row of the bitmap
  const uint32 line_bytes = 8 * b * n; // one line of characters
  const uint32 tile_bytes = 8 * b;
  const uint32 start = (d.a_address / line_bytes) * line_bytes;

  const uint32 first = (static_cast<uint32>(d.a_bank) << 16) + start;
  uint8 *base = GetBasePointer(first);
  const uintptr_t s0 = base ? reinterpret_cast<uintptr_t>(base) + start : 0;
  const Range buf = BufferOf(s0);
  auto src = [&](uintptr_t q) -> uint8 {
    return Inside(buf, q, 1) ? *reinterpret_cast<const uint8 *>(q) : 0;
  };

  // A last tile may run up to 63 bytes past count; the scratch area has room for that.
  uint8 *const out_start = Sa1Scratch();
  uint8 *const out_end = out_start + count;
  uint8 *o = out_start;
  uintptr_t s = s0;
  uint32 part = line_bytes - (d.a_address % line_bytes);
  uint32 chars = part / tile_bytes;
  uint32 consumed = 0;
  while (consumed < count) {
    for (uint32 j = 0; j < chars && o < out_end; j++) {
      const uintptr_t column = s + (n - chars + j) * b;
      for (uint32 r = 0; r < 8; r++) {
        const uintptr_t row = column + r * row_bytes;
        uint8 planes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (uint32 k = 0; k < b; k++) {
          uint8 byte = src(row + k);
          const uint32 pixels = 8 / b;  // pixels per byte
          for (uint32 px = 0; px < pixels; px++) {
            for (uint32 bit = 0; bit < b; bit++) {
              planes[bit] = static_cast<uint8>((planes[bit] << 1) | (byte & 1));
              byte >>= 1;
            }
          }
        }
        // Planes go to o[0], o[1], o[16], o[17], o[32], o[33], o[48], o[49].
        for (uint32 bit = 0; bit < b; bit++) o[(bit >> 1) * 16 + (bit & 1)] = planes[bit];
        o += 2;
      }
      o += (b == 2) ? 0 : (b == 4 ? 16 : 48);
    }
    consumed += part;
    s += line_bytes;
    part = line_bytes;
    chars = n;
  }
}

// ---- HDMA beside a general DMA ----

// Channels of the $420B write still waiting for their turn; an HDMA on a channel takes it out.
uint8 dma_waiting = 0;

// Master cycles from now until the HDMA next works on channel x (its line at H-blank start, or
// the frame start that loads its table), or -1 when that lies beyond span cycles.
int32 CyclesToHDMA(uint8 x, int32 span) {
  const uint8 bit = static_cast<uint8>(1 << x);
  const bool enabled = !Settings.no_hdma && (Memory.register_image[0x420C] & bit);
  bool running = (IPPU.hdma_channels & bit) != 0;
  if ((!running && !enabled) || Settings.cycles_per_line <= 0) return -1;
  const uint32 lines = Settings.pal ? 312u : 262u;
  const uint32 height = PPU.screen_height;
  uint32 line = CPU.scanline;
  int32 line_start = -CPU.cycles;  // cycles from now to the start of the current line
  // This line's H-blank start is still ahead while it, or an H-timer before it, is pending.
  bool hblank_ahead = CPU.next_event_kind == EVENT_HBLANK_START ||
                      CPU.next_event_kind == EVENT_HTIMER_BEFORE_HBLANK;
  for (;;) {
    // An H-blank start already past, its event not yet run, came before this transfer.
    const int32 t = line_start + Settings.hblank_start_cycle;
    if (hblank_ahead && running && line <= height && t >= 0) return t > span ? -1 : t;
    line_start += Settings.cycles_per_line;
    if (line_start > span) return -1;
    hblank_ahead = true;
    if (++line >= lines) {
      line = 0;
      // A frame start already past still loads the table after this transfer: cut at once,
      // so that it reads the A address as it was.
      if (enabled) return line_start < 0 ? 0 : line_start;
    }
    if (line == height + 1) running = false;
  }
}

}  // namespace

// A byte of the A bus read without the side effects or costs of the bus: host memory of the
// address's own block when it has some, else the open bus.
uint8 MrvPlainByte(uint32 address) {
  const uint8 *p = MrvGetMemPointer(address & 0xFFFFFF);
  if (p) {
    const uintptr_t q = reinterpret_cast<uintptr_t>(p);
    if (Inside(BufferOf(q), q, 1)) return *p;
  }
  return OpenBus;
}

void MrvDoDMA(uint8 channel) {
  if (channel > 7 || CPU.in_dma) return;
  CPU.in_dma = 1;

  DmaChannel &d = DMA[channel];
  uint8 *const image = Memory.register_image;
  const uint32 full_count = d.byte_count ? d.byte_count : 0x10000;
  // An HDMA on the channel cuts the transfer off: only the bytes that fit before it move, and
  // the channel's HDMA goes on with its own table address, data address and line count.
  uint32 count = full_count;
  const int32 hdma_in = CyclesToHDMA(channel, 8 * static_cast<int32>(full_count) + 8);
  const bool cut = hdma_in >= 0;
  if (cut) count = hdma_in >= 8 ? static_cast<uint32>(hdma_in - 8) / 8 : 0;
  int32 step = d.a_fixed ? 0 : (d.a_decrement ? -1 : 1);
  const uint8 mode = d.transfer_mode & 7;

  // Work RAM to work RAM through $2180: nothing is copied.
  if ((d.a_bank == 0x7E || d.a_bank == 0x7F) && d.b_address == 0x80) {
    d.a_address = static_cast<uint16>(d.a_address + count);
  } else {
    if ((d.b_address == 0x18 || d.b_address == 0x19) && IPPU.render_this_frame &&
        IPPU.previous_line != IPPU.current_line)
      MrvUpdateScreen();

    // Chip hooks: each may supply the source of an A-to-B run.
    const uint8 *sdd1_source = nullptr;
    uint32 sdd1_available = 0;
    if (Settings.has_sdd1) {
      if (d.a_fixed && image[0x4801]) {
        step = d.a_decrement ? -1 : 1;
        sdd1_source = SDD1Lookup(d, count, &sdd1_available);
      }
      image[0x4801] = 0;
    }

    static uint8 spc7110_run[0x10000];
    const uint8 *spc7110_source = nullptr;
    if (Settings.has_spc7110 && (d.a_address == 0x4800 || d.a_bank == 0x50)) {
      const uint32 i = ((s7r.reg_4805 | (s7r.reg_4806 << 8)) * s7r.entry_stride + s7r.stream_pos) &
                       0xFFFF;
      // The stream wraps from $FFFF to 0; the run is copied out so it reads in one piece.
      for (uint32 k = 0; k < count; k++) spc7110_run[k] = s7r.stream_buf[(i + k) & 0xFFFF];
      spc7110_source = spc7110_run;
      const uint16 left = static_cast<uint16>((s7r.reg_4809 | (s7r.reg_480A << 8)) - count);
      s7r.reg_4809 = static_cast<uint8>(left);
      s7r.reg_480A = static_cast<uint8>(left >> 8);
      s7r.stream_pos = (s7r.stream_pos + count) & 0xFFFF;
      step = 1;
      d.a_address = static_cast<uint16>(d.a_address - count);
    }

    const uint8 *sa1_source = nullptr;
    if (d.b_address == 0x18 && SA1.char_conv_state && (d.a_bank & 0xF0) == 0x40) {
      Sa1CharConversion(d, count);
      sa1_source = Sa1Scratch();
    }

    if (d.b_to_a) {
      const Pattern &pat = kDmaPatterns[mode];
      if (pat.length) {
        for (uint32 k = 0; k < count; k++) {
          const uint8 byte = MrvGetPPU(static_cast<uint16>(0x2100 + d.b_address + pat.offsets[k % pat.length]));
          MrvSetByte(byte, (static_cast<uint32>(d.a_bank) << 16) + d.a_address);
          d.a_address = static_cast<uint16>(d.a_address + step);
        }
      }
    } else {
      CPU.cycles += 8 * static_cast<int32>(count) + 8;

      Source src{};
      src.bank = d.a_bank;
      uint32 p = d.a_address;
      const uint8 *hook = spc7110_source ? spc7110_source : (sdd1_source ? sdd1_source : sa1_source);
      if (hook) {
        p = 0;
        src.base = reinterpret_cast<uintptr_t>(hook);
        src.from_bus = false;
        const size_t size = spc7110_source ? sizeof(spc7110_run)
                                           : (sdd1_source ? sdd1_available : 0x10000);
        // Hook data is read forwards from its start; wrapping positions stay inside it.
        src.p_lo = 0;
        src.p_hi = static_cast<int32>((size < 0x10000 ? size : 0x10000) - 1);
      } else {
        const uint32 a = (static_cast<uint32>(d.a_bank) << 16) + d.a_address;
        uint8 *base = GetBasePointer(a);
        if (!base) base = Memory.rom_image;
        src.base = reinterpret_cast<uintptr_t>(base);
        src.from_bus = true;
        src.Bound(src.base + p);
      }
      if (step > 0)
        d.a_address = static_cast<uint16>(d.a_address + count);
      else if (step < 0)
        d.a_address = static_cast<uint16>(d.a_address - count);

      const uint16 b = d.b_address;
      auto next = [&]() -> uint8 {
        const uint8 byte = src.At(p);
        p = (p + step) & 0xFFFF;
        return byte;
      };

      switch (mode) {
        case 0:
        case 2:
          switch (b) {
            case 0x04:
              for (uint32 k = 0; k < count; k++) {
                const uint8 byte = next();
                MrvOAMDataWrite(byte);
                image[0x2104] = byte;
              }
              break;
            case 0x18:
            case 0x19:
              IPPU.vram_read_fresh = 1;
              for (uint32 k = 0; k < count; k++) VramWrite(next(), b == 0x19);
              break;
            case 0x22:
              for (uint32 k = 0; k < count; k++) MrvCGRAMDataWrite(next());
              break;
            case 0x80:
              for (uint32 k = 0; k < count; k++) WramWrite(next());
              break;
            default:
              for (uint32 k = 0; k < count; k++) MrvSetPPU(next(), static_cast<uint16>(0x2100 + b));
              break;
          }
          break;
        case 1:
        case 5: {
          uint32 left = count;
          if (b == 0x18) {
            for (; left >= 2; left -= 2) {
              VramWrite(next(), 0);
              VramWrite(next(), 1);
            }
            if (left) VramWrite(next(), 0);
          } else {
            for (; left >= 2; left -= 2) {
              MrvSetPPU(next(), static_cast<uint16>(0x2100 + b));
              MrvSetPPU(next(), static_cast<uint16>(0x2101 + b));
            }
            if (left) MrvSetPPU(next(), static_cast<uint16>(0x2100 + b));
          }
          break;
        }
        case 3:
        case 4: {
          const Pattern &pat = kDmaPatterns[mode];
          for (uint32 k = 0; k < count; k++)
            MrvSetPPU(next(), static_cast<uint16>(0x2100 + b + pat.offsets[k & 3]));
          break;
        }
        default:  // modes 6 and 7 move nothing
          break;
      }
    }

    // Catch-up: the sound CPU, then every scan-line event that fell due.
    MrvAPUExecuteAfterDMA();
    while (CPU.cycles > CPU.next_event) MrvDoHBlankProcessing();
  }

  const uint32 r = 0x4300 + 16u * channel;
  image[r + 2] = static_cast<uint8>(d.a_address);
  image[r + 3] = static_cast<uint8>(d.a_address >> 8);
  if (cut) {
    // The count keeps what was left; the data address belongs to the HDMA.
    d.byte_count = static_cast<uint16>(full_count - count);
  } else {
    d.indirect_address = 0;
    d.byte_count = 0;
  }
  image[r + 5] = static_cast<uint8>(d.byte_count);
  image[r + 6] = static_cast<uint8>(d.byte_count >> 8);
  CPU.in_dma = 0;
}

void MrvStartDMA(uint8 channels) {
  // In channel order; an HDMA that runs during an earlier channel's transfer takes its own
  // channel out before that one starts.
  dma_waiting = channels;
  for (uint8 n = 0; n < 8; n++) {
    const uint8 bit = static_cast<uint8>(1 << n);
    if (!(dma_waiting & bit)) continue;
    dma_waiting &= static_cast<uint8>(~bit);
    MrvDoDMA(n);
  }
  dma_waiting = 0;
}

void MrvStartHDMA() {
  IPPU.hdma_channels = Settings.no_hdma ? 0 : Memory.register_image[0x420C];
  IPPU.hdma_started = 1;
  dma_waiting &= static_cast<uint8>(~IPPU.hdma_channels);
  for (int x = 0; x < 8; x++) {
    if (IPPU.hdma_channels & (1 << x)) {
      DMA[x].line_count = 0;
      DMA[x].first_line = 1;
      DMA[x].table_address = DMA[x].a_address;
    }
    HDMAMemPointers[x] = nullptr;
  }
}

uint8 MrvDoHDMA(uint8 mask) {
  uint8 *const image = Memory.register_image;
  dma_waiting &= static_cast<uint8>(~mask);
  for (int x = 0; x < 8; x++) {
    const uint8 bit = static_cast<uint8>(1 << x);
    if (!(mask & bit)) continue;
    DmaChannel &d = DMA[x];
    const uint32 table_bank = static_cast<uint32>(d.a_bank) << 16;

    if (d.line_count == 0) {
      const uint8 line = MrvGetByte(table_bank + d.table_address);
      if (line == 0x80) {
        d.first_line_only = 1;
        d.line_count = 128;
      } else {
        d.first_line_only = (line & 0x80) ? 0 : 1;
        d.line_count = line & 0x7F;
      }
      // HDMA to the VRAM data port is not performed.
      if (d.line_count == 0 || d.b_address == 0x18) {
        mask &= static_cast<uint8>(~bit);
        if (HDMAMemPointers[x]) {
          const ptrdiff_t advanced = HDMAMemPointers[x] - HDMABasePointers[x];
          d.indirect_address = static_cast<uint16>(d.indirect_address + advanced);
        }
        image[0x4305 + 16 * x] = static_cast<uint8>(d.indirect_address);
        image[0x4306 + 16 * x] = static_cast<uint8>(d.indirect_address >> 8);
        continue;
      }
      d.table_address++;
      d.first_line = 1;
      if (d.hdma_indirect) {
        d.indirect_bank = image[0x4307 + 16 * x];
        d.indirect_address = MrvGetWord(table_bank + d.table_address);
        d.table_address = static_cast<uint16>(d.table_address + 2);
      } else {
        d.indirect_bank = d.a_bank;
        d.indirect_address = d.table_address;
      }
      HDMAMemPointers[x] = HDMABasePointers[x] =
          MrvGetMemPointer((static_cast<uint32>(d.indirect_bank) << 16) + d.indirect_address);
    } else if (!HDMAMemPointers[x]) {
      if (!d.hdma_indirect) {
        d.indirect_bank = d.a_bank;
        d.indirect_address = d.table_address;
      }
      HDMAMemPointers[x] = HDMABasePointers[x] =
          MrvGetMemPointer((static_cast<uint32>(d.indirect_bank) << 16) + d.indirect_address);
    }

    if (!HDMAMemPointers[x]) {
      // The data has no host memory: the channel stops for this frame.
      mask &= static_cast<uint8>(~bit);
      continue;
    }

    if (!d.first_line_only || d.first_line) {
      if (d.b_address == 0x04 && SNESGameFixes.hdma_oam_address_fix) {
        PPU.oam_address = 0x10C;
        PPU.oam_byte_flip = 0;
      }
      const uint8 mode = d.transfer_mode & 7;
      const int32 n = HDMA_ModeByteCounts[mode];
      CPU.cycles += 8 * n;

      // The data pointer advances line by line without a new look-up; once it would leave
      // its buffer the bytes come from the block that holds their address.
      uint8 bytes[4];
      const uintptr_t q = reinterpret_cast<uintptr_t>(HDMAMemPointers[x]);
      if (Inside(BufferOf(q), q, static_cast<size_t>(n))) {
        std::memcpy(bytes, HDMAMemPointers[x], static_cast<size_t>(n));
      } else {
        const uint32 data_bank = static_cast<uint32>(d.indirect_bank) << 16;
        for (int32 k = 0; k < n; k++)
          bytes[k] = MrvPlainByte(data_bank | static_cast<uint16>(d.indirect_address + k));
      }
      HDMAMemPointers[x] += n;
      for (int32 k = 0; k < n; k++)
        MrvSetPPU(bytes[k], static_cast<uint16>(0x2100 + d.b_address + kHdmaOffsets[mode][k]));

      if (!d.hdma_indirect) d.table_address = static_cast<uint16>(d.table_address + n);
      d.indirect_address = static_cast<uint16>(d.indirect_address + n);
      d.first_line = 0;
    }
    d.line_count--;
  }
  return mask;
}

void MrvResetDMA() {
  uint8 *const image = Memory.register_image;
  for (int x = 0; x < 8; x++) {
    DmaChannel &d = DMA[x];
    d.b_to_a = 0;
    d.hdma_indirect = 0;
    d.a_fixed = 1;
    d.a_decrement = 0;
    // $FF as a $43x0 write would leave it: the mode is three bits.
    d.transfer_mode = 7;
    d.a_bank = 0xFF;
    d.a_address = 0xFFFF;
    d.table_address = 0xFFFF;
    d.b_address = 0xFF;
    d.byte_count = 0xFFFF;
    if (image) {
      for (int r = 0; r <= 0xB; r++) image[0x4300 + 16 * x + r] = 0xFF;
      image[0x430F + 16 * x] = 0xFF;
    }
  }
}
