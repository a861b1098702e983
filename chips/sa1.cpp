// SA-1 registers ($2200-$23FF), its memory map and BW-RAM views, its DMA and character
// conversion, the arithmetic unit and the bit reader, and the SA-1's resets.
#include "chips/sa1.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/globals.h"

// Centres on MrvSetSA1, where a register write can start arithmetic, a copy, a conversion or an
// interrupt that is dealt with before the write returns. Those helpers read their operands from
// the register image, so whether a case stores its byte before or after acting matters. The SA-1's
// bus accesses go through SA1.read_map and SA1.write_map, whose entries are either a host base or
// a code for a special view. Window pointers, pixel depth and unpacked flags are derived from
// registers, and MrvFixSA1AfterSnapshotLoad rebuilds them after a state load.
Sa1State SA1;
CpuRegisters SA1Registers;

namespace {

uint8 &Reg(uint32 address) { return Memory.register_image[address]; }
uint8 *IRam() { return Memory.register_image + 0x3000; }

// Character-conversion buffer: eight 16-byte slots, also the type-1 output area.
uint8 *CharConvBuffer() { return Memory.rom_image + 0x7F0000; }

// Battery-RAM offsets always stay inside the 128 KB buffer, whatever the header's mask says.
constexpr uint32 kSramWrap = CMemory::SRAM_SIZE - 1;

// Masking wraps correctly only because the buffer size is a power of two.
uint8 &SramAt(uint32 offset) { return Memory.sram_data[offset & kSramWrap]; }

// Offset of a BW-RAM window inside the battery RAM.
uint32 WindowOffset() {
  // Turns the window pointer back into an offset, so that additions to it can wrap through SramAt.
  return static_cast<uint32>(SA1.bwram_window - Memory.sram_data) & kSramWrap;
}

// --- Bitmap views ------------------------------------------------------------------------------

uint8 BitmapRead(uint32 base, uint32 p, bool two_bpp) {
  // The leftmost pixel sits in the lowest bits. Pixel 5 is byte 1, shift 2 at two bits per pixel,
  // and byte 2, shift 4 at four bits.
  if (two_bpp) {
    uint8 b = SramAt(base + ((p >> 2) & 0xFFFF));
    return (b >> ((p & 3) * 2)) & 3;
  }
  uint8 b = SramAt(base + ((p >> 1) & 0xFFFF));
  return (b >> ((p & 1) * 4)) & 0xF;
}

void BitmapWrite(uint32 base, uint32 p, bool two_bpp, uint8 value) {
  if (two_bpp) {
    uint8 &b = SramAt(base + ((p >> 2) & 0xFFFF));
    // Only this pixel's bits change; its neighbours in the byte are written back as they were.
    uint32 shift = (p & 3) * 2;
    b = static_cast<uint8>((b & ~(3u << shift)) | ((value & 3u) << shift));
  } else {
    uint8 &b = SramAt(base + ((p >> 1) & 0xFFFF));
    uint32 shift = (p & 1) * 4;
    b = static_cast<uint8>((b & ~(0xFu << shift)) | ((value & 0xFu) << shift));
  }
}

// Reads the register itself, while MrvSA1GetByteGeneral uses the cached SA1.bitmap_bpp; a change
// to $223F has to reach both.
bool RegisterTwoBpp() { return (Reg(0x223F) & 0x80) != 0; }

uint32 LowSramMask() { return Memory.sram_mask & 0xFFFF; }

uint32 HSramOffset(uint32 address) {
  // Each bank adds another 8 KB: $31:6000 gives 0 + ($10000 >> 3), offset $2000.
  uint32 n = (address & 0x7FFF) - 0x6000 + ((address & 0xF0000) >> 3);
  return (n & 0xFFFF) & LowSramMask();
}

// --- Arithmetic --------------------------------------------------------------------------------

int64 Product() {
  // Here math_b counts as signed, though the divide in MathOperate takes the same register as
  // unsigned.
  return static_cast<int64>(static_cast<int32>(SA1.math_a) *
                            static_cast<int32>(static_cast<int16>(SA1.math_b)));
}

void MathOperate() {
  switch (SA1.math_mode) {
    case 0:
      SA1.math_result = Product();
      break;
    case 1: {
      const int32 n = SA1.math_a;
      const uint32 d = SA1.math_b;
      uint32 word;
      if (d == 0) {
        // Dividing by zero yields quotient 0 and the dividend as remainder.
        word = static_cast<uint32>(n) << 16;
      } else {
        // C++ division truncates towards zero: -7 / 2 gives quotient -3 and remainder -1, packed
        // as $FFFD in the low half and $FFFF in the high half.
        const int32 q = n / static_cast<int32>(d);
        const int32 r = n - q * static_cast<int32>(d);
        word = (static_cast<uint32>(q) & 0xFFFF) | (static_cast<uint32>(r) << 16);
      }
      // The cast sign-extends bit 31, which fills the fifth result byte read at $230A.
      SA1.math_result = static_cast<int32>(word);
      break;
    }
    default: {
      // Modes 2 and 3 add to the running sum. The addition is unsigned because signed overflow is
      // undefined in C++.
      SA1.math_result = static_cast<int64>(static_cast<uint64>(SA1.math_result) +
                                           static_cast<uint64>(Product()));
      if ((static_cast<uint64>(SA1.math_result) >> 32) & 0xFFFFFF) SA1.math_overflow = 1;
      break;
    }
  }
}

// --- DMA helpers -------------------------------------------------------------------------------

// The buffer a host pointer lies in, as [start, end); null when it is none of ours.
struct Span {
  const uint8 *start;
  const uint8 *end;
};

Span BufferOf(const uint8 *p) {
  const Span spans[] = {
      {Memory.register_image, Memory.register_image + CMemory::BLOCK_SIZE},
      {Memory.sram_data, Memory.sram_data + CMemory::SRAM_SIZE},
      {Memory.work_ram, Memory.work_ram + CMemory::WORK_RAM_SIZE},
  };
  for (const Span &s : spans)
    if (s.start && p >= s.start && p < s.end) return s;
  return {nullptr, nullptr};
}

void RaiseSA1Irq(uint8 flag_bit, uint8 source) {
  // The flag is recorded even when $220A masks it; enabling the bit later raises the interrupt
  // from the recorded flag.
  Reg(0x2301) |= flag_bit;
  if (Reg(0x220A) & flag_bit) {
    SA1.run_flags |= SA1_FLAG_IRQ_PENDING;
    SA1.irq_sources |= source;
  }
}

void WriteControl(uint8 v) {
  SA1.held = (v & 0x60) != 0;
  // Only the change of bit 5 from 1 to 0 resets the processor. This needs the old $2200, so
  // MrvSetSA1 stores the new byte after this call.
  if (!(v & 0x20) && (Reg(0x2200) & 0x20)) MrvSA1Reset();
  if (v & 0x80) {
    Reg(0x2301) |= 0x80;
    if (Reg(0x220A) & 0x80) {
      SA1.run_flags |= SA1_FLAG_IRQ_PENDING;
      SA1.irq_sources |= SA1_IRQ_SOURCE_CPU;
      // opcode_table is null until a reset or a state load has chosen one, and the processor
      // cannot run without it.
      SA1.running = (!SA1.held && SA1.opcode_table) ? 1 : 0;
    }
  }
  if (v & 0x10) Reg(0x2301) |= 0x10;
}

void ConvertRows() {
  // Requires bits 7 and 5 of $2230 set and bit 4 clear; any other setting ignores the pixel rows.
  if ((Reg(0x2230) & 0xB0) != 0xA0) return;
  const uint8 slot = SA1.char_conv_state & 7;
  // $2240-$224F hold two rows of eight pixels, so four slots make one 8x8 tile.
  std::memcpy(CharConvBuffer() + slot * 16, &Reg(0x2240), 16);
  // The slot number must advance before MrvSA1CharConv2 runs, because that function tells the
  // finished half from it: 4 means the first half, 0 the second.
  SA1.char_conv_state = static_cast<uint8>((slot + 1) & 7);
  if (slot == 3 || slot == 7) MrvSA1CharConv2();
}

// While $2209 bit 4 or 6 hands the S-CPU its NMI or IRQ vector from $220C-$220F, every S-CPU
// read of $00:FFEA-$FFEB or $00:FFEE-$FFEF returns those registers: the chip cannot tell a
// vector fetch from a read. The S-CPU's block $00:F000 then reads a copy of bank $00's ROM half
// with the registers in place, so the bus itself needs no test. The copy spans the whole bank
// (and a guard) because code entered in that block takes its base from it.
uint8 vector_view[kSA1VectorViewSize];
// The ROM entry that the view displaces, kept so that MapVectorView can put it back.
MapEntry vector_rom_entry;
constexpr uint32 kVectorBlock = 0x00F;

void MapVectorView() {
  if (!Settings.has_sa1) return;
  MapEntry &block = Memory.read_map[kVectorBlock];
  const MapEntry view = MrvMapEntry(vector_view, 0);
  // If the block no longer holds the view, something has mapped ROM there since. That entry has to
  // be saved and the copy renewed, or the view would show the old bank.
  const bool fresh = block != view;
  if (fresh) vector_rom_entry = block;
  const uint8 select = Reg(0x2209) & 0x50;
  if (!select) {
    block = vector_rom_entry;
    return;
  }
  const uint8 *rom = MrvMapByte(vector_rom_entry, 0);
  if (fresh) std::memcpy(vector_view + 0x8000, rom + 0x8000, 0x8000);
  const bool nmi = select & 0x10, irq = select & 0x40;
  // The registers are copied in on each call, and a vector not selected gets its ROM bytes back,
  // since the previous call may have replaced them.
  vector_view[0xFFEA] = nmi ? Reg(0x220C) : rom[0xFFEA];
  vector_view[0xFFEB] = nmi ? Reg(0x220D) : rom[0xFFEB];
  vector_view[0xFFEE] = irq ? Reg(0x220E) : rom[0xFFEE];
  vector_view[0xFFEF] = irq ? Reg(0x220F) : rom[0xFFEF];
  block = view;
}

}  // namespace

const uint8 *MrvSA1VectorView() { return vector_view; }

// --- Register window -----------------------------------------------------------------------------

void MrvSetSA1(uint8 byte, uint16 address) {
  if (address < 0x2200 || address > 0x22FF) return;
  // The previous value lets the enable registers act on a 0 to 1 change only.
  const uint8 old = Reg(address);
  switch (address) {
    case 0x2200:
      WriteControl(byte);
      break;
    case 0x2201:
      // Enabling an interrupt whose flag is already waiting in $2300 raises it at once.
      if ((byte & 0x80) && !(old & 0x80) && (Reg(0x2300) & 0x80)) MrvSetIRQ(IRQ_SOURCE_SA1);
      if ((byte & 0x20) && !(old & 0x20) && (Reg(0x2300) & 0x20)) MrvSetIRQ(IRQ_SOURCE_SA1_DMA);
      break;
    case 0x2202:
      if (byte & 0x80) {
        Reg(0x2300) &= static_cast<uint8>(~0x80);
        MrvClearIRQ(IRQ_SOURCE_SA1);
      }
      if (byte & 0x20) {
        Reg(0x2300) &= static_cast<uint8>(~0x20);
        MrvClearIRQ(IRQ_SOURCE_SA1_DMA);
      }
      break;
    case 0x2209:
      Reg(0x2209) = byte;
      if (byte & 0x80) Reg(0x2300) |= 0x80;
      // The request reaches the S-CPU only if $2201 enables it; otherwise the flag stays in $2300
      // until it is enabled or acknowledged.
      if (byte & Reg(0x2201) & 0x80) MrvSetIRQ(IRQ_SOURCE_SA1);
      break;
    case 0x220A: {
      static const uint8 kSources[3][2] = {{0x80, SA1_IRQ_SOURCE_CPU},
                                           {0x40, SA1_IRQ_SOURCE_TIMER},
                                           {0x20, SA1_IRQ_SOURCE_DMA}};
      for (const auto &s : kSources) {
        if ((byte & s[0]) && !(old & s[0]) && (Reg(0x2301) & s[0])) {
          SA1.run_flags |= SA1_FLAG_IRQ_PENDING;
          SA1.irq_sources |= s[1];
        }
      }
      break;
    }
    case 0x220B:
      for (uint8 bit : {uint8(0x80), uint8(0x40), uint8(0x20)}) {
        if (byte & bit) {
          // One bit clears both the source and the flag, so the SA1_IRQ_SOURCE_ values must match
          // the bit positions in $2301.
          SA1.irq_sources &= static_cast<uint8>(~bit);
          Reg(0x2301) &= static_cast<uint8>(~bit);
        }
      }
      if (byte & 0x10) Reg(0x2301) &= static_cast<uint8>(~0x10);
      // The pending mark may go only when the last source has been acknowledged, or another
      // waiting interrupt would be lost.
      if (!SA1.irq_sources) SA1.run_flags &= ~SA1_FLAG_IRQ_PENDING;
      break;
    case 0x2211:
      std::printf("Timer reset\n");
      break;
    case 0x2212:
      // Timer writes are logged and stored, nothing more. The log joins the new byte with the half
      // already stored, because this byte reaches the register image only after the switch.
      std::printf("H-Timer %04x\n", (Reg(0x2213) << 8) | byte);
      break;
    case 0x2213:
      std::printf("H-Timer %04x\n", (byte << 8) | Reg(0x2212));
      break;
    case 0x2214:
      std::printf("V-Timer %04x\n", (Reg(0x2215) << 8) | byte);
      break;
    case 0x2215:
      std::printf("V-Timer %04x\n", (byte << 8) | Reg(0x2214));
      break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223:
      MrvSetSA1MemMap(address - 0x2220, byte);
      break;
    case 0x2224:
      // This window is separate from SA1.bwram_window, which $2225 moves.
      Memory.bwram_window = Memory.sram_data + (byte & 7) * 0x2000;
      break;
    case 0x2225:
      if (byte != old) MrvSA1SetBWRAMMemMap(byte);
      break;
    case 0x2231:
      // Writing bit 7 sends the next pixel rows to slot 0 again.
      if (byte & 0x80) SA1.char_conv_state = 0;
      break;
    case 0x2236:
      // Stored first, since MrvSA1DMA reads the destination back from the registers.
      Reg(address) = byte;
      // An I-RAM destination needs only two address bytes, so this one starts the copy. A BW-RAM
      // destination needs the third and starts at $2237.
      if ((Reg(0x2230) & 0xA4) == 0x80) {
        MrvSA1DMA();
      } else if ((Reg(0x2230) & 0xB0) == 0xB0) {
        Reg(0x2300) |= 0x20;
        if (Reg(0x2201) & 0x20) MrvSetIRQ(IRQ_SOURCE_SA1_DMA);
        SA1.char_conv_state = 1;
      }
      break;
    case 0x2237:
      Reg(address) = byte;
      if ((Reg(0x2230) & 0xA4) == 0x84) MrvSA1DMA();
      break;
    case 0x223F:
      SA1.bitmap_bpp = (byte & 0x80) ? 2 : 4;
      break;
    case 0x224F:
      Reg(address) = byte;
      ConvertRows();
      break;
    case 0x2250:
      // Selecting a summing mode clears the sum. The other modes keep the last result readable
      // until the next operation.
      if (byte & 2) SA1.math_result = 0;
      SA1.math_mode = byte & 3;
      break;
    case 0x2251:
      SA1.math_a = static_cast<int16>((static_cast<uint16>(SA1.math_a) & 0xFF00) | byte);
      break;
    case 0x2252:
      SA1.math_a = static_cast<int16>((static_cast<uint16>(SA1.math_a) & 0x00FF) | (byte << 8));
      break;
    case 0x2253:
      SA1.math_b = static_cast<uint16>((SA1.math_b & 0xFF00) | byte);
      break;
    case 0x2254:
      SA1.math_b = static_cast<uint16>((SA1.math_b & 0x00FF) | (byte << 8));
      // The high byte of the second operand triggers the operation, so the other three operand
      // bytes must be in place. math_a survives, so it need not be written again.
      MathOperate();
      break;
    case 0x2258:
      // The new bit count must be in the register before the reader steps by it.
      Reg(address) = byte;
      MrvSA1ReadVariableLengthData(TRUE, FALSE);
      return;
    case 0x2259:
    case 0x225A:
    case 0x225B:
      Reg(address) = byte;
      // Any address byte restarts the reader at bit 0 and refills the data registers without
      // stepping; the refill after the last of the three bytes is the one that counts.
      SA1.bit_reader_shift = 0;
      MrvSA1ReadVariableLengthData(FALSE, TRUE);
      return;
    default:
      break;
  }
  Reg(address) = byte;
  // Runs after the store because MapVectorView reads these registers. $2220 is included because it
  // remaps bank $00 and so overwrites the view's map entry.
  if (address == 0x2209 || (address >= 0x220C && address <= 0x220F) || address == 0x2220)
    MapVectorView();
}

uint8 MrvGetSA1(uint16 address) {
  switch (address) {
    case 0x2300:
      return static_cast<uint8>((Reg(0x2209) & 0x5F) | (CPU.irq_sources & 0xA0));
    case 0x2301:
      return static_cast<uint8>((Reg(0x2200) & 0x0F) | (Reg(0x2301) & 0xF0));
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    case 0x230A:
      // Five bytes, lowest first: $2308 returns bits 16 to 23.
      return static_cast<uint8>(static_cast<uint64>(SA1.math_result) >> ((address - 0x2306) * 8));
    case 0x230C:
      return Reg(0x230C);
    case 0x230D: {
      // The value is taken before the step, which overwrites $230D. With bit 7 of $2258 set, $230C
      // must therefore be read before $230D.
      const uint8 v = Reg(0x230D);
      if (Reg(0x2258) & 0x80) MrvSA1ReadVariableLengthData(TRUE, FALSE);
      return v;
    }
    default:
      std::printf("R: %04x\n", address);
      return Reg(address);
  }
}

// --- Bus -----------------------------------------------------------------------------------------

uint8 MrvSA1GetByte(uint32 address) {
  // Masking the block number keeps the index inside the map for any address.
  const MapEntry e = SA1.read_map[(address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1)];
  if (!MrvIsMapCode(e)) return *MrvMapByte(e, address);
  switch (e) {
    case MAPCODE_PPU:
      return MrvGetSA1(static_cast<uint16>(address));
    case MAPCODE_CPU:
    case MAPCODE_DSP:
      return 0;
    case MAPCODE_LSRAM:
      return SramAt((address & 0xFFFF) & LowSramMask());
    case MAPCODE_HSRAM:
      return SramAt(HSramOffset(address));
    case MAPCODE_BWRAM:
      // The window appears at $6000-$7FFF, so subtracting $6000 gives the place within it, and
      // SramAt wraps the sum.
      return SramAt(WindowOffset() + (address & 0x7FFF) - 0x6000);
    case MAPCODE_BWBITMAP:
      // In the bitmap views each address stands for one pixel, not one byte.
      return BitmapRead(0, (address - 0x600000) & 0xFFFFF, RegisterTwoBpp());
    case MAPCODE_BWBITMAP2:
      return BitmapRead(WindowOffset(), (address & 0xFFFF) - 0x6000, RegisterTwoBpp());
    default:
      return OpenBus;
  }
}

// The bit reader's own path. Unlike MrvSA1GetByte it does not apply the cartridge's RAM mask, and
// it returns OpenBus for the CPU, DSP and HSRAM codes.
uint8 MrvSA1GetByteGeneral(uint32 address) {
  const MapEntry e = SA1.read_map[(address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1)];
  if (!MrvIsMapCode(e)) return *MrvMapByte(e, address);
  switch (e) {
    case MAPCODE_PPU:
      return MrvGetSA1(static_cast<uint16>(address));
    case MAPCODE_LSRAM:
    case MAPCODE_SA1SRAM:
      return SramAt(address & 0xFFFF);
    case MAPCODE_BWRAM:
      return SramAt(WindowOffset() + (address & 0x7FFF) - 0x6000);
    case MAPCODE_BWBITMAP:
      return BitmapRead(0, (address - 0x600000) & 0xFFFFF, SA1.bitmap_bpp == 2);
    case MAPCODE_BWBITMAP2:
      return BitmapRead(WindowOffset(), (address & 0xFFFF) - 0x6000, SA1.bitmap_bpp == 2);
    default:
      return OpenBus;
  }
}

uint16 MrvSA1GetWord(uint32 address) {
  // The low byte goes on the open bus first, so an unmapped high byte reads back the same value.
  // Reading bytes separately lets a word cross into a differently mapped block.
  OpenBus = MrvSA1GetByte(address & 0xFFFFFF);
  return static_cast<uint16>(OpenBus | (MrvSA1GetByte((address + 1) & 0xFFFFFF) << 8));
}

void MrvSA1SetByte(uint8 byte, uint32 address) {
  const MapEntry e = SA1.write_map[(address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1)];
  if (!MrvIsMapCode(e)) {
    *MrvMapByte(e, address) = byte;
    return;
  }
  switch (e) {
    case MAPCODE_PPU:
      MrvSetSA1(byte, static_cast<uint16>(address));
      return;
    case MAPCODE_LSRAM:
      // Without battery RAM the mask is 0 and every write would fall on byte 0, so it is dropped
      // instead.
      if (LowSramMask()) SramAt((address & 0xFFFF) & LowSramMask()) = byte;
      return;
    case MAPCODE_HSRAM:
      if (LowSramMask()) SramAt(HSramOffset(address)) = byte;
      return;
    case MAPCODE_BWRAM:
      SramAt(WindowOffset() + (address & 0x7FFF) - 0x6000) = byte;
      return;
    case MAPCODE_BWBITMAP:
      BitmapWrite(0, (address - 0x600000) & 0xFFFFF, RegisterTwoBpp(), byte);
      return;
    case MAPCODE_BWBITMAP2:
      BitmapWrite(WindowOffset(), (address & 0xFFFF) - 0x6000, RegisterTwoBpp(), byte);
      return;
    default:
      return;
  }
}

void MrvSA1SetWord(uint16 word, uint32 address) {
  // Low byte first matters for registers: a word written to $2253 must fill the low half before
  // $2254 starts the arithmetic.
  MrvSA1SetByte(static_cast<uint8>(word), address & 0xFFFFFF);
  MrvSA1SetByte(static_cast<uint8>(word >> 8), (address + 1) & 0xFFFFFF);
}

void MrvSA1SetPCBase(uint32 address) {
  const MapEntry e = SA1.read_map[(address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1)];
  const uint16 pc = static_cast<uint16>(address);
  uintptr_t base;
  switch (e) {
    case MAPCODE_PPU:
    case MAPCODE_CPU:
    case MAPCODE_DSP:
      base = reinterpret_cast<uintptr_t>(Memory.register_image);
      break;
    case MAPCODE_LSRAM:
      base = reinterpret_cast<uintptr_t>(Memory.sram_data);
      break;
    case MAPCODE_HSRAM:
      // The base is biased so that adding the 16-bit program counter gives the host address: a
      // counter of $6000 lands on the first byte of battery RAM.
      base = reinterpret_cast<uintptr_t>(Memory.sram_data) - 0x6000;
      break;
    case MAPCODE_BWRAM:
      base = reinterpret_cast<uintptr_t>(SA1.bwram_window) - 0x6000;
      break;
    default:
      if (MrvIsMapCode(e)) {
        // Nothing to run here: the code pointer sits at the battery RAM's start.
        SA1.pc_bank_base = reinterpret_cast<uintptr_t>(Memory.sram_data);
        SA1.pc_ptr = Memory.sram_data;
        return;
      }
      // An ordinary entry is already a biased host base and serves directly.
      base = e;
      break;
  }
  SA1.pc_bank_base = base;
  SA1.pc_ptr = reinterpret_cast<uint8 *>(base + pc);
}

// Reset and state load use this variant. Its bases for the PPU, CPU and DSP codes differ from
// those in MrvSA1SetPCBase, so the two are not interchangeable.
void MrvSA1SetPCBaseGeneral(uint32 address) {
  const MapEntry e = SA1.read_map[(address >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1)];
  const uint16 pc = static_cast<uint16>(address);
  const uintptr_t image = reinterpret_cast<uintptr_t>(Memory.register_image);
  uintptr_t base;
  switch (e) {
    case MAPCODE_PPU: base = image - 0x2000; break;
    case MAPCODE_CPU: base = image - 0x4000; break;
    case MAPCODE_DSP: base = image - 0x6000; break;
    case MAPCODE_LSRAM:
    case MAPCODE_SA1SRAM: base = reinterpret_cast<uintptr_t>(Memory.sram_data); break;
    case MAPCODE_HSRAM: base = reinterpret_cast<uintptr_t>(Memory.sram_data) - 0x6000; break;
    case MAPCODE_BWRAM: base = reinterpret_cast<uintptr_t>(SA1.bwram_window) - 0x6000; break;
    default:
      base = MrvIsMapCode(e) ? reinterpret_cast<uintptr_t>(Memory.work_ram) : e;
      break;
  }
  SA1.pc_bank_base = base;
  SA1.pc_ptr = reinterpret_cast<uint8 *>(base + pc);
}

// --- Memory-map registers ------------------------------------------------------------------------

void MrvSetSA1MemMap(uint32 which, uint8 value) {
  which &= 3;
  // The low three bits choose one of eight 1 MB areas of ROM.
  const intptr_t area = static_cast<intptr_t>(value & 7) * 0x100000;
  for (uint32 k = 0; k < 16; k++) {
    const uint32 bank = 0xC0 + 16 * which + k;
    // Banks from $C0 show full 64 KB pieces. Register 1 with value 2 puts ROM offset $200000 at
    // bank $D0. Both processors' maps get the same entry.
    const MapEntry entry = MrvMapEntry(Memory.rom_image, area + static_cast<intptr_t>(k) * 0x10000);
    for (uint32 b = 0; b < 16; b++) Memory.read_map[bank * 16 + b] = SA1.read_map[bank * 16 + b] = entry;
  }
  static const uint32 kLoBanks[4] = {0x00, 0x20, 0x80, 0xA0};
  for (uint32 k = 0; k < 32; k++) {
    const uint32 bank = kLoBanks[which] + k;
    const MapEntry entry =
        MrvMapEntry(Memory.rom_image, area + static_cast<intptr_t>(k) * 0x8000 - 0x8000);
    // Only the upper half of these banks shows ROM, in 32 KB pieces. The $8000 taken off the entry
    // cancels the address's own $8000, so $00:8000 reads the first byte of the area.
    for (uint32 b = 8; b < 16; b++) Memory.read_map[bank * 16 + b] = SA1.read_map[bank * 16 + b] = entry;
  }
}

void MrvSA1SetBWRAMMemMap(uint8 value) {
  MapEntry code;
  if (value & 0x80) {
    code = MAPCODE_BWBITMAP2;
    // The bitmap window's start wraps inside the 128 KB battery RAM.
    SA1.bwram_window = Memory.sram_data + (((value & 0x7F) * 0x800) & kSramWrap);
  } else {
    code = MAPCODE_BWRAM;
    // Plain windows move in 8 KB steps, bitmap windows in 2 KB steps: value $03 gives offset
    // $6000, value $83 gives $1800.
    SA1.bwram_window = Memory.sram_data + (value & 7) * 0x2000;
  }
  // Blocks 6 and 7 of banks $00-$3F and $80-$BF are the window. The SA-1's read and write maps
  // change together; the S-CPU's map is not touched.
  for (uint32 c = 0; c < 0x40; c++) {
    for (uint32 bank : {c, c + 0x80}) {
      SA1.read_map[bank * 16 + 6] = SA1.write_map[bank * 16 + 6] = code;
      SA1.read_map[bank * 16 + 7] = SA1.write_map[bank * 16 + 7] = code;
    }
  }
}

// --- DMA and character conversion ----------------------------------------------------------------

void MrvSA1DMA() {
  const uint32 src = Reg(0x2232) | (Reg(0x2233) << 8) | (Reg(0x2234) << 16);
  const uint32 dst = Reg(0x2235) | (Reg(0x2236) << 8) | (Reg(0x2237) << 16);
  uint32 n = Reg(0x2238) | (Reg(0x2239) << 8);
  const uint32 sram_mask = Memory.sram_mask & kSramWrap;

  const uint8 *s;
  switch (Reg(0x2230) & 3) {
    case 0: {
      const MapEntry e = SA1.read_map[(src >> MEMMAP_SHIFT) & (MEMMAP_NUM_BLOCKS - 1)];
      s = MrvIsMapCode(e) ? Memory.rom_image + (src & 0xFFFF) : MrvMapByte(e, src);
      break;
    }
    case 1:
      s = Memory.sram_data + (src & sram_mask);
      n &= Memory.sram_mask;
      break;
    default:
      s = IRam() + (src & 0x3FF);
      n &= 0x3FF;
      break;
  }
  uint8 *d;
  if (Reg(0x2230) & 4) {
    d = Memory.sram_data + (dst & sram_mask);
    n &= Memory.sram_mask;
  } else {
    d = IRam() + (dst & 0x3FF);
    n &= 0x3FF;
  }

  // A transfer is cut short where its source or destination buffer ends.
  const Span sb = BufferOf(s);
  const Span db = BufferOf(d);
  if (!sb.start || !db.start) n = 0;
  if (n > static_cast<uint32>(sb.end - s)) n = static_cast<uint32>(sb.end - s);
  if (n > static_cast<uint32>(db.end - d)) n = static_cast<uint32>(db.end - d);
  // Both ends can lie in battery RAM and overlap, which memcpy does not allow.
  if (n) std::memmove(d, s, n);

  // The copy is finished by now, so the completion flag is raised at once, even when no bytes were
  // moved.
  RaiseSA1Irq(0x20, SA1_IRQ_SOURCE_DMA);
}

void MrvSA1CharConv2() {
  // ConvertRows has already advanced the slot number, so 0 means slots 4 to 7 have just been
  // filled.
  const uint32 half = SA1.char_conv_state == 0 ? 1 : 0;
  if ((Reg(0x2231) & 3) != 0) return;  // only 8 bits per pixel converts
  const uint8 *rows = CharConvBuffer() + half * 64;
  // The second half goes 64 bytes further on, so two tiles alternate in I-RAM.
  const uint32 dest = (Reg(0x2235) | (Reg(0x2236) << 8)) + half * 64;
  uint8 tile[64] = {};
  for (uint32 r = 0; r < 8; r++) {
    for (uint32 x = 0; x < 8; x++) {
      const uint8 p = rows[r * 8 + x];
      for (uint32 k = 0; k < 8; k++) {
        // Plane pairs lie 16 bytes apart: row 3, plane 5 is byte 6 + 1 + 32 = 39. Shifting left
        // eight times leaves the first pixel in bit 7.
        uint8 &t = tile[2 * r + (k & 1) + (k >> 1) * 16];
        t = static_cast<uint8>((t << 1) | ((p >> k) & 1));
      }
    }
  }
  // The tile wraps inside the 4 KB of I-RAM.
  for (uint32 i = 0; i < 64; i++) IRam()[(dest + i) & 0xFFF] = tile[i];
}

// --- Bit reader ----------------------------------------------------------------------------------

void MrvSA1ReadVariableLengthData(bool8 advance, bool8 no_step) {
  uint32 a = Reg(0x2259) | (Reg(0x225A) << 8) | (Reg(0x225B) << 16);
  uint32 step = 0;
  if (!no_step) {
    step = Reg(0x2258) & 0xF;
    // A count of 0 stands for 16 bits.
    if (step == 0) step = 16;
  }
  uint32 p = step + SA1.bit_reader_shift;
  if (p > 15) {
    // Whole 16-bit words move the address and the rest stays as a shift: shift 12 plus step 7 is
    // 19, so the address grows by 2 and the shift becomes 3.
    a = (a + (p >> 4) * 2) & 0xFFFFFF;
    p &= 0xF;
  }
  // Four bytes are fetched because 16 bits must remain after a shift of up to 15. OpenBus is
  // updated on the way, as unmapped blocks return it.
  OpenBus = MrvSA1GetByteGeneral(a);
  uint32 w = OpenBus;
  w |= static_cast<uint32>(MrvSA1GetByteGeneral((a + 1) & 0xFFFFFF)) << 8;
  OpenBus = MrvSA1GetByteGeneral((a + 2) & 0xFFFFFF);
  w |= static_cast<uint32>(OpenBus) << 16;
  w |= static_cast<uint32>(MrvSA1GetByteGeneral((a + 3) & 0xFFFFFF)) << 24;
  w >>= p;
  Reg(0x230C) = static_cast<uint8>(w);
  Reg(0x230D) = static_cast<uint8>(w >> 8);
  // A restart has nothing to save: the address did not move and the shift is already 0.
  if (advance) {
    SA1.bit_reader_shift = static_cast<uint8>(p);
    Reg(0x2259) = static_cast<uint8>(a);
    Reg(0x225A) = static_cast<uint8>(a >> 8);
    Reg(0x225B) = static_cast<uint8>(a >> 16);
  }
}

// --- Resets and state loads ----------------------------------------------------------------------

void MrvSA1Init() {
  SA1.nmi_raised = 0;
  SA1.irq_sources = 0;
  SA1.in_wai = 0;
  SA1.held = 0;
  SA1.run_flags = 0;
  SA1.running = 0;
  SA1.math_a = 0;
  SA1.math_b = 0;
  SA1.math_mode = 0;
  SA1.math_result = 0;
  SA1.math_overflow = 0;
  // The processor state above is cleared even before memory is allocated; all that follows needs
  // the register image.
  if (!Memory.register_image) return;
  std::memset(&Reg(0x2200), 0, 0x200);
  // Bit 5 starts out set, so the program's first write that clears it is the change that makes
  // WriteControl reset the SA-1.
  Reg(0x2200) = 0x20;
  // Areas 0 to 3 in order. Only the register values are set; the maps are not rebuilt here.
  Reg(0x2220) = 0;
  Reg(0x2221) = 1;
  Reg(0x2222) = 2;
  Reg(0x2223) = 3;
  Reg(0x2228) = 0xFF;
  // $2209 is now 0, so this puts the ROM entry back if the view was mapped.
  MapVectorView();
}

void MrvSA1Reset() {
  SA1Registers.program_bank = 0;
  // The start address comes from $2203 and $2204, which must be written before bit 5 of $2200 is
  // cleared.
  SA1Registers.program_counter = static_cast<uint16>(Reg(0x2203) | (Reg(0x2204) << 8));
  SA1Registers.direct_page = 0;
  SA1Registers.data_bank = 0;
  SA1Registers.stack_pointer = 0x01FF;
  // With 8-bit index registers the high bytes must be 0.
  SA1Registers.index_x &= 0xFF;
  SA1Registers.index_y &= 0xFF;
  SA1.program_bank_shifted = 0;
  SA1.data_bank_shifted = 0;
  // Emulation mode with 8-bit memory and index registers and interrupts disabled. The opcode table
  // chosen below must agree with it.
  SA1Registers.processor_status = 0x0134;
  SA1.in_wai = 0;
  // Set before the code pointer is taken, because a start address inside the window is resolved
  // through it.
  SA1.bwram_window = Memory.sram_data;
  MrvSA1SetPCBaseGeneral(SA1Registers.program_counter);
  SA1.opcode_table = MrvSA1OpcodesM1X1;
  SA1.carry_flag = 0;
  // The zero flag is kept inverted: nonzero means Z is clear, in line with the status word above.
  SA1.nonzero_result = 1;
  SA1.negative_byte = 0;
  SA1.overflow_flag = 0;
  SA1.running = 1;
  Reg(0x2225) = 0;
}

void MrvFixSA1AfterSnapshotLoad() {
  // The shifted banks are copies kept for address arithmetic and must follow the restored
  // registers.
  SA1.data_bank_shifted = static_cast<uint32>(SA1Registers.data_bank) << 16;
  SA1.program_bank_shifted = static_cast<uint32>(SA1Registers.program_bank) << 16;
  // The window base is needed before the PC base of a BW-RAM block is taken.
  const uint8 window = Reg(0x2225);
  MrvSA1SetBWRAMMemMap(window);
  MrvSA1SetPCBaseGeneral(SA1.program_bank_shifted | SA1Registers.program_counter);
  const uint16 p = SA1Registers.processor_status;
  SA1.negative_byte = static_cast<uint8>(p & 0x80);
  SA1.nonzero_result = (p & ZERO_FLAG) ? 0 : 1;
  SA1.carry_flag = p & CARRY_FLAG;
  SA1.overflow_flag = (p & OVERFLOW_FLAG) ? 1 : 0;
  // Emulation mode forces 8-bit registers, so it is tested before the memory and index flags.
  if (p & EMULATION_FLAG)
    SA1.opcode_table = MrvSA1OpcodesM1X1;
  else if (p & MEMORY_FLAG)
    SA1.opcode_table = (p & INDEX_FLAG) ? MrvSA1OpcodesM1X1 : MrvSA1OpcodesM1X0;
  else
    SA1.opcode_table = (p & INDEX_FLAG) ? MrvSA1OpcodesM0X1 : MrvSA1OpcodesM0X0;
  SA1.bitmap_bpp = (Reg(0x223F) & 0x80) ? 2 : 4;
  Memory.bwram_window = Memory.sram_data + (Reg(0x2224) & 7) * 0x2000;
  SA1.held = (Reg(0x2200) & 0x60) != 0;
  // The view is not part of the register image, so it is rebuilt from the restored $2209 and
  // $220C-$220F.
  MapVectorView();
  // A state carrying SA-1 blocks, loaded into a cartridge without one, must not start it.
  SA1.running = Settings.has_sa1 && !SA1.held;
}
