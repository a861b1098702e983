// The 65c816 control instructions: branches, flag operations, index steps, transfers, the
// stack, jumps and returns, block moves, mode changes, WAI/STP/WDM, and interrupt entry.
#include "core/cpu_ops_internal.h"
#include "core/memmap.h"
#include "sound/apu.h"

using namespace cpuops;

namespace cpuops {

// The sound core runs its side, with ICPU.cpu_running cleared, until its clock reaches the event.
void RunSoundToNextEvent() {
  MrvPublishLive();
  MrvAPUExecuteIdleSkip();
  MrvReloadLive();
}

}  // namespace cpuops

namespace {

uint16 &A() { return Registers.accumulator; }
uint16 &X() { return Registers.index_x; }
uint16 &Y() { return Registers.index_y; }
uint16 &S() { return Registers.stack_pointer; }
uint16 &D() { return Registers.direct_page; }
uint16 &P() { return LiveCPU.p; }
CpuRegisters &Regs() { return Registers; }
auto &Flags() { return ICPU; }

void SelectTable() { ICPU.opcode_table = MrvOpcodeTableFor(LiveCPU.p); }

// In emulation mode S lives in page 1 after TCS, TXS and XCE.
void ForceStackPage() {
  if (Emulation()) S() = static_cast<uint16>(0x0100 | (S() & 0xFF));
}

// --- Branches --------------------------------------------------------------------------------

enum SkipClass { CLASS_A, CLASS_B, CLASS_C };
enum SkipResult { SKIP_NORMAL, SKIP_NOT_TAKEN, SKIP_TAKEN_QUIETLY, SKIP_LAND_THEN_NORMAL };

// How a conditional branch right after an APU port read (sound CPU not emulated) behaves.
SkipResult SoundSkip(SkipClass cls, bool backward) {
  switch (Settings.sound_skip_method) {
    case 0:
      return backward ? SKIP_NOT_TAKEN : SKIP_NORMAL;
    case 1:
      if (cls == CLASS_B) return SKIP_NOT_TAKEN;
      if (cls == CLASS_C) return SKIP_TAKEN_QUIETLY;
      return SKIP_NORMAL;
    case 3:
      if (cls == CLASS_A) return SKIP_NORMAL;
      return backward ? SKIP_NOT_TAKEN : SKIP_LAND_THEN_NORMAL;
    default:
      return SKIP_NORMAL;
  }
}

uint8 *CodeAt(uint16 pc) { return reinterpret_cast<uint8 *>(CPU.pc_bank_base + pc); }

// A taken branch back onto the last poll skips the clock to the next event once the event
// counter allows it.
void IdleLoopTest() {
  if (!Settings.speed_hacks_active || LiveCPU.pc != CPU.idle_poll_ptr) return;
  if (CPU.idle_skip_counter == 0 && !(CPU.run_flags & (CPU_FLAG_NMI | CPU_FLAG_IRQ_PENDING))) {
    CPU.idle_poll_ptr = nullptr;
    LiveCPU.cycles = CPU.next_event;
    if (IAPU.executing) RunSoundToNextEvent();
  } else if (CPU.idle_skip_counter >= 2) {
    CPU.idle_skip_counter = 1;
  } else {
    CPU.idle_skip_counter--;
  }
}

template <SkipClass Cls, bool IdleSkip>
void Branch(bool condition) {
  int8 rel = static_cast<int8>(Fetch8());
  AddCycles(F());
  uint16 after = PC();
  uint16 target = static_cast<uint16>(after + rel);
  if (CPU.branch_skip_pending) {
    CPU.branch_skip_pending = 0;
    switch (SoundSkip(Cls, target < after)) {
      case SKIP_NOT_TAKEN:
        return;
      case SKIP_TAKEN_QUIETLY:
        LiveCPU.pc = CodeAt(target);
        return;
      case SKIP_LAND_THEN_NORMAL:
        LiveCPU.pc = CodeAt(target);
        break;
      case SKIP_NORMAL:
        break;
    }
  }
  if (condition) {
    AddCycles(6);
    LiveCPU.pc = CodeAt(target);
    if (IdleSkip) IdleLoopTest();
  }
}

// --- Interrupts ------------------------------------------------------------------------------

enum InterruptKind { INT_BRK, INT_COP, INT_IRQ, INT_NMI };

void InterruptEntry(InterruptKind kind, uint16 return_pc) {
  bool emulation = Emulation();
  if (!emulation) Push8(Registers.program_bank);
  Push16(return_pc);
  LiveCPU.p = MrvPackStatus(LiveCPU.p);
  uint8 pushed = Lo(LiveCPU.p);
  if (emulation) pushed |= INDEX_FLAG;
  OpenBus = pushed;
  Push8(pushed);
  LiveCPU.p = static_cast<uint16>((LiveCPU.p & ~DECIMAL_FLAG) | IRQ_FLAG);
  SetProgramBank(0);
  AddCycles(emulation ? 6 : 12);

  uint16 vector;
  switch (kind) {
    case INT_COP: vector = emulation ? 0xFFF4 : 0xFFE4; break;
    case INT_BRK: vector = emulation ? 0xFFFE : 0xFFE6; break;
    case INT_NMI: vector = emulation ? 0xFFFA : 0xFFEA; break;
    default: vector = emulation ? 0xFFFE : 0xFFEE; break;
  }
  uint16 pc;
  if (kind == INT_IRQ && !emulation && Settings.has_sa1 &&
      (Memory.register_image[0x2209] & 0x40)) {
    // The SA-1 supplies its own IRQ vector through the register image.
    pc = static_cast<uint16>(Memory.register_image[0x220E] |
                             (Memory.register_image[0x220F] << 8));
  } else {
    pc = Read16(vector);
  }
  Jump(pc);
}

// --- Block moves -----------------------------------------------------------------------------

template <int Step, bool Index16>
void BlockMove() {
  AddCycles(F2() + 12);
  uint8 dst = LiveCPU.pc[0];
  uint8 src = LiveCPU.pc[1];
  SetDataBank(dst);
  OpenBus = src;
  uint8 v = Read8((static_cast<uint32>(src) << 16) | X());
  Write8(ICPU.data_bank_shifted | Y(), v);
  if (Index16) {
    X() = static_cast<uint16>(X() + Step);
    Y() = static_cast<uint16>(Y() + Step);
  } else {
    SetLo(X(), static_cast<uint8>(Lo(X()) + Step));
    SetLo(Y(), static_cast<uint8>(Lo(Y()) + Step));
  }
  A()--;
  if (A() == 0xFFFF)
    LiveCPU.pc += 2;
  else
    LiveCPU.pc -= 1;  // back onto the opcode: the next pass moves the next byte
}

// --- Index steps and transfers ---------------------------------------------------------------

void Step8(uint16 &r, int d) {
  AddCycles(6);
  CPU.idle_poll_ptr = nullptr;
  SetLo(r, static_cast<uint8>(Lo(r) + d));
  SetNZ8(Lo(r));
}
void Step16(uint16 &r, int d) {
  AddCycles(6);
  CPU.idle_poll_ptr = nullptr;
  r = static_cast<uint16>(r + d);
  SetNZ16(r);
}
void Transfer8(uint16 &to, uint16 from) {
  AddCycles(6);
  SetLo(to, Lo(from));
  SetNZ8(Lo(to));
}
void Transfer16(uint16 &to, uint16 from) {
  AddCycles(6);
  to = from;
  SetNZ16(to);
}

void WaitForNextEvent() {
  LiveCPU.cycles = CPU.next_event;
  if (IAPU.executing) RunSoundToNextEvent();
}

}  // namespace

// --- Branches --------------------------------------------------------------------------------

void Op90() { Branch<CLASS_A, false>(!CarrySet()); }   // BCC
void OpB0() { Branch<CLASS_A, false>(CarrySet()); }    // BCS
void OpF0() { Branch<CLASS_C, true>(ZeroSet()); }      // BEQ
void Op30() { Branch<CLASS_B, true>(NegativeSet()); }  // BMI
void OpD0() { Branch<CLASS_B, true>(!ZeroSet()); }     // BNE
void Op10() { Branch<CLASS_B, true>(!NegativeSet()); } // BPL
void Op50() { Branch<CLASS_A, true>(!OverflowSet()); } // BVC
void Op70() { Branch<CLASS_A, true>(OverflowSet()); }  // BVS

void Op80() {  // BRA
  int8 rel = static_cast<int8>(Fetch8());
  AddCycles(F() + 6);
  LiveCPU.pc = CodeAt(static_cast<uint16>(PC() + rel));
}

void Op82() {  // BRL
  uint16 rel = Fetch16();
  AddCycles(F2() + 6);
  Jump(ICPU.program_bank_shifted | static_cast<uint16>(PC() + rel));
}

// --- Flags -----------------------------------------------------------------------------------

void Op18() { AddCycles(6); ICPU.carry_flag = 0; }                      // CLC
void Op38() { AddCycles(6); ICPU.carry_flag = 1; }                      // SEC
void OpD8() { AddCycles(6); LiveCPU.p &= ~DECIMAL_FLAG; }               // CLD
void OpF8() { AddCycles(6); LiveCPU.p |= DECIMAL_FLAG; }                // SED
void Op58() { AddCycles(6); LiveCPU.p &= ~IRQ_FLAG; }                   // CLI
void Op78() { AddCycles(6); LiveCPU.p |= IRQ_FLAG; }                    // SEI
void OpB8() { AddCycles(6); ICPU.overflow_flag = 0; }                   // CLV

// REP, SEP, XCE, index steps, transfers, plain pushes and pulls.
#define MRV_CYCLES(N) AddCycles(N)
#define MRV_AFTER_REP ((void)0)
#include "core/cpu_ops_register_handlers.h"

// --- NOP, WDM --------------------------------------------------------------------------------

void OpEA() { AddCycles(6); }  // NOP
void Op42() {}                 // WDM: one byte, no effect

// --- Pushes and pulls of addresses and the status ------------------------------------------------

void OpF4() {  // PEA
  uint16 v = Fetch16();
  AddCycles(F2());
  Push16(v);
}

void OpD4() {  // PEI
  uint8 op = Fetch8();
  AddCycles(F());
  OpenBus = op;
  Push16(Read16(static_cast<uint16>(Registers.direct_page + op)));
}

void Op62() {  // PER
  uint16 rel = Fetch16();
  AddCycles(F2() + 6);
  Push16(static_cast<uint16>(PC() + rel));
}

void Op08() {                                                  // PHP
  AddCycles(6);
  LiveCPU.p = MrvPackStatus(LiveCPU.p);
  Push8(Lo(LiveCPU.p));
}

void Op28() {  // PLP
  AddCycles(12);
  LiveCPU.p = static_cast<uint16>((LiveCPU.p & 0xFF00) | Pull8());
  if (Emulation()) LiveCPU.p |= MEMORY_FLAG | INDEX_FLAG;
  ClearIndexHighIfX();
  MrvUnpackStatus(LiveCPU.p);
  SelectTable();
}

// --- Interrupts and RTI ----------------------------------------------------------------------

void Op00() {  // BRK: the signature byte is skipped
  CPU.brk_seen = 1;
  InterruptEntry(INT_BRK, static_cast<uint16>(PC() + 1));
}
void Op02() { InterruptEntry(INT_COP, static_cast<uint16>(PC() + 1)); }  // COP

void MrvOpcode_IRQ() { InterruptEntry(INT_IRQ, PC()); }
void MrvOpcode_NMI() { InterruptEntry(INT_NMI, PC()); }

void Op40() {  // RTI
  AddCycles(12);
  LiveCPU.p = static_cast<uint16>((LiveCPU.p & 0xFF00) | Pull8());
  uint16 pc = Pull16();
  if (!Emulation())
    SetProgramBank(Pull8());
  else
    LiveCPU.p |= MEMORY_FLAG | INDEX_FLAG;
  Jump(ICPU.program_bank_shifted | pc);
  ClearIndexHighIfX();
  MrvUnpackStatus(LiveCPU.p);
  SelectTable();
}

// --- Jumps, calls, returns -------------------------------------------------------------------

void Op4C() {  // JMP abs
  uint16 op = Fetch16();
  AddCycles(F2());
  Jump(ICPU.program_bank_shifted | op);
}

void Op6C() {  // JMP (abs)
  uint16 op = Fetch16();
  AddCycles(F2());
  OpenBus = Hi(op);
  Jump(ICPU.program_bank_shifted | Read16(op));
}

void Op7C() {  // JMP (abs,X)
  uint16 op = Fetch16();
  AddCycles(F2() + 6);
  OpenBus = Hi(op);
  uint16 pc = Read16(ICPU.program_bank_shifted | static_cast<uint16>(op + X()));
  Jump(ICPU.program_bank_shifted | pc);
}

void Op5C() {  // JML long
  uint32 op = Fetch24();
  AddCycles(F2() + F());
  SetProgramBank(static_cast<uint8>(op >> 16));
  Jump(op);
}

void OpDC() {  // JML [abs]
  uint16 op = Fetch16();
  AddCycles(F2() + 12);
  OpenBus = Hi(op);
  uint16 pc = Read16(op);
  uint8 bank = Read8(static_cast<uint32>(op) + 2);
  SetProgramBank(bank);
  Jump(ICPU.program_bank_shifted | pc);
}

void Op20() {  // JSR abs: pushes the address of the operand's last byte
  uint16 op = Fetch16();
  AddCycles(6 + F2());
  Push16(static_cast<uint16>(PC() - 1));
  Jump(ICPU.program_bank_shifted | op);
}

void OpFC() {  // JSR (abs,X)
  uint16 op = Fetch16();
  AddCycles(6 + F2());
  Push16(static_cast<uint16>(PC() - 1));
  OpenBus = Hi(op);
  uint16 pc = Read16(ICPU.program_bank_shifted | static_cast<uint16>(op + X()));
  Jump(ICPU.program_bank_shifted | pc);
}

void Op22() {  // JSL
  uint32 op = Fetch24();
  AddCycles(F2() + F());
  Push8(Registers.program_bank);
  Push16(static_cast<uint16>(PC() - 1));
  SetProgramBank(static_cast<uint8>(op >> 16));
  Jump(op);
}

void Op60() {  // RTS
  AddCycles(18);
  uint16 w = Pull16();
  Jump(ICPU.program_bank_shifted | static_cast<uint16>(w + 1));
}

void Op6B() {  // RTL
  AddCycles(12);
  uint16 w = Pull16();
  SetProgramBank(Pull8());
  Jump(ICPU.program_bank_shifted | static_cast<uint16>(w + 1));
}

// --- Block moves -----------------------------------------------------------------------------

void Op54X1() { BlockMove<1, false>(); }   // MVN
void Op54X0() { BlockMove<1, true>(); }
void Op44X1() { BlockMove<-1, false>(); }  // MVP
void Op44X0() { BlockMove<-1, true>(); }

// --- WAI and STP -----------------------------------------------------------------------------

void OpCB() {  // WAI: re-executes until an interrupt steps past it
  CPU.in_wai = 1;
  LiveCPU.pc -= 1;
  if (Settings.speed_hacks_active)
    WaitForNextEvent();
  else
    AddCycles(12);
}

void OpDB() {  // STP: re-executes until a reset
  LiveCPU.pc -= 1;
  CPU.run_flags |= CPU_FLAG_STOPPED;
}
