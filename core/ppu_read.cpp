// PPU-side register reads ($2000-$3FFF) and the CPU-side registers ($4000-$5FFF).
#include <cstdio>
#include <cstdlib>

#include "chips/sa1.h"
#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "chips/srtc.h"
#include "chips/fxemu.h"
#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "sound/apu.h"

// Serves the CPU's accesses to memory-mapped registers: MrvGetPPU answers reads up to the chip
// window, MrvSetCPU and MrvGetCPU take writes and reads of the $4000 range. Raw bytes live in a
// shared register image, which Reg indexes with the low 15 address bits; live state sits in PPU,
// IPPU, CPU and DMA. Many reads have side effects such as advancing an address, flipping a byte
// toggle or dropping an interrupt, so an extra read changes what the game sees. Writes compare the
// new byte with the image to find edges, so the image must be updated last.
static inline uint8 &Reg(uint16 address) { return Memory.register_image[address & 0x7FFF]; }

// The pending flag is shared by all interrupt sources, so it falls only when no other source, such
// as the GSU, is still set.
static inline void DropTimerIRQs() {
  CPU.irq_sources &= ~(IRQ_SOURCE_HTIMER | IRQ_SOURCE_VTIMER);
  if (!CPU.irq_sources) CPU.run_flags &= ~CPU_FLAG_IRQ_PENDING;
}

// Freezes the beam position for $213C and $213D. Both $2137 reads and a falling bit 7 on $4201 end
// up here.
void MrvLatchCounters() {
  const uint32 v = CPU.scanline;
  // A saved state can restore any line length; a zero one latches H as 0.
  const int32 h = Settings.cycles_per_line > 0
                      ? static_cast<int32>((static_cast<int64>(CPU.cycles) * 342) / Settings.cycles_per_line)
                      : 0;
  PPU.v_counter_latch = static_cast<uint16>(v | ((v & 0xFE) << 8));
  PPU.h_counter_latch = static_cast<uint16>(static_cast<uint32>(h) | ((static_cast<uint32>(h) & 0xFE) << 8));
  PPU.counters_latched = 1;
  // For games with this fix a new latch makes the next $213D read start at the low byte. Otherwise
  // the toggle keeps its state until $213F is read.
  if (SNESGameFixes.latch_clears_v_toggle) PPU.v_latch_high_next = 0;
  // Bit 6 reports a latched counter; the $213F read passes it on.
  Reg(0x213F) |= 0x40;
}

// ---------------------------------------------------------------------------------------------
// PPU side
// ---------------------------------------------------------------------------------------------

static uint8 ReadAPUPort(uint16 address) {
  IAPU.executing = Settings.sound_cpu_enabled;
  IAPU.idle_counter++;
  if (Settings.sound_cpu_enabled) {
    // The random answer covers just the first four port addresses, and only on scanline 0; the
    // mirrors above $2143 keep returning the real ports.
    if (SNESGameFixes.random_apu_port_line0 && address <= 0x2143 && CPU.scanline == 0) {
      const int r = rand();
      return static_cast<uint8>((address & 1) ? (r >> 8) : r);
    }
    // Four ports repeat through $2140-$217F, so $2146 reads port 2.
    return APU.out_ports[address & 3];
  }
  // No sound CPU: answer the way a waiting game moves on soonest.
  if (Settings.sound_skip_method <= 1 || Settings.sound_skip_method == 3) CPU.branch_skip_pending = 1;
  // Random bits pick the answer, so a polling loop sees changing values. With bit 1 clear the
  // image byte comes back. With it set, ports 0 and 1 give a fixed byte if bit 2 is also set, and
  // otherwise random bits from bit 3 up.
  const int r = rand();
  if ((address & 3) <= 1) {
    if (r & 2) {
      if (r & 4) return (address & 3) == 1 ? 0xAA : 0xBB;
      return static_cast<uint8>(r >> 3);
    }
    return Reg(address);
  }
  if (r & 2) return static_cast<uint8>(r >> 3);
  return Reg(address);
}

// Reads the sprite table a byte at a time: oam_byte_flip picks the low or high byte of a word, and
// the word address moves on only after the high byte.
static uint8 ReadOAM() {
  const uint16 a = PPU.oam_address;
  uint8 result;
  if (a & 0x100) {
    // Only the low four address bits count in the upper table, so its 32 bytes repeat: address
    // 0x113 becomes 0x103, byte index 518. The index therefore stays within 512-543.
    const uint32 i = (a & 0x10F) * 2u;
    if (!(PPU.oam_byte_flip & 1)) {
      result = PPU.oam[i];
    } else {
      result = PPU.oam[i + 1];
      // Wraps from 0x1FF to 0. The low-table branch needs no mask, as 0xFF + 1 leads into the
      // upper table.
      PPU.oam_address = (a + 1) & 0x1FF;
    }
  } else {
    // A saved state may leave bits above the table set; only the low-table bits index it.
    const uint32 i = (a & 0xFF) * 2u;
    if (!(PPU.oam_byte_flip & 1)) {
      result = PPU.oam[i];
    } else {
      result = PPU.oam[i + 1];
      PPU.oam_address = static_cast<uint16>(a + 1);
    }
  }
  PPU.oam_byte_flip ^= 1;
  return result;
}

// Models the one-word read delay. While vram_read_fresh is set the word at the address itself is
// returned; later reads take the word before it. From address 0x1000 with step 1, the first
// stepping read and the next one both return word 0x1000, and the third returns 0x1001.
static uint8 ReadVRAM(uint8 high) {
  uint32 a;
  if (IPPU.vram_read_fresh)
    a = (PPU.vram_address * 2u + high) & 0xFFFF;
  else
    a = (MrvTranslateVRAMAddress(static_cast<uint16>(PPU.vram_address - 1)) * 2u + high) & 0xFFFF;
  const uint8 result = Memory.vram[a];
  // Only one of the two ports advances the address, chosen by vram_step_on_high, so a game can
  // read both halves of a word before moving on. The test must follow the fetch, which uses the
  // old address.
  if (PPU.vram_step_on_high == high) {
    PPU.vram_address = static_cast<uint16>(PPU.vram_address + PPU.vram_step);
    IPPU.vram_read_fresh = 0;
  }
  return result;
}

static uint8 ReadChipWindow(uint16 address) {
  // With an SA-1 the whole window belongs to that chip, so the checks below are never reached.
  if (Settings.has_sa1) return static_cast<uint8>(MrvGetSA1(address));
  if (address >= 0x3000 && address <= 0x32FF) {
    if (!Settings.has_superfx) return OpenBus;
    // Addresses up to $303F are asked of the Super FX code; $3040-$32FF come straight from the
    // register image.
    const uint8 result = address <= 0x303F ? static_cast<uint8>(MrvSuperFXReadReg(address)) : Reg(address);
    if (address == 0x3030) {
      CPU.idle_poll_ptr = CPU.opcode_start;
    } else if (address == 0x3031) {
      // Reading $3031 acknowledges the chip's interrupt. This comes after the value was fetched,
      // and the pending flag stays up while a timer source remains.
      CPU.irq_sources &= ~IRQ_SOURCE_GSU;
      if (!CPU.irq_sources) CPU.run_flags &= ~CPU_FLAG_IRQ_PENDING;
    }
    return result;
  }
  if (address == 0x21C2 || address == 0x21C3) {
    fprintf(stderr, address == 0x21C2 ? "Read from $21c2!\n" : "Read from $21c3!\n");
    return OpenBus;
  }
  if (address == 0x2800 && Settings.has_srtc) return static_cast<uint8>(MrvGetSRTC(address));
  return OpenBus;
}

// Dispatches by range first, then by register. PPU1 reads also refresh ppu1_open_bus, which the
// write-only ports above return, so a new PPU1 case has to store its result there too.
uint8 MrvGetPPU(uint16 address) {
  if (address < 0x2100) return OpenBus;
  if (address > 0x2190) return ReadChipWindow(address);
  if (address >= 0x2140 && address <= 0x217F) return ReadAPUPort(address);

  switch (address) {
    // PPU1 write-only ports: the PPU1 bus still holds its last read.
    case 0x2104: case 0x2105: case 0x2106:
    case 0x2108: case 0x2109: case 0x210A:
    case 0x2114: case 0x2115: case 0x2116:
    case 0x2118: case 0x2119: case 0x211A:
    case 0x2124: case 0x2125: case 0x2126:
    case 0x2128: case 0x2129: case 0x212A:
      return PPU.ppu1_open_bus;
    case 0x2134:
    case 0x2135:
    case 0x2136: {
      // The product is worked out only on the first read after a factor changed, then served from
      // the image. The second factor is the signed high byte of m7_b: m7_a = 256 and m7_b = 0xFE00
      // give 256 * -2 = -512, read as 0x00, 0xFE, 0xFF.
      if (PPU.product_dirty) {
        const int32 p = static_cast<int32>(PPU.m7_a) * static_cast<int8>(static_cast<uint16>(PPU.m7_b) >> 8);
        Reg(0x2134) = static_cast<uint8>(p);
        Reg(0x2135) = static_cast<uint8>(p >> 8);
        Reg(0x2136) = static_cast<uint8>(p >> 16);
        PPU.product_dirty = 0;
      }
      return PPU.ppu1_open_bus = Reg(address);
    }
    case 0x2137:
      // The latch works only while bit 7 of $4213 is set, which is where writes to $4201 are kept.
      // The read itself carries no data.
      if (Reg(0x4213) & 0x80) MrvLatchCounters();
      return OpenBus;
    case 0x2138:
      return PPU.ppu1_open_bus = ReadOAM();
    case 0x2139:
      return PPU.ppu1_open_bus = ReadVRAM(0);
    case 0x213A:
      return PPU.ppu1_open_bus = ReadVRAM(1);
    // Low byte first, then high; the colour address advances after the high byte, so two reads
    // give one whole colour.
    case 0x213B: {
      uint8 result;
      if (PPU.cgram_read_high) {
        result = static_cast<uint8>(PPU.cgram[PPU.cgram_address] >> 8);
        PPU.cgram_address++;
      } else {
        result = static_cast<uint8>(PPU.cgram[PPU.cgram_address]);
      }
      PPU.cgram_read_high ^= 1;
      return result;
    }
    case 0x213C: {
      const uint8 result = static_cast<uint8>(PPU.h_latch_high_next ? PPU.h_counter_latch >> 8 : PPU.h_counter_latch);
      PPU.h_latch_high_next ^= 1;
      return result;
    }
    case 0x213D: {
      const uint8 result = static_cast<uint8>(PPU.v_latch_high_next ? PPU.v_counter_latch >> 8 : PPU.v_counter_latch);
      PPU.v_latch_high_next ^= 1;
      return result;
    }
    case 0x213E:
      if (IPPU.previous_line != IPPU.current_line) MrvUpdateScreen();
      return PPU.ppu1_open_bus = 0x01;
    case 0x213F:
      // Restarts both counter reads at their low byte, which lets a game resynchronise before
      // reading $213C and $213D.
      PPU.h_latch_high_next = 0;
      PPU.v_latch_high_next = 0;
      // Bits 6 and 7 come from the image, the others are fixed; bit 4 tells a PAL console from an
      // NTSC one.
      return static_cast<uint8>((Reg(0x213F) & 0xC0) | (Settings.pal ? 0x13 : 0x03));
    case 0x2180: {
      const uint8 result = Memory.work_ram[PPU.wram_address & 0x1FFFF];
      // The 17-bit address wraps from 0x1FFFF to 0, covering the 128 KB of work RAM.
      PPU.wram_address = (PPU.wram_address + 1) & 0x1FFFF;
      return result;
    }
    default:
      return OpenBus;
  }
}

// ---------------------------------------------------------------------------------------------
// CPU side
// ---------------------------------------------------------------------------------------------

static void WriteDMARegister(uint8 byte, uint16 address) {
  // Bits 4-6 of the address select the channel: $4325 is register 5 of channel 2.
  const int x = (address >> 4) & 7;
  DmaChannel &d = DMA[x];
  switch (address & 0xF) {
    case 0x0:
      d.b_to_a = byte >> 7;
      d.hdma_indirect = (byte >> 6) & 1;
      d.a_decrement = (byte >> 4) & 1;
      d.a_fixed = (byte >> 3) & 1;
      d.transfer_mode = byte & 7;
      break;
    case 0x1:
      d.b_address = byte;
      break;
    case 0x2:
      d.a_address = static_cast<uint16>((d.a_address & 0xFF00) | byte);
      break;
    case 0x3:
      d.a_address = static_cast<uint16>((d.a_address & 0x00FF) | (byte << 8));
      break;
    case 0x4:
      d.a_bank = byte;
      // The cached memory pointer was derived from the old register value, so it is dropped here
      // and in the cases below; keeping it would leave HDMA reading from the former place.
      HDMAMemPointers[x] = nullptr;
      break;
    case 0x5:
      // The same register pair serves as the DMA byte count and the HDMA indirect address, so both
      // fields are kept in step.
      d.byte_count = static_cast<uint16>((d.byte_count & 0xFF00) | byte);
      d.indirect_address = static_cast<uint16>((d.indirect_address & 0xFF00) | byte);
      HDMAMemPointers[x] = nullptr;
      break;
    case 0x6:
      d.byte_count = static_cast<uint16>((d.byte_count & 0x00FF) | (byte << 8));
      d.indirect_address = static_cast<uint16>((d.indirect_address & 0x00FF) | (byte << 8));
      HDMAMemPointers[x] = nullptr;
      break;
    case 0x7:
      d.indirect_bank = byte;
      HDMAMemPointers[x] = nullptr;
      break;
    case 0x8:
      d.table_address = static_cast<uint16>((d.table_address & 0xFF00) | byte);
      HDMAMemPointers[x] = nullptr;
      break;
    case 0x9:
      d.table_address = static_cast<uint16>((d.table_address & 0x00FF) | (byte << 8));
      HDMAMemPointers[x] = nullptr;
      break;
    case 0xA:
      // Bits 0-6 are the count and bit 7 clear means a transfer on the first line only: 0x85 gives
      // 5 lines with first_line_only off.
      d.line_count = byte & 0x7F;
      d.first_line_only = !(byte & 0x80);
      break;
    case 0xB:
    case 0xF:
      fprintf(stderr, "Write %02x to %04x!\n", byte, (address & 0xFFF0) | 0xB);
      break;
    default:  // $43xC-$43xE
      break;
  }
  // The undecoded byte is kept as well, since MrvGetCPU returns most of these registers from the
  // image.
  Reg(address) = byte;
}

// Follows a change of the V timer. With the H timer also on, the horizontal position decides when
// to fire, so that timer is recomputed; with V alone, a match on the current line fires at once,
// as the start of the line has passed.
static void VTimerFollowUp() {
  if (PPU.h_irq_enabled)
    MrvUpdateHTimer();
  else if (PPU.irq_v_position == CPU.scanline)
    MrvSetIRQ(IRQ_SOURCE_VTIMER);
}

void MrvSetCPU(uint8 byte, uint16 address) {
  if (address >= 0x4000 && address <= 0x41FF) {
    // This range is slower to access and costs 6 extra cycles; MrvGetCPU charges the same.
    CPU.cycles += 6;
    // Only a rising bit 0 rewinds the controller reads. The old value is taken from the image, so
    // the store has to follow this test.
    if (address == 0x4016 && (byte & 1) && !(Reg(0x4016) & 1)) {
      PPU.serial_pos_port1 = 0;
      PPU.serial_pos_port2 = 0;
      PPU.serial_pos_multitap = 0;
    }
    Reg(address) = byte;
    return;
  }
  if (address >= 0x4300 && address <= 0x437F) {
    WriteDMARegister(byte, address);
    return;
  }
  if (address >= 0x4800 && address <= 0x4842) {
    // The SPC7110 goes before the S-DD1 for these four registers. The S-DD1 takes them as bank
    // slots 0-3, each with a 3-bit bank number.
    if (address >= 0x4804 && address <= 0x4807) {
      if (Settings.has_spc7110)
        MrvSetSPC7110(byte, address);
      else if (Settings.has_sdd1)
        MrvSetSDD1MemoryMap(address - 0x4804, byte & 7);
    } else if (Settings.has_spc7110) {
      // Only these addresses are passed to the chip; the gaps, such as $4819, just land in the
      // image.
      const bool spc7110_port = address <= 0x4803 || (address >= 0x4808 && address <= 0x480C) ||
                                (address >= 0x4810 && address <= 0x4818) || address == 0x481A ||
                                (address >= 0x4820 && address <= 0x4834) || address >= 0x4840;
      if (spc7110_port) MrvSetSPC7110(byte, address);
    }
    Reg(address) = byte;
    return;
  }

  switch (address) {
    case 0x4200: {
      if (byte & 0x20) {
        // Timers are set up only when their enable bit rises, so rewriting the same value does not
        // start them again.
        if (!PPU.v_irq_enabled) {
          PPU.v_irq_enabled = 1;
          VTimerFollowUp();
        }
      } else {
        PPU.v_irq_enabled = 0;
      }
      if (byte & 0x10) {
        if (!PPU.h_irq_enabled) {
          PPU.h_irq_enabled = 1;
          MrvUpdateHTimer();
        }
      } else {
        PPU.h_irq_enabled = 0;
        // Moves the trigger past the end of the line, where it matches no regular position.
        PPU.h_irq_cycle = static_cast<int16>(Settings.cycles_per_line + 1);
      }
      if (!Settings.nmitimen_keeps_irq) DropTimerIRQs();
      // NMI switched on late in V-blank, after the flag was raised.
      const uint32 first = PPU.screen_height + 1u;
      const uint32 last = PPU.screen_height + (SNESGameFixes.late_nmi_window ? 25u : 15u);
      if ((byte & 0x80) && !(Reg(0x4200) & 0x80) && CPU.scanline >= first && CPU.scanline <= last &&
          (Reg(0x4210) & 0x80) && !CPU.nmi_raised) {
        CPU.run_flags |= CPU_FLAG_NMI;
        CPU.nmi_raised = 1;
        CPU.nmi_countdown = CPU.nmi_delay;
      }
      break;
    }
    case 0x4201:
      // A falling bit 7 latches the counters. The test needs the previous byte, so it precedes the
      // store into $4213.
      if (!(byte & 0x80) && (Reg(0x4213) & 0x80)) MrvLatchCounters();
      Reg(0x4213) = byte;
      break;
    case 0x4203: {
      // Unsigned 8 by 8 bits: 0xFF * 0xFF = 0xFE01 leaves 0x01 in $4216 and 0xFE in $4217.
      const uint32 p = Reg(0x4202) * static_cast<uint32>(byte);
      Reg(0x4216) = static_cast<uint8>(p);
      Reg(0x4217) = static_cast<uint8>(p >> 8);
      break;
    }
    case 0x4206: {
      const uint32 dividend = Reg(0x4204) | (Reg(0x4205) << 8);
      uint32 quotient, remainder;
      // 1000 / 7 gives quotient 142 in $4214-$4215 and remainder 6 in $4216-$4217, overwriting any
      // earlier product there. A zero divisor yields quotient 0xFFFF and the dividend as
      // remainder.
      if (byte) {
        quotient = dividend / byte;
        remainder = dividend % byte;
      } else {
        quotient = 0xFFFF;
        remainder = dividend;
      }
      Reg(0x4214) = static_cast<uint8>(quotient);
      Reg(0x4215) = static_cast<uint8>(quotient >> 8);
      Reg(0x4216) = static_cast<uint8>(remainder);
      Reg(0x4217) = static_cast<uint8>(remainder >> 8);
      break;
    }
    case 0x4207:
    case 0x4208: {
      // The position has nine bits, so only bit 0 of the high byte counts. The timer is recomputed
      // just for a real change while it is enabled.
      const uint16 old = PPU.irq_h_position;
      if (address == 0x4207)
        PPU.irq_h_position = static_cast<uint16>((PPU.irq_h_position & 0xFF00) | byte);
      else
        PPU.irq_h_position = static_cast<uint16>((PPU.irq_h_position & 0x00FF) | ((byte & 1) << 8));
      if (PPU.h_irq_enabled && PPU.irq_h_position != old) MrvUpdateHTimer();
      break;
    }
    case 0x4209:
    case 0x420A: {
      const uint16 old = PPU.irq_v_position;
      if (address == 0x4209)
        PPU.irq_v_position = static_cast<uint16>((PPU.irq_v_position & 0xFF00) | byte);
      else
        PPU.irq_v_position = static_cast<uint16>((PPU.irq_v_position & 0x00FF) | ((byte & 1) << 8));
      if (PPU.v_irq_enabled && PPU.irq_v_position != old) VTimerFollowUp();
      break;
    }
    case 0x420B:
      MrvStartDMA(byte);
      break;
    case 0x420C:
      if (Settings.no_hdma) byte = 0;
      IPPU.hdma_channels = byte;
      break;
    case 0x420D:
      // ROM speeds are rebuilt only when bit 0 flips; other bits have no effect here.
      if ((byte ^ Reg(0x420D)) & 1) {
        CPU.fastrom_cycles = (byte & 1) ? 6 : 8;
        Memory.FixROMSpeed();
      }
      break;
    case 0x4210:
      // Clears the NMI flag whatever was written. Returning here keeps the common store below from
      // putting the written byte in its place.
      Reg(0x4210) = 2;
      return;
    case 0x4211:
      DropTimerIRQs();
      break;
    default:
      // These are read-only results, such as the product and quotient, so a write must not reach
      // the image.
      if (address >= 0x4212 && address <= 0x421F) return;
      break;
  }
  Reg(address) = byte;
}

uint8 MrvGetCPU(uint16 address) {
  // An SPC7110 answers everything from $4800 up, so this test stands before the range checks.
  if (address > 0x47FF && Settings.has_spc7110) return static_cast<uint8>(MrvGetSPC7110(address));
  if (address >= 0x4800 && address <= 0x4807 && Settings.has_sdd1) return Reg(address);
  if (address >= 0x4000 && address <= 0x41FF) {
    CPU.cycles += 6;
    if (address == 0x4016) return MrvReadSerialPort1();
    if (address == 0x4017) return MrvReadSerialPort2();
    return OpenBus;
  }
  if (address < 0x4200 || address > 0x437F) return OpenBus;
  if (address >= 0x4300) {
    const int x = (address >> 4) & 7;
    switch (address & 0xF) {
      case 0x7:
        // Taken from the live channel, whose bank may have moved on since the register was
        // written.
        return DMA[x].indirect_bank;
      case 0xA:
        // While the channel runs HDMA the live countdown is returned; otherwise it is the written
        // byte, including bit 7.
        return (IPPU.hdma_channels & (1 << x)) ? DMA[x].line_count : Reg(address);
      case 0xF:
        return Reg(static_cast<uint16>((address & 0xFFF0) | 0xB));
      case 0xC:
      case 0xD:
      case 0xE:
        return OpenBus;
      default:
        return Reg(address);
    }
  }
  switch (address) {
    case 0x4210: {
      CPU.idle_poll_ptr = CPU.opcode_start;
      // Reading acknowledges the NMI: the flag is copied first, then cleared in the image, so a
      // second read finds bit 7 low. Bits 4-6 float on the bus: 0x82 with open bus 0x42 returns
      // 0xC2.
      const uint8 v = Reg(0x4210);
      Reg(0x4210) = 2;
      return static_cast<uint8>((v & 0x80) | (OpenBus & 0x70) | 2);
    }
    case 0x4211: {
      uint8 r = 0;
      // The timer flag has to be sampled before DropTimerIRQs clears the sources it is built from.
      if (CPU.irq_sources & (IRQ_SOURCE_HTIMER | IRQ_SOURCE_VTIMER)) r |= 0x80;
      if (CPU.cycles >= Settings.hblank_start_cycle) r |= 0x40;
      DropTimerIRQs();
      return static_cast<uint8>(r | (OpenBus & 0x3F));
    }
    case 0x4212: {
      CPU.idle_poll_ptr = CPU.opcode_start;
      uint8 r = 0;
      const uint32 h = PPU.screen_height;
      if (CPU.scanline >= h + 1 && CPU.scanline < h + 4) r |= 0x01;
      if (CPU.cycles >= Settings.hblank_start_cycle) r |= 0x40;
      if (CPU.scanline >= h + 1) r |= 0x80;
      return r;
    }
    default:
      if (address >= 0x4213 && address <= 0x421F) return Reg(address);
      return OpenBus;
  }
}
