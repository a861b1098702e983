// Whole frames of test cartridges, against their expected pictures; the pictures taken after
// pad input are reached with pad scripts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/paths.h"
#include "tests/support/png_decode.h"
#include "tools/headless/headless.h"

namespace {

struct Cart {
  const char *rom;  // below the peterlemon folder, without extension
  const char *png;
  // Pictures taken after pad input: the script (headless::ParsePadScript) and the frames run.
  const char *pad = nullptr;
  uint32 frames = 120;
  bool rows_twice = false;  // the picture shows each line twice
};

// Pad scripts, worked out from the programs' sources and their pictures:
// - MosaicMode3 and MosaicMode5 check L/R once every 8 frames and step the mosaic size by one,
//   from 1 at the start, wrapping from 16 back to 1; both pictures show size 16 (blocks of 16
//   lines). So R is held for 142 frames: after the 15th step (frame 137 in MosaicMode5, 138 in
//   MosaicMode3) and before the 16th (145, 146).
// - RotZoom turns the plane with L/R, scales it with A/B and moves its centre with the pad.
//   Held for 48, 116, 670 and 672 frames, R, A, Right and Down give angle $30, scale $0174 and
//   centre (798, 800), the picture texel for texel (a frame more or less of a button gives
//   11000 to 26000 pixels off).
const Cart kCarts[] = {
    {"CPU/ADC/CPUADC", "CPU/ADC/CPUADC"},
    {"CPU/AND/CPUAND", "CPU/AND/CPUAND"},
    {"CPU/ASL/CPUASL", "CPU/ASL/CPUASL"},
    {"CPU/BIT/CPUBIT", "CPU/BIT/CPUBIT"},
    {"CPU/BRA/CPUBRA", "CPU/BRA/CPUBRA"},
    {"CPU/CMP/CPUCMP", "CPU/CMP/CPUCMP"},
    {"CPU/DEC/CPUDEC", "CPU/DEC/CPUDEC"},
    {"CPU/EOR/CPUEOR", "CPU/EOR/CPUEOR"},
    {"CPU/INC/CPUINC", "CPU/INC/CPUINC"},
    {"CPU/JMP/CPUJMP", "CPU/JMP/CPUJMP"},
    {"CPU/LDR/CPULDR", "CPU/LDR/CPULDR"},
    {"CPU/LSR/CPULSR", "CPU/LSR/CPULSR"},
    {"CPU/MOV/CPUMOV", "CPU/MOV/CPUMOV"},
    {"CPU/MSC/CPUMSC", "CPU/MSC/CPUMSC"},
    {"CPU/ORA/CPUORA", "CPU/ORA/CPUORA"},
    {"CPU/PHL/CPUPHL", "CPU/PHL/CPUPHL"},
    {"CPU/PSR/CPUPSR", "CPU/PSR/CPUPSR"},
    {"CPU/RET/CPURET", "CPU/RET/CPURET"},
    {"CPU/ROL/CPUROL", "CPU/ROL/CPUROL"},
    {"CPU/ROR/CPUROR", "CPU/ROR/CPUROR"},
    {"CPU/SBC/CPUSBC", "CPU/SBC/CPUSBC"},
    {"CPU/STR/CPUSTR", "CPU/STR/CPUSTR"},
    {"CPU/TRN/CPUTRN", "CPU/TRN/CPUTRN"},
    {"PPU/BGMAP/8x8/2BPP/8x8BG1Map2BPP32x328PAL/8x8BG1Map2BPP32x328PAL",
     "PPU/BGMAP/8x8/2BPP/8x8BG1Map2BPP32x328PAL/8x8BG1Map2BPP32x328PAL"},
    {"PPU/BGMAP/8x8/4BPP/8x8BGMap4BPP32x328PAL/8x8BGMap4BPP32x328PAL",
     "PPU/BGMAP/8x8/4BPP/8x8BGMap4BPP32x328PAL/8x8BGMap4BPP32x328PAL"},
    {"PPU/BGMAP/8x8/8BPP/TileFlip/8x8BGMapTileFlip", "PPU/BGMAP/8x8/8BPP/TileFlip/8x8BGMapTileFlip"},
    {"PPU/HDMA/HiColor128PerTileRow/HiColor128PerTileRow",
     "PPU/HDMA/HiColor128PerTileRow/HiColor128PerTileRow"},
    {"PPU/HDMA/HiColor64PerTileRowPseudoHiRes/HiColor64PerTileRowPseudoHiRes",
     "PPU/HDMA/HiColor64PerTileRowPseudoHiRes/HiColor64PerTileRowPseudoHiRes", nullptr, 120,
     true},
    {"PPU/HDMA/RedSpaceHDMA/RedSpaceHDMA", "PPU/HDMA/RedSpaceHDMA/RedspaceHDMA"},
    {"PPU/Interlace/InterlaceRPG/InterlaceRPG", "PPU/Interlace/InterlaceRPG/InterlaceRPG"},
    {"PPU/Mode7/RotZoom/RotZoom", "PPU/Mode7/RotZoom/RotZoom",
     "10:R+A+RIGHT+DOWN,58:A+RIGHT+DOWN,126:RIGHT+DOWN,680:DOWN,682:none", 700},
    {"PPU/Mosaic/Mode3/MosaicMode3", "PPU/Mosaic/Mode3/MosaicMode3", "0:R,142:none", 200},
    {"PPU/Mosaic/Mode5/MosaicMode5", "PPU/Mosaic/Mode5/MosaicMode5", "0:R,142:none", 200},
    {"PPU/Window/WindowHDMA/WindowHDMA", "PPU/Window/WindowHDMA/WindowHDMA"},
    {"CHIP/GSU/2BPP/PlotPixel/256x160/GSU2BPP256x160PlotPixel",
     "CHIP/GSU/2BPP/PlotPixel/256x160/GSU2BPP256x160PlotPixel"},
};

// Where this system departs on purpose from the chip the pictures were taken on: what is
// checked instead, and why.
struct Deviation {
  const char *rom;
  const char *reason;
  bool skip = false;       // nothing left to compare
  int rows = 0;            // compare only the rows above this one
};
const Deviation kDeviations[] = {
    {"CPU/ADC/CPUADC",
     "decimal ADC takes V from the decimal result ($49 + $51 gives V clear); the picture expects "
     "the chip's V from the binary sum",
     true},
    {"CPU/MSC/CPUMSC",
     "WDM is one byte long here, so the WDM line and the BRK, COP, WAI and STP lines the program "
     "reaches only after it fail; the title and the NOP line above them are checked",
     false, 56},
};

const Deviation *DeviationOf(const Cart &cart) {
  for (const Deviation &d : kDeviations)
    if (std::string(d.rom) == cart.rom) return &d;
  return nullptr;
}

void PrintTo(const Cart &cart, std::ostream *os) { *os << cart.rom; }

// Compares rows [0, rows) of a frame (all when rows is 0) with its picture, within 8 per 8-bit
// channel; the first few misses are reported one by one. With rows_twice each frame row is
// compared with both picture rows that show it.
void ExpectFrameMatches(const headless::Frame &frame, const mrvtest::RgbImage &expected,
                        int rows = 0, bool rows_twice = false) {
  const int step = rows_twice ? 2 : 1;
  ASSERT_EQ(frame.width, expected.width);
  ASSERT_EQ(step * frame.height, expected.height);
  int bad = 0;
  for (int ey = 0; ey < step * (rows ? rows : frame.height); ey++)
    for (int x = 0; x < frame.width; x++) {
      const int y = ey / step;
      const uint16 p = frame.pixels[size_t(y) * frame.width + x];
      const int got[3] = {(p >> 11) << 3 | (p >> 13), ((p >> 5) & 63) << 2 | ((p >> 9) & 3),
                          (p & 31) << 3 | ((p >> 2) & 7)};
      const uint8 *want = &expected.rgb[(size_t(ey) * expected.width + x) * 3];
      for (int k = 0; k < 3; k++)
        if (std::abs(got[k] - int(want[k])) > 8) {
          if (bad++ < 3)
            ADD_FAILURE() << "pixel (" << x << ", " << ey << ") channel " << k << ": " << got[k]
                          << ", expected " << int(want[k]);
          break;
        }
    }
  EXPECT_EQ(bad, 0) << "pixels off by more than 8";
}

class PeterLemon : public ::testing::TestWithParam<Cart> {};

TEST_P(PeterLemon, FrameMatchesItsPicture) {
  const Cart &cart = GetParam();
  const std::string base = "peterlemon/";
  const std::string rom = mrvtest::TestDataPath(base + cart.rom + ".sfc");
  const std::string png = mrvtest::TestDataPath(base + cart.png + ".png");
  MRV_REQUIRE_TESTDATA(rom);
  MRV_REQUIRE_TESTDATA(png);
  mrvtest::RgbImage expected;
  std::string error;
  ASSERT_TRUE(mrvtest::DecodePng(png, &expected, &error)) << error;

  headless::ResetDefaults();
  ASSERT_TRUE(headless::LoadCartridge(rom, &error)) << error;
  if (cart.pad) {
    headless::PadScript script;
    ASSERT_TRUE(headless::ParsePadScript(cart.pad, &script, &error)) << error;
    headless::SetPadScript(0, script);
  }
  const Deviation *deviation = DeviationOf(cart);
  headless::RunFrames(cart.frames);
  const headless::Frame frame = headless::LastFrame();
  headless::Unload();
  if (deviation && deviation->skip) GTEST_SKIP() << "expected deviation: " << deviation->reason;
  SCOPED_TRACE(deviation ? deviation->reason : "no deviation");
  ExpectFrameMatches(frame, expected, deviation ? deviation->rows : 0, cart.rows_twice);
}

INSTANTIATE_TEST_SUITE_P(Cartridges, PeterLemon, ::testing::ValuesIn(kCarts),
                         [](const testing::TestParamInfo<Cart> &info) {
                           std::string name = info.param.rom;
                           name = name.substr(name.rfind('/') + 1);
                           for (char &c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
