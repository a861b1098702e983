// SPC sound dumps in the published SPC file format, version 0.30 (66048 bytes):
//   0      "SNES-SPC700 Sound File Data v0.30", then 26, 26, 26 and the minor version 30
//   37     PC (least significant byte first), A, X, Y, PSW, SP
//   44     zeros up to 256 (no tag text)
//   256    the 64 KB of sound RAM
//   65792  the last byte written to each DSP address, 192 of them (the format uses 128)
//   65984  the 64 bytes of RAM under the boot ROM
#include "state/spc_dump.h"

#include <cstdio>
#include <cstring>

#include "sound/apu.h"
#include "sound/soundux.h"

namespace {

constexpr size_t kHeaderBytes = 256;
constexpr size_t kDSPBytes = 192;

}  // namespace

bool8 MrvSPCDump(const char *filename) {
  MrvSetSoundMute(TRUE);
  FILE *f = filename ? std::fopen(filename, "wb") : nullptr;
  if (!f) {
    MrvSetSoundMute(FALSE);
    return FALSE;
  }
  uint8 header[kHeaderBytes] = {};
  static const char kMagic[] = "SNES-SPC700 Sound File Data v0.30";
  std::memcpy(header, kMagic, 33);
  header[33] = header[34] = header[35] = 26;
  header[36] = 30;
  header[37] = static_cast<uint8>(APURegisters.pc);
  header[38] = static_cast<uint8>(APURegisters.pc >> 8);
  header[39] = APURegisters.a;
  header[40] = APURegisters.x;
  header[41] = APURegisters.y;
  header[42] = APURegisters.psw;
  header[43] = APURegisters.sp;

  static const uint8 kZeroRAM[0x10000] = {};
  const uint8 *ram = IAPU.ram ? IAPU.ram : kZeroRAM;
  bool ok = std::fwrite(header, 1, kHeaderBytes, f) == kHeaderBytes &&
            std::fwrite(ram, 1, 0x10000, f) == 0x10000 &&
            std::fwrite(spc_dump_dsp, 1, kDSPBytes, f) == kDSPBytes &&
            std::fwrite(APU.ram_under_rom, 1, 64, f) == 64;
  if (std::fclose(f) != 0) ok = false;
  MrvSetSoundMute(FALSE);
  return ok ? TRUE : FALSE;
}
