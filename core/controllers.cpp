// Controller ports: joypads, the five-player multitap, mouse, Super Scope and Justifier.
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/ppu.h"

// Turns host joypad, mouse and light-gun input into the words a game reads from the two controller
// ports. MrvUpdateJoypads refreshes IPPU.pad_words from the pads, lets the mouse or Super Scope
// code replace a port's word, then copies the words to the auto-read registers. MrvReadSerialPort1
// and MrvReadSerialPort2 hand out the same words bit by bit, using positions kept in PPU.
// IPPU.controller_mode decides which device answers, and the Justifier keeps its own word and bit
// position here.
uint32 justifiers = 0xFFFF00AA;
uint8 in_bit = 0;
uint8 last_p1 = 0;

// MrvNextController steps from joypads to the two mouse modes with mode + 1, so the values 1, 2
// and 3 must stay consecutive.
enum {
  MODE_MULTITAP = 0,
  MODE_JOYPADS = 1,
  MODE_MOUSE_PORT1 = 2,
  MODE_MOUSE_PORT2 = 3,
  MODE_SUPERSCOPE = 4,
  MODE_JUSTIFIER = 5,
  MODE_TWO_JUSTIFIERS = 6
};

// Returns a reference into the register image, so it reads and writes the stored byte without
// running a register handler.
static inline uint8 &Reg(uint16 address) { return Memory.register_image[address & 0x7FFF]; }

// Pad word indices of ports 1 and 2 after the optional swap.
static inline int Port1Pad() { return Settings.swap_joypads ? 1 : 0; }
// The swap exchanges words 0 and 1 only; multitap pads 2 to 4 keep their places. Devices store
// their words unswapped, so a mouse in word 0 is read through port 2 when the swap is on.
static inline int Port2Pad() { return Settings.swap_joypads ? 0 : 1; }

// Joypads shift bits 15..0 first, then the signature 31..16.
static inline uint8 PadBit(uint32 word, uint8 pos) { return (word >> ((15 - pos) & 31)) & 1; }

static inline void StepMouseSpeed() { PPU.mouse_speed[0] = PPU.mouse_speed[0] >= 2 ? 0 : PPU.mouse_speed[0] + 1; }

// Each case falls through past devices that are disabled. From joypads with mouse and Super Scope
// off but the Justifier allowed, the next mode is 5.
void MrvNextController() {
  int32 mode = IPPU.controller_mode;
  int32 next;
  switch (mode) {
    case MODE_MULTITAP:
      next = MODE_JOYPADS;
      break;
    case MODE_JOYPADS:
    case MODE_MOUSE_PORT1:
      if (Settings.mouse_enabled) {
        next = mode + 1;
        break;
      }
      [[fallthrough]];
    case MODE_MOUSE_PORT2:
      if (Settings.superscope_enabled) {
        next = MODE_SUPERSCOPE;
        break;
      }
      [[fallthrough]];
    case MODE_SUPERSCOPE:
      if (Settings.allow_justifier) {
        next = MODE_JUSTIFIER;
        break;
      }
      next = Settings.multiplayer5_enabled ? MODE_MULTITAP : MODE_JOYPADS;
      break;
    case MODE_JUSTIFIER:
      if (Settings.allow_justifier) {
        next = MODE_TWO_JUSTIFIERS;
        break;
      }
      [[fallthrough]];
    case MODE_TWO_JUSTIFIERS:
      next = Settings.multiplayer5_enabled ? MODE_MULTITAP : MODE_JOYPADS;
      break;
    default:
      next = MODE_JOYPADS;
      break;
  }
  IPPU.controller_mode = next;
}

// Magnitude 0-63 with bit 7 for a negative motion; the rest of a large move is carried over.
static uint8 MouseMotion(int32 pos, int32 &prev) {
  // With prev 0 and pos 100, the first call reports 63 and leaves prev at 63; the next call at the
  // same position reports the other 37. A motion of -5 is returned as 0x85.
  int32 d = pos - prev;
  if (d > 63) {
    d = 63;
    prev += 63;
  } else if (d < -63) {
    d = -63;
    prev -= 63;
  } else {
    prev = pos;
  }
  return static_cast<uint8>(d < 0 ? (-d) | 0x80 : d);
}

void MrvProcessMouse(int which) {
  const int32 mode = IPPU.controller_mode;
  if (mode != MODE_MOUSE_PORT1 && mode != MODE_MOUSE_PORT2) return;
  int32 x, y;
  uint32 buttons;
  // A failed host read leaves the port's word as it was, without consuming any motion.
  if (!MrvReadMousePosition(which & 1, &x, &y, &buttons)) return;
  MrvMouseMoved(which, x, y, buttons);
}

void MrvMouseMoved(int which, int32 x, int32 y, uint32 buttons) {
  const int32 mode = IPPU.controller_mode;
  if (mode != MODE_MOUSE_PORT1 && mode != MODE_MOUSE_PORT2) return;
  const int m = which & 1;
  // Button bits 0 and 1 land in bits 6 and 7, the speed in bits 4 and 5. Motion fills the upper
  // half, y above x, so the serial read delivers y first.
  uint32 report = (static_cast<uint32>(PPU.mouse_speed[m]) << 4) | ((buttons & 1) << 6) |
                  ((buttons & 2) << 6) | 1;
  const uint8 dx = MouseMotion(x, IPPU.prev_mouse_x[m]);
  const uint8 dy = MouseMotion(y, IPPU.prev_mouse_y[m]);
  report |= (static_cast<uint32>(dx) << 16) | (static_cast<uint32>(dy) << 24);
  IPPU.mouse_report[m] = report;
  IPPU.pad_words[mode == MODE_MOUSE_PORT1 ? 0 : 1] = report;
}

// Gun aim as the console's counters see it.
static void GunPosition(int32 &x, int32 &y) {
  // Screen columns 0 to 255 become 40 to 295, and anything outside is held at those ends.
  x += 40;
  if (x > 295) x = 295;
  if (x < 40) x = 40;
  const int32 last_line = static_cast<int32>(PPU.screen_height) - 1;
  if (y > last_line) y = last_line;
  if (y < 0) y = 0;
}

void ProcessSuperScope() {
  if (IPPU.controller_mode != MODE_SUPERSCOPE) return;
  int32 x, y;
  uint32 buttons;
  if (!MrvReadSuperScopePosition(&x, &y, &buttons)) return;
  MrvSuperScopeAimed(x, y, buttons);
}

void MrvSuperScopeAimed(int32 x, int32 y, uint32 buttons) {
  if (IPPU.controller_mode != MODE_SUPERSCOPE) return;
  // Button bits 0 to 3 go to bits 15 down to 12, so button bit 0 is the first one shifted out.
  const uint32 word = 0xFF | ((buttons & 1) << 15) | ((buttons & 2) << 13) | ((buttons & 4) << 11) |
                      ((buttons & 8) << 9);
  // The counters latch only while bit 7 of $4201 is set; the button word is stored either way. Aim
  // (100, 50) latches H 140 and V 51.
  if (Reg(0x4201) & 0x80) {
    GunPosition(x, y);
    PPU.v_counter_latch = static_cast<uint16>(y + 1);
    PPU.h_counter_latch = static_cast<uint16>(x);
    PPU.counters_latched = 1;
    Reg(0x213F) |= 0x43;
  }
  IPPU.pad_words[1] = word;
}

void MrvUpdateJustifiers() {
  in_bit = 0;
  justifiers = 0xFFFF00AA;
  const bool off = JustifierOffscreen();
  JustifierButtons(&justifiers);
  // The flag alternates on every update, even when the return below skips the latch, and picks
  // which updates carry bit 12 and which may latch the aim.
  last_p1 ^= 1;
  if (!last_p1) justifiers |= 0x1000;
  if (!(Reg(0x4201) & 0x80)) return;
  int32 x = 0, y = 0;
  uint32 buttons = 0;
  MrvReadSuperScopePosition(&x, &y, &buttons);
  GunPosition(x, y);
  const int32 mode = IPPU.controller_mode;
  if (!off && ((last_p1 == 0 && mode == MODE_JUSTIFIER) || (last_p1 == 1 && mode == MODE_TWO_JUSTIFIERS))) {
    PPU.v_counter_latch = static_cast<uint16>(y + 1);
    PPU.h_counter_latch = static_cast<uint16>(x);
    PPU.counters_latched = 1;
    Reg(0x213F) = (Reg(0x213F) & 0x80) | 0x43;  // bit 7 is the field flag
  } else {
    PPU.counters_latched = 0;
    Reg(0x213F) = (Reg(0x213F) & 0x80) | 0x03;
  }
}

void MrvUpdateJoypads() {
  for (int i = 0; i < 5; i++) {
    uint32 w = MrvReadJoypad(i);
    // Opposite directions cannot both reach the game: left wins over right and up over down, so
    // 0x0300 becomes 0x0200.
    if (w & 0x200) w &= ~0x100u;
    if (w & 0x800) w &= ~0x400u;
    IPPU.pad_words[i] = w;
  }
  const int32 mode = IPPU.controller_mode;
  if (mode == MODE_MULTITAP || mode == MODE_JOYPADS)
    for (int i = 0; i < 5; i++)
      if (IPPU.pad_words[i]) IPPU.pad_words[i] |= 0xFFFF0000u;

  // These calls must follow the pad loop, which would otherwise overwrite their words.
  if (Settings.mouse_enabled) {
    MrvProcessMouse(0);
    MrvProcessMouse(1);
  }
  if (Settings.superscope_enabled) ProcessSuperScope();

  if (Reg(0x4200) & 1) {
    const bool tap_high = Reg(0x4201) & 0x80;
    // Auto-read has used up 16 bits, so a following serial read starts at bit 31, the signature
    // half.
    PPU.serial_pos_port1 = 16;
    if (tap_high) {
      PPU.serial_pos_port2 = 16;
      PPU.serial_pos_multitap = 0;
    } else {
      PPU.serial_pos_port2 = 0;
      PPU.serial_pos_multitap = 16;
    }
    const uint32 w1 = IPPU.pad_words[Port1Pad()];
    const uint32 w2 = IPPU.pad_words[Port2Pad()];
    const uint32 w3 = tap_high ? w1 : IPPU.pad_words[3];
    const uint32 w4 = tap_high ? IPPU.pad_words[2] : IPPU.pad_words[4];
    Reg(0x4218) = static_cast<uint8>(w1);
    Reg(0x4219) = static_cast<uint8>(w1 >> 8);
    Reg(0x421A) = static_cast<uint8>(w2);
    Reg(0x421B) = static_cast<uint8>(w2 >> 8);
    Reg(0x421C) = static_cast<uint8>(w3);
    Reg(0x421D) = static_cast<uint8>(w3 >> 8);
    Reg(0x421E) = static_cast<uint8>(w4);
    Reg(0x421F) = static_cast<uint8>(w4 >> 8);
  }

  // Runs after the auto-read copy so that its port 2 value replaces the one just stored there.
  if (Settings.justifier_plugged || Settings.second_justifier_plugged) {
    Reg(0x421A) = 0x0E;
    Reg(0x421B) = 0;
    MrvUpdateJustifiers();
  }
}

uint8 MrvReadSerialPort1() {
  const int32 mode = IPPU.controller_mode;
  if (Reg(0x4016) & 1) {
    if ((mode == MODE_MOUSE_PORT1 && !Settings.swap_joypads) || (mode == MODE_MOUSE_PORT2 && Settings.swap_joypads))
      StepMouseSpeed();
    return 0;
  }
  // Positions 0 to 15 pick bits 15 to 0 and 16 to 31 pick bits 31 to 16; position 32 starts again
  // at bit 15.
  return PadBit(IPPU.pad_words[Port1Pad()], PPU.serial_pos_port1++);
}

uint8 MrvReadSerialPort2() {
  const int32 mode = IPPU.controller_mode;
  if (Reg(0x4016) & 1) {
    if (mode == MODE_MULTITAP) return 2;
    if ((mode == MODE_MOUSE_PORT1 && Settings.swap_joypads) || (mode == MODE_MOUSE_PORT2 && !Settings.swap_joypads))
      StepMouseSpeed();
    return 0;
  }
  if (mode == MODE_MULTITAP) {
    if (Reg(0x4201) & 0x80) {
      // Each multitap pair has its own position, so switching $4201 bit 7 does not disturb the
      // other pair. One pad answers in bit 0, the other in bit 1.
      const uint8 pos = PPU.serial_pos_port2++;
      return static_cast<uint8>(PadBit(IPPU.pad_words[Port2Pad()], pos) | (PadBit(IPPU.pad_words[2], pos) << 1));
    }
    const uint8 pos = PPU.serial_pos_multitap++;
    return static_cast<uint8>(PadBit(IPPU.pad_words[3], pos) | (PadBit(IPPU.pad_words[4], pos) << 1));
  }
  if (mode == MODE_JUSTIFIER || mode == MODE_TWO_JUSTIFIERS) {
    // This word goes out lowest bit first, unlike the pads: 0xAA gives 0, 1, 0, 1 and so on. After
    // 32 bits it repeats.
    const uint8 bit = (justifiers >> (in_bit & 31)) & 1;
    in_bit = (in_bit + 1) & 31;
    return bit;
  }
  return PadBit(IPPU.pad_words[Port2Pad()], PPU.serial_pos_port2++);
}
