// Saved states made hostile: every field of a block set to the same extreme byte or to noise,
// on cartridges of each kind. Whatever the file held, the load brings the fields into the
// ranges their registers can give, and the machine then runs frames with the picture drawn
// (under the address sanitizer, any read or write outside a buffer fails the test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/sa1.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/snapshot.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

struct Block {
  std::string name;
  size_t data;
  size_t length;
};

std::vector<Block> Walk(const std::vector<uint8> &f) {
  std::vector<Block> out;
  size_t pos = 14;
  while (pos + 11 <= f.size()) {
    Block b{std::string(reinterpret_cast<const char *>(&f[pos]), 3), pos + 11,
            static_cast<size_t>(std::stoi(std::string(reinterpret_cast<const char *>(&f[pos + 4]), 6)))};
    out.push_back(b);
    pos = b.data + b.length;
  }
  return out;
}

struct Cart {
  const char *name;
  mrvtest::RomSpec spec;
};

void PrintTo(const Cart &c, std::ostream *os) { *os << c.name; }

std::vector<Cart> Carts() {
  std::vector<Cart> carts;
  auto add = [&](const char *name, auto change) {
    mrvtest::RomSpec spec;
    change(spec);
    carts.push_back({name, spec});
  };
  add("lorom", [](mrvtest::RomSpec &) {});
  add("hirom", [](mrvtest::RomSpec &s) {
    s.hirom = true;
    s.map_mode = 0x21;
  });
  add("superfx", [](mrvtest::RomSpec &s) {
    s.cart_type = 0x15;
    s.sram_size_code = 5;
  });
  add("sa1", [](mrvtest::RomSpec &s) {
    s.map_mode = 0x23;
    s.cart_type = 0x35;
    s.sram_size_code = 5;
  });
  add("spc7110", [](mrvtest::RomSpec &s) {
    s.hirom = true;
    s.size = 0x200000;
    s.map_mode = 0x3A;
    s.cart_type = 0xF9;  // with its clock
  });
  add("sdd1", [](mrvtest::RomSpec &s) {
    s.map_mode = 0x32;
    s.cart_type = 0x43;
  });
  add("c4", [](mrvtest::RomSpec &s) { s.cart_type = 0xF3; });
  add("dsp1", [](mrvtest::RomSpec &s) { s.cart_type = 0x03; });
  return carts;
}

// Blocks changed together: the register image (FIL) goes with the records whose registers it
// mirrors, so that layers, channels and chips are switched on by the same file.
const std::vector<std::vector<std::string>> kGroups = {
    {"PPU"},        {"PPU", "FIL"}, {"DMA", "FIL"},  {"CPU", "REG"},
    {"APU", "ARE", "SOU"}, {"SOU", "ARA"}, {"SA1", "SAR", "FIL"}, {"SP7", "RTC", "FIL"},
    {"FIL"},
};

// Where a record field's first byte lies in its packed block.
size_t PackedOffset(const FreezeTable &table, size_t record_offset) {
  size_t at = 0;
  for (int32 i = 0; i < table.count; i++) {
    const FreezeData &d = table.fields[i];
    if (static_cast<size_t>(d.offset) == record_offset) return at;
    at += static_cast<size_t>(FreezeSize(d.size, d.type));
  }
  ADD_FAILURE() << "no field at " << record_offset;
  return 0;
}

std::string Join(const std::vector<std::string> &names) {
  std::string s;
  for (const std::string &n : names) s += n + "+";
  return s;
}

class HostileState : public ::testing::TestWithParam<Cart> {};

TEST_P(HostileState, FieldsAreBroughtIntoRangeAndFramesAreDrawn) {
  const std::string dir = mrvtest::MakeTempDir();
  const std::string path = dir + "/cart.sfc";
  mrvtest::WriteFile(path, mrvtest::BuildRom(GetParam().spec));
  headless::ResetDefaults();
  headless::QuietMessages(true);
  Settings.sound_cpu_enabled = 1;
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  headless::RunFrames(2);
  const std::vector<uint8> good = MrvFreezeToMemory();
  const std::vector<Block> blocks = Walk(good);

  uint32 noise = 0x12345678;
  for (const auto &group : kGroups) {
    for (int pattern = 0; pattern < 5; pattern++) {
      std::vector<uint8> f = good;
      bool any = false;
      for (const Block &b : blocks) {
        bool hit = false;
        for (const std::string &n : group) hit = hit || n == b.name;
        if (!hit) continue;
        any = true;
        for (size_t i = 0; i < b.length; i++) {
          noise = noise * 1103515245u + 12345u;
          const uint8 fill[] = {0xFF, 0x80, 0x7F, 0, 0};
          f[b.data + i] = pattern < 3 ? fill[pattern] : static_cast<uint8>(noise >> 16);
        }
      }
      if (!any) continue;
      // The picture is drawn: no forced blank, every layer on the main and sub screens and
      // no window masking them.
      for (const Block &b : blocks) {
        if (b.name == "PPU") f[b.data + PackedOffset(SnapPPU, offsetof(PpuState, forced_blank))] = 0;
        if (b.name != "FIL") continue;
        f[b.data + 0x212C] = f[b.data + 0x212D] = 0x1F;
        f[b.data + 0x212E] = f[b.data + 0x212F] = f[b.data + 0x2130] = 0;
      }
      SCOPED_TRACE(Join(group) + " pattern " + std::to_string(pattern));
      ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
      // The ranges the registers give, for the fields the picture uses as addresses.
      EXPECT_EQ(PPU.obj_tile_base & ~0xC000, 0);
      EXPECT_EQ(PPU.obj_table2_gap & ~0x6000, 0);
      for (const BgLayer &bg : PPU.bg_layers) {
        EXPECT_EQ(bg.map_base & ~0x7C00, 0);
        EXPECT_EQ(bg.tile_base & ~0x7000, 0);
        EXPECT_LE(bg.map_size, 3);
      }
      EXPECT_LE(PPU.mosaic_size, 16);
      for (int c = 0; c < 8; c++) EXPECT_LE(DMA[c].transfer_mode, 7) << "channel " << c;
      const uint32 drawn = headless::FramesDrawn();
      headless::RunFrames(3);
      EXPECT_GT(headless::FramesDrawn(), drawn) << "no frame drawn";
    }
  }
  headless::Unload();
}

// A small file for the sprite tile base: one sprite at the top left, tile 0, with the base at
// $FFFF, where the tile converter would read 31 bytes past the end of VRAM.
TEST(HostileStateFixture, SpriteTileBaseStaysInsideVideoRAM) {
  const std::string dir = mrvtest::MakeTempDir();
  mrvtest::WriteFile(dir + "/cart.sfc", mrvtest::BuildRom(mrvtest::RomSpec{}));
  headless::ResetDefaults();
  headless::QuietMessages(true);
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(dir + "/cart.sfc", &error)) << error;
  headless::RunFrames(1);
  std::vector<uint8> f = MrvFreezeToMemory();
  for (const Block &b : Walk(f)) {
    auto put16 = [&](size_t record_offset, uint16 v) {
      const size_t at = b.data + PackedOffset(SnapPPU, record_offset);
      f[at] = static_cast<uint8>(v >> 8);
      f[at + 1] = static_cast<uint8>(v);
    };
    if (b.name == "PPU") {
      put16(offsetof(PpuState, obj_tile_base), 0xFFFF);
      const size_t sprite = offsetof(PpuState, sprite_table);
      put16(sprite + offsetof(SpriteEntry, x_pos), 0);
      put16(sprite + offsetof(SpriteEntry, y_pos), 0);
      put16(sprite + offsetof(SpriteEntry, tile_number), 0);
      f[b.data + PackedOffset(SnapPPU, offsetof(PpuState, forced_blank))] = 0;
    }
    if (b.name == "FIL") f[b.data + 0x212C] = 0x10;  // sprites on the main screen
    if (b.name == "VRA") std::memset(&f[b.data], 0x5A, b.length);  // no blank tiles
  }
  ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
  EXPECT_EQ(PPU.obj_tile_base, 0xC000);
  headless::RunFrames(2);
  headless::Unload();
}

INSTANTIATE_TEST_SUITE_P(Cartridges, HostileState, ::testing::ValuesIn(Carts()),
                         [](const ::testing::TestParamInfo<Cart> &i) { return std::string(i.param.name); });

}  // namespace
