#include "tests/support/cpu_harness.h"

#include <cstring>

#include "core/bus_access.h"
#include "core/cpu_instructions.h"
#include "core/globals.h"
#include "core/memmap.h"

namespace mrvtest {

// Room past the end for the operand bytes of an instruction at $FF:FFFF.
static const size_t kGuard = 16;

FlatCpu::FlatCpu(int cycles) : mem_(0x1000000 + kGuard, 0) {
  for (uint32 block = 0; block < MEMMAP_NUM_BLOCKS; block++) {
    MapEntry entry = MrvMapEntry(mem_.data(), static_cast<intptr_t>(block >> 4) << 16);
    Memory.read_map[block] = entry;
    Memory.write_map[block] = entry;
    Memory.block_cycles[block] = static_cast<uint8>(cycles);
    Memory.block_holds_ram[block] = 0;
    Memory.block_holds_rom[block] = 0;
  }
  Memory.register_image = mem_.data();
  // The bus's plain reads (the bank-end copy of an instruction's bytes, DMA sources) take host
  // memory only from buffers the machine knows; the register image covers only the first
  // 8 MB, so the whole flat memory stands in as the one buffer no test here otherwise uses.
  Memory.sdd1_data = mem_.data();
  Memory.sdd1_data_size = static_cast<uint32>(mem_.size());
  CPU = CpuState();
  Registers = CpuRegisters();
  ICPU = CpuInternal();
  LiveCPU = CpuLive();
  ICPU.cpu_running = 1;
  CPU.next_event = 0x7FFFFFFF;
  CPU.nmi_delay = 4;
  OpenBus = 0;
}

FlatCpu::~FlatCpu() {
  for (uint32 block = 0; block < MEMMAP_NUM_BLOCKS; block++) {
    Memory.read_map[block] = MAPCODE_NONE;
    Memory.write_map[block] = MAPCODE_NONE;
  }
  Memory.register_image = nullptr;
  Memory.sdd1_data = nullptr;
  Memory.sdd1_data_size = 0;
  CPU.pc_ptr = CPU.opcode_start = CPU.idle_poll_ptr = nullptr;
  LiveCPU.pc = nullptr;
}

void FlatCpu::Poke(uint32 address, std::initializer_list<uint8> bytes) {
  for (uint8 b : bytes) at(address++) = b;
}

void FlatCpu::SetRamFlags(bool ram) {
  std::memset(Memory.block_holds_ram, ram ? 1 : 0, sizeof(Memory.block_holds_ram));
}

void FlatCpu::Load(const CpuSnapshot &s) {
  uint16 p = static_cast<uint16>((s.p & 0xFF) | (s.e ? EMULATION_FLAG : 0));
  Registers.accumulator = s.a;
  Registers.index_x = s.x;
  Registers.index_y = s.y;
  Registers.direct_page = s.d;
  Registers.stack_pointer = s.s;
  if (s.e) {
    p |= MEMORY_FLAG | INDEX_FLAG;
    Registers.stack_pointer = static_cast<uint16>(0x0100 | (s.s & 0xFF));
  }
  if (p & INDEX_FLAG) {
    Registers.index_x &= 0xFF;
    Registers.index_y &= 0xFF;
  }
  Registers.data_bank = s.dbr;
  ICPU.data_bank_shifted = static_cast<uint32>(s.dbr) << 16;
  Registers.program_bank = s.pbr;
  ICPU.program_bank_shifted = static_cast<uint32>(s.pbr) << 16;
  Registers.processor_status = p;
  MrvUnpackStatus(p);
  MrvFixOpcodeTable(p);
  LiveCPU.p = p;
  LiveCPU.cycles = 0;
  MrvSetPCBase(LiveCPU, (static_cast<uint32>(s.pbr) << 16) | s.pc);
}

CpuSnapshot FlatCpu::Save() const {
  CpuSnapshot s;
  uint16 p = MrvPackStatus(LiveCPU.p);
  s.pc = MrvPCOf(LiveCPU.pc);
  s.p = p & 0xFF;
  s.e = (p & EMULATION_FLAG) ? 1 : 0;
  s.s = Registers.stack_pointer;
  s.a = Registers.accumulator;
  s.x = Registers.index_x;
  s.y = Registers.index_y;
  s.d = Registers.direct_page;
  s.dbr = Registers.data_bank;
  s.pbr = Registers.program_bank;
  return s;
}

int32 FlatCpu::Step() {
  int32 before = LiveCPU.cycles;
  MrvRunInstruction();
  return LiveCPU.cycles - before;
}

}  // namespace mrvtest
