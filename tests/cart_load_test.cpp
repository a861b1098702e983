// Cartridge image loading: every file form, copier headers, split parts, ZIP member choice,
// IPS patches, interleave, and hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "chips/sa1.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "core/loadzip.h"
#include "core/memmap.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "state/cheats.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

using mrvtest::BuildRom;
using mrvtest::BuildZip;
using mrvtest::RomSpec;
using mrvtest::WriteFile;
using mrvtest::ZipMember;

std::vector<uint8> Slice(const std::vector<uint8> &v, size_t from, size_t n) {
  return std::vector<uint8>(v.begin() + from, v.begin() + from + n);
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    headless::ResetDefaults();
    ASSERT_TRUE(Memory.Init());
    ASSERT_TRUE(MrvInitAPU());
    MrvSetRenderPixelFormat(0);
  }
  void TearDown() override {
    Memory.Deinit();
    MrvDeinitAPU();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

  // Loads path and returns whether it worked; the messages it sent go to messages_.
  bool LoadPath(const std::string &path) {
    size_t before = headless::Messages().size();
    bool ok = Memory.LoadROM(path.c_str());
    const auto &all = headless::Messages();
    messages_.assign(all.begin() + std::min(before, all.size()), all.end());
    return ok;
  }
  bool LoadBytes(const std::string &name, const std::vector<uint8> &bytes) {
    size_t before = headless::Messages().size();
    bool ok = Memory.LoadROMFromMemory(name.c_str(), bytes.data(), bytes.size());
    const auto &all = headless::Messages();
    messages_.assign(all.begin() + std::min(before, all.size()), all.end());
    return ok;
  }

  bool Sent(const std::string &text) const {
    for (const auto &m : messages_)
      if (m == text) return true;
    return false;
  }

  std::vector<uint8> Loaded() const {
    return std::vector<uint8>(Memory.rom_image, Memory.rom_image + Memory.calculated_size);
  }

  std::string dir_;
  std::vector<std::string> messages_;
};

TEST_F(Load, EveryFormGivesTheSameImage) {
  RomSpec desc;
  desc.size = 0x100000;
  const std::vector<uint8> rom = BuildRom(desc);
  const uint32 crc = uint32(crc32(0L, rom.data(), uInt(rom.size())));

  WriteFile(Path("plain.sfc"), rom);
  WriteFile(Path("headed.smc"), mrvtest::WithCopierHeader(rom));
  mrvtest::WriteGzip(Path("packed.sfc"), rom);
  mrvtest::WriteGzip(Path("packedhead.smc"), mrvtest::WithCopierHeader(rom));
  WriteFile(Path("deflated.zip"), BuildZip({{"game.sfc", rom, 8}}));
  WriteFile(Path("stored.zip"), BuildZip({{"game.sfc", rom, 0}}));
  WriteFile(Path("headedzip.zip"), BuildZip({{"game.smc", mrvtest::WithCopierHeader(rom), 8}}));
  // Split parts: numbered extensions and the "sf" naming, one with a copier header per part.
  WriteFile(Path("split.1"), Slice(rom, 0, 0x40000));
  WriteFile(Path("split.2"), Slice(rom, 0x40000, 0x40000));
  WriteFile(Path("split.3"), Slice(rom, 0x80000, 0x80000));
  WriteFile(Path("sf1234a.smc"), mrvtest::WithCopierHeader(Slice(rom, 0, 0x80000)));
  WriteFile(Path("sf1234b.smc"), mrvtest::WithCopierHeader(Slice(rom, 0x80000, 0x80000)));
  WriteFile(Path("parts.zip"), BuildZip({{"x.2", Slice(rom, 0x80000, 0x80000), 0},
                                         {"readme.txt", std::vector<uint8>(0x300000, 'a'), 8},
                                         {"x.1", Slice(rom, 0, 0x80000), 8}}));

  std::string reference;
  for (const char *name : {"plain.sfc", "headed.smc", "packed.sfc", "packedhead.smc",
                           "deflated.zip", "stored.zip", "headedzip.zip", "split.1",
                           "sf1234a.smc", "parts.zip"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(LoadPath(Path(name)));
    EXPECT_EQ(Memory.calculated_size, rom.size());
    EXPECT_TRUE(Loaded() == rom);
    EXPECT_EQ(Memory.rom_crc32, crc);
    EXPECT_STREQ(Memory.rom_path, Path(name).c_str());
    std::string line = MrvCartridgeInfoLine();
    if (reference.empty()) reference = line;
    EXPECT_EQ(line, reference);
    // The same bytes from memory (one part only, so not the split series).
    if (std::string(name).find("split") == std::string::npos &&
        std::string(name).find("sf1234") == std::string::npos) {
      const std::vector<uint8> bytes = mrvtest::ReadFile(Path(name));
      ASSERT_TRUE(Memory.LoadROMFromMemory(name, bytes.data(), bytes.size()));
      EXPECT_TRUE(Loaded() == rom);
      EXPECT_EQ(MrvCartridgeInfoLine(), reference);
    }
  }
  EXPECT_EQ(Memory.copier_header_count, 0);
  ASSERT_TRUE(LoadPath(Path("sf1234a.smc")));
  EXPECT_EQ(Memory.copier_header_count, 2);
  EXPECT_TRUE(Sent("Found multiple ROM file headers (and ignored them)."));
  ASSERT_TRUE(LoadPath(Path("headed.smc")));
  EXPECT_TRUE(Sent("Found ROM file header (and ignored it)."));
  ASSERT_TRUE(LoadPath(Path("plain.sfc")));
  EXPECT_TRUE(Sent("No ROM file header found."));
  EXPECT_TRUE(Sent(reference));
}

TEST_F(Load, SplitSeriesStartsWhereOpened) {
  RomSpec desc;
  desc.size = 0x100000;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("game.1"), Slice(rom, 0, 0x80000));
  WriteFile(Path("game.2"), Slice(rom, 0x80000, 0x40000));
  WriteFile(Path("game.3"), Slice(rom, 0xC0000, 0x40000));
  ASSERT_TRUE(LoadPath(Path("game.2")));
  EXPECT_EQ(Memory.calculated_size, 0x80000u);
  EXPECT_EQ(0, std::memcmp(Memory.rom_image, rom.data() + 0x80000, 0x80000));

  // sf12a34 is not a series name.
  WriteFile(Path("sf12a34.smc"), Slice(rom, 0, 0x80000));
  WriteFile(Path("sf12a35.smc"), Slice(rom, 0x80000, 0x80000));
  ASSERT_TRUE(LoadPath(Path("sf12a34.smc")));
  EXPECT_EQ(Memory.calculated_size, 0x80000u);
}

TEST_F(Load, ZipTakesTheLargestMemberThatFits) {
  RomSpec desc;
  desc.size = 0x200000;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("big.zip"), BuildZip({{"huge.bin", std::vector<uint8>(0x900000, 0), 8},
                                       {"small.bin", std::vector<uint8>(0x10000, 1), 8},
                                       {"game.sfc", rom, 8}}));
  ASSERT_TRUE(LoadPath(Path("big.zip")));
  EXPECT_EQ(Memory.calculated_size, rom.size());
  EXPECT_TRUE(Loaded() == rom);
}

TEST_F(Load, CopierHeaderForcedOff) {
  RomSpec desc;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("headed.smc"), mrvtest::WithCopierHeader(rom));
  Settings.force_no_header = TRUE;
  ASSERT_TRUE(LoadPath(Path("headed.smc")));
  EXPECT_TRUE(Sent("No ROM file header found."));
  EXPECT_EQ(Memory.calculated_size, 0x100000u);
  EXPECT_EQ(Memory.rom_image[8], 0xAA);  // the header stayed in front
  EXPECT_FALSE(Settings.force_no_header);  // one load only
}

TEST_F(Load, LateHeaderDropByScores) {
  RomSpec desc;
  const std::vector<uint8> rom = BuildRom(desc);
  std::vector<uint8> file = mrvtest::WithCopierHeader(rom);
  file.insert(file.end(), 100, 0xEE);  // the size no longer tells of the header
  WriteFile(Path("odd.smc"), file);
  ASSERT_TRUE(LoadPath(Path("odd.smc")));
  EXPECT_TRUE(Sent("Try specifying the -nhd command line option if the game doesn't work\n"));
  EXPECT_EQ(Memory.copier_header_count, 0);
  EXPECT_EQ(Memory.calculated_size, 0x100000u);
  EXPECT_EQ(0, std::memcmp(Memory.rom_image, rom.data(), rom.size()));
}

TEST_F(Load, ForcedHeaderOnTinyPartsNeverMovesBackwards) {
  RomSpec desc;
  desc.size = 0x10000;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("tiny.1"), Slice(rom, 0, 0x8000));
  WriteFile(Path("tiny.2"), std::vector<uint8>(100, 0x11));
  WriteFile(Path("tiny.3"), Slice(rom, 0x8000, 0x8000));
  Settings.force_header = TRUE;
  ASSERT_TRUE(LoadPath(Path("tiny.1")));
  // Parts 1 and 3 lose 512 bytes each; the 100-byte part is kept whole.
  EXPECT_EQ(Memory.copier_header_count, 2);
  EXPECT_EQ(Memory.rom_image[0x8000 - 512], 0x11);
  EXPECT_EQ(Memory.rom_image[0x8000 - 512 + 99], 0x11);
}

TEST_F(Load, IpsPatch) {
  RomSpec desc;
  desc.size = 0x200000;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("game.sfc"), rom);
  std::vector<uint8> ips = {'P', 'A', 'T', 'C', 'H',
                            0x00, 0x01, 0x00, 0x00, 0x02, 0x12, 0x34,          // two bytes at 0x100
                            0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0xEA,    // run of three at 0x200
                            'E', 'O', 'F', 0x10, 0x00, 0x00};                  // truncate to 1 MB
  WriteFile(Path("game.ips"), ips);
  ASSERT_TRUE(LoadPath(Path("game.sfc")));
  EXPECT_EQ(Memory.rom_image[0x100], 0x12);
  EXPECT_EQ(Memory.rom_image[0x101], 0x34);
  EXPECT_EQ(Memory.rom_image[0x102], rom[0x102]);
  for (int i = 0; i < 3; i++) EXPECT_EQ(Memory.rom_image[0x200 + i], 0xEA);
  EXPECT_EQ(Memory.rom_image[0x203], rom[0x203]);
  EXPECT_EQ(Memory.calculated_size, 0x100000u);

  // Against a headered file the offsets count the header: a record aimed into the header is
  // skipped, the part past it lands; a record past 8 MB ends the patch.
  WriteFile(Path("head.smc"), mrvtest::WithCopierHeader(rom));
  WriteFile(Path("head.ips"), {'P', 'A', 'T', 'C', 'H',
                               0x00, 0x01, 0xFE, 0x00, 0x04, 1, 2, 3, 4,       // 0x1FE..0x201
                               0x7F, 0xFF, 0xFF, 0x10, 0x00, 0x55,             // past the end
                               0x00, 0x03, 0x00, 0x00, 0x01, 0x99});           // never reached
  ASSERT_TRUE(LoadPath(Path("head.smc")));
  EXPECT_EQ(Memory.rom_image[0], 3);
  EXPECT_EQ(Memory.rom_image[1], 4);
  EXPECT_EQ(Memory.rom_image[0x100], rom[0x100]);
  EXPECT_EQ(Memory.calculated_size, 0x200000u);
}

// Patches with a fault: each says what was wrong. A cut or over-long record ends the patch
// with the records before it applied; a patch that is not IPS, or whose records would write
// far more than the image holds (fill records cost 64 KB each), changes nothing.
// Images that do not fit the 8 MB area (with room for a copier header) are refused as too
// large, not cut and then read as if they had a header.
TEST_F(Load, ImageOverEightMegabytesIsTooLarge) {
  RomSpec desc;
  desc.size = 0x800000;
  std::vector<uint8> big = BuildRom(desc);
  big.resize(0x800200 + 1, 0x33);
  WriteFile(Path("big.sfc"), big);
  mrvtest::WriteGzip(Path("big.gz"), big);
  WriteFile(Path("parts.1"), BuildRom(desc));
  WriteFile(Path("parts.2"), std::vector<uint8>(0x8000, 0x44));
  const std::string kTooLarge =
      "Cartridge image is too large: more than 8 MB (8 MB and 512 bytes with a copier header).";
  for (const char *file : {"big.sfc", "big.gz", "parts.1"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(LoadPath(Path(file)));
    EXPECT_TRUE(Sent(kTooLarge));
    EXPECT_FALSE(Sent("Found ROM file header (and ignored it)."));
  }
  EXPECT_FALSE(LoadBytes("big.sfc", big));
  EXPECT_TRUE(Sent(kTooLarge));
  // Exactly 8 MB with a copier header still fits.
  std::vector<uint8> headered = mrvtest::WithCopierHeader(BuildRom(desc));
  EXPECT_TRUE(LoadBytes("headered.smc", headered));
  EXPECT_TRUE(Sent("Found ROM file header (and ignored it)."));
  EXPECT_EQ(Memory.calculated_size, 0x800000u);
}

TEST_F(Load, IpsProblemsAreReported) {
  RomSpec desc;
  desc.size = 0x100000;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("game.sfc"), rom);
  const std::vector<uint8> head = {'P', 'A', 'T', 'C', 'H', 0x00, 0x01, 0x00, 0x00, 0x01, 0x5A};
  auto with = [&](std::vector<uint8> tail) {
    std::vector<uint8> p = head;
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
  };
  std::vector<uint8> bomb(head.begin(), head.begin() + 5);
  for (int i = 0; i < 2000; i++)  // 2000 fills of 64 KB over a 1 MB image
    bomb.insert(bomb.end(), {0x00, 0x10, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xEE});
  bomb.insert(bomb.end(), {'E', 'O', 'F'});
  struct Case {
    const char *what;
    std::vector<uint8> patch;
    const char *reason;  // null: applied without a word
    bool applied;        // the first record's byte is in place
  };
  const Case cases[] = {
      {"clean", with({'E', 'O', 'F'}), nullptr, true},
      {"no EOF marker", with({}), "ends without its EOF marker", true},
      {"record cut in its offset", with({0x00, 0x02}), "cut short", true},
      {"record cut in its data", with({0x00, 0x02, 0x00, 0x00, 0x04, 1, 2}), "cut short", true},
      {"fill cut", with({0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x10}), "cut short", true},
      {"data past 8 MB", with({0x7F, 0xFF, 0xF0, 0x00, 0x20}), "reaches past 8 MB", true},
      {"fill past 8 MB", with({0x7F, 0xFF, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x55}), "reaches past 8 MB", true},
      {"not a patch", {'P', 'A', 'T', 'C', 'X', 0x00, 0x01, 0x00, 0x00, 0x01, 0x5A}, "not an IPS patch", false},
      {"fill bomb", bomb, "would write", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("game.ips"), c.patch);
    ASSERT_TRUE(LoadPath(Path("game.sfc")));
    EXPECT_EQ(Memory.rom_image[0x100], c.applied ? 0x5A : rom[0x100]);
    EXPECT_EQ(Memory.calculated_size, 0x100000u);
    std::string found;
    for (const auto &m : messages_)
      if (m.rfind("IPS patch 'game.ips': ", 0) == 0) found = m;
    if (c.reason)
      EXPECT_NE(found.find(c.reason), std::string::npos) << found;
    else
      EXPECT_EQ(found, "");
  }
  // A folder where the patch goes is said, and the image loads unpatched.
  ASSERT_EQ(0, std::remove(Path("game.ips").c_str()));
  ASSERT_EQ(0, mkdir(Path("game.ips").c_str(), 0700));
  messages_.clear();
  ASSERT_TRUE(LoadPath(Path("game.sfc")));
  EXPECT_EQ(Memory.rom_image[0x100], rom[0x100]);
  bool said = false;
  for (const auto &m : messages_)
    said = said || m.rfind("IPS patch 'game.ips': cannot be read (not a regular file)", 0) == 0;
  EXPECT_TRUE(said);
}

TEST_F(Load, InterleavedHiROMIsConverted) {
  RomSpec desc;
  desc.hirom = true;
  desc.map_mode = 0x21;
  desc.size = 0x200000;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("plain.sfc"), rom);
  WriteFile(Path("inter.sfc"), mrvtest::Interleave1(rom));
  ASSERT_TRUE(LoadPath(Path("plain.sfc")));
  std::string line = MrvCartridgeInfoLine();
  EXPECT_NE(line.find("HiROM"), std::string::npos) << line;
  ASSERT_TRUE(LoadPath(Path("inter.sfc")));
  EXPECT_TRUE(Sent("ROM image is in interleaved format - converting..."));
  EXPECT_TRUE(Memory.is_hirom);
  EXPECT_TRUE(Loaded() == rom);
  EXPECT_EQ(std::string(MrvCartridgeInfoLine()), line);
}

TEST_F(Load, ResetVectorOverride) {
  // Neither $7FFC nor $FFFC of the file holds a vector of $8000 or more: the halves of every
  // 64 KB bank are swapped back, whatever the scores say.
  RomSpec desc;
  desc.size = 0x100000;
  std::vector<uint8> rom = BuildRom(desc);
  for (uint32 at : {0xFFFCu, 0x1FFFCu}) {  // they land at $7FFC and $FFFC of the file
    rom[at] = 0x00;
    rom[at + 1] = 0x10;
  }
  mrvtest::FixChecksum(rom, 0x7FC0);
  const std::vector<uint8> file = mrvtest::Interleave1(rom);
  WriteFile(Path("vec.sfc"), file);
  ASSERT_TRUE(LoadPath(Path("vec.sfc")));
  EXPECT_TRUE(Memory.is_lorom);
  EXPECT_TRUE(Loaded() == rom);

  Settings.force_interleaved = TRUE;
  Settings.force_not_interleaved = TRUE;
  ASSERT_TRUE(LoadPath(Path("vec.sfc")));
  EXPECT_TRUE(Loaded() == file);
}

TEST_F(Load, ImageThatLiesIsLoadedAgain) {
  // A HiROM header whose map byte claims interleave; once converted, neither header place
  // holds anything like a header, so the load starts again without conversion.
  RomSpec desc;
  desc.hirom = true;
  desc.size = 0x100000;
  desc.map_mode = 0x20;
  std::vector<uint8> rom = BuildRom(desc);
  // Converted block 0 is loaded block 16: make its header place score below zero.
  rom[0x87FD5] = 0x01;
  rom[0x87FD7] = 0xFF;
  rom[0x87FDA] = 0x00;
  rom[0x87FFD] = 0x00;
  rom[0x87FB0] = 0x00;
  rom[0x87FC0] = 0x00;
  mrvtest::FixChecksum(rom, 0xFFC0);
  WriteFile(Path("liar.sfc"), rom);
  ASSERT_TRUE(LoadPath(Path("liar.sfc")));
  EXPECT_TRUE(Sent("ROM image is in interleaved format - converting..."));
  EXPECT_TRUE(Sent("ROM lied about its type! Trying again."));
  EXPECT_TRUE(Memory.is_hirom);
  EXPECT_TRUE(Loaded() == rom);
  EXPECT_FALSE(Settings.force_not_interleaved);  // cleared with the other one-shot fields
}

TEST_F(Load, SecondInterleavePattern) {
  RomSpec desc;
  desc.size = 0x100000;
  const std::vector<uint8> rom = BuildRom(desc);
  WriteFile(Path("plain.sfc"), rom);
  ASSERT_TRUE(LoadPath(Path("plain.sfc")));
  // 32 blocks: bits 1-2 and 3-4 of the block number change places.
  MrvDeinterleaveMode2();
  for (uint32 p : {0u, 1u, 2u, 6u, 8u, 0x18u, 0x1Fu}) {
    uint32 from = (p & 0xE1) | ((p & 0x06) << 2) | ((p & 0x18) >> 2);
    EXPECT_EQ(0, std::memcmp(Memory.rom_image + p * 0x8000, rom.data() + from * 0x8000, 0x8000))
        << p;
  }
}

TEST_F(Load, TiesChooseLoROM) {
  // The same header at both places; the HiROM one lacks the extended-header mark, which
  // evens out its map-byte terms: both score 8.
  RomSpec desc;
  desc.map_mode = 0x21;
  std::vector<uint8> rom = BuildRom(desc);
  std::memcpy(&rom[0xFFB0], &rom[0x7FB0], 0x50);
  rom[0xFFDA] = 0;
  WriteFile(Path("tie.sfc"), rom);
  Settings.force_not_interleaved = TRUE;
  ASSERT_TRUE(LoadPath(Path("tie.sfc")));
  EXPECT_TRUE(Memory.is_lorom);
}

TEST_F(Load, FourMegabyteTalesMapByteIsNotTales) {
  // Map byte $35 on an image of exactly 4 MB: no Tales layout (its remainder would be 0).
  RomSpec desc;
  desc.hirom = true;
  desc.size = 0x400000;
  desc.map_mode = 0x35;
  WriteFile(Path("tales.sfc"), BuildRom(desc));
  ASSERT_TRUE(LoadPath(Path("tales.sfc")));
  EXPECT_TRUE(Memory.is_hirom);

  desc.hirom = false;
  desc.map_mode = 0x25;
  desc.seed = 9;
  WriteFile(Path("tales2.sfc"), BuildRom(desc));
  Settings.force_lorom = TRUE;
  Settings.force_not_interleaved = TRUE;
  ASSERT_TRUE(LoadPath(Path("tales2.sfc")));
  EXPECT_TRUE(Memory.is_lorom);
}

TEST_F(Load, RefusesWhatIsNotAnImage) {
  WriteFile(Path("empty.sfc"), {});
  EXPECT_FALSE(LoadPath(Path("empty.sfc")));
  std::string text = "This is not a cartridge image.\n";
  WriteFile(Path("notes.txt"), std::vector<uint8>(text.begin(), text.end()));
  EXPECT_FALSE(LoadPath(Path("notes.txt")));
  EXPECT_FALSE(LoadPath(Path("missing.sfc")));
  WriteFile(Path("empty.zip"), BuildZip({{"empty.sfc", {}, 0}}));
  EXPECT_FALSE(LoadPath(Path("empty.zip")));
  WriteFile(Path("nozip.zip"), std::vector<uint8>(5000, 0x50));
  EXPECT_FALSE(LoadPath(Path("nozip.zip")));

  std::string long_path = dir_ + "/" + std::string(1100, 'a') + ".sfc";
  EXPECT_FALSE(LoadPath(long_path));
  EXPECT_EQ(std::strlen(Memory.rom_path) < sizeof(Memory.rom_path), true);
}

TEST_F(Load, HostileArchivesFailCleanly) {
  RomSpec desc;
  desc.size = 0x10000;
  const std::vector<uint8> rom = BuildRom(desc);

  // Every cut of a valid archive: fails or loads, never hangs or overruns.
  const std::vector<uint8> zip = BuildZip({{"game.sfc", rom, 8}, {"b.sfc", rom, 0}});
  for (size_t cut = 0; cut < zip.size(); cut += zip.size() / 37 + 1) {
    WriteFile(Path("cut.zip"), Slice(zip, 0, cut));
    LoadPath(Path("cut.zip"));
  }

  // A stored member whose stated size exceeds its data.
  ZipMember liar{"game.sfc", rom, 0};
  liar.stated_size_delta = 0x40000;
  WriteFile(Path("liar.zip"), BuildZip({liar}));
  EXPECT_FALSE(LoadPath(Path("liar.zip")));

  ZipMember bad_crc{"game.sfc", rom, 8};
  bad_crc.corrupt_crc = true;
  WriteFile(Path("crc.zip"), BuildZip({bad_crc}));
  EXPECT_FALSE(LoadPath(Path("crc.zip")));

  // Long member names: one that the reader can locate loads, longer ones are passed over.
  WriteFile(Path("long.zip"), BuildZip({{std::string(200, 'n') + ".sfc", rom, 8}}));
  EXPECT_TRUE(LoadPath(Path("long.zip")));
  WriteFile(Path("longer.zip"), BuildZip({{std::string(300, 'n'), rom, 8}}));
  EXPECT_FALSE(LoadPath(Path("longer.zip")));
  WriteFile(Path("both.zip"),
            BuildZip({{std::string(300, 'n'), std::vector<uint8>(0x20000, 3), 8}, {"ok.sfc", rom, 8}}));
  ASSERT_TRUE(LoadPath(Path("both.zip")));
  EXPECT_EQ(Memory.calculated_size, rom.size());
}

// The image and member CRC-32 is zlib's value for every length, alignment and start value.
TEST(Crc32, MatchesZlib) {
  std::vector<uint8> bytes(0x800040);
  uint32 seed = 12345;
  for (uint8 &b : bytes) b = uint8((seed = seed * 1103515245 + 12345) >> 16);
  for (size_t offset = 0; offset < 16; offset++)
    for (size_t n = 0; n < 700; n += (n < 300 ? 1 : 7))
      for (uint32 start : {0u, 0xFFFFFFFFu, 0x1234567u}) {
        const uLong want = crc32(start, bytes.data() + offset, uInt(n));
        ASSERT_EQ(libdeflate_crc32(start, bytes.data() + offset, n), want) << offset << " " << n;
      }
  const uLong want = crc32(0, bytes.data() + 3, 0x800000);
  EXPECT_EQ(libdeflate_crc32(0, bytes.data() + 3, 0x800000), want);
}

// A gzip member's trailer is checked: a wrong CRC or length, or a wrong header CRC, names the
// damage and keeps what decoded.
TEST_F(Load, GzipTrailerIsChecked) {
  RomSpec desc;
  desc.size = 0x20000;
  const std::vector<uint8> rom = BuildRom(desc);
  mrvtest::WriteGzip(Path("g.sfc"), rom);
  const std::vector<uint8> good = mrvtest::ReadFile(Path("g.sfc"));
  ASSERT_EQ(good[3] & 0x02, 0);
  // The same member with a header CRC (FHCRC): flags, then the two bytes after the fixed header.
  auto with_header_crc = [&](bool right) {
    std::vector<uint8> v(good.begin(), good.begin() + 10);
    v[3] |= 0x02;
    const uint32 c = uint32(crc32(0, v.data(), 10)) ^ (right ? 0 : 1);
    v.push_back(uint8(c));
    v.push_back(uint8(c >> 8));
    v.insert(v.end(), good.begin() + 10, good.end());
    return v;
  };
  auto flipped = [&](size_t from_end) {
    std::vector<uint8> v = good;
    v[v.size() - from_end] ^= 1;
    return v;
  };
  const char *kept = "Cartridge image's compressed data are damaged: loaded what could be decoded.";
  const struct {
    const char *what;
    std::vector<uint8> bytes;
    const char *message;  // null: none of the damage messages
  } cases[] = {
      {"intact", good, nullptr},
      {"wrong CRC", flipped(8), kept},
      {"wrong length", flipped(4), kept},
      {"right header CRC", with_header_crc(true), nullptr},
      {"wrong header CRC", with_header_crc(false), "Cartridge image's compressed data are damaged."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const bool decoded = !c.message || c.message == kept;
    ASSERT_EQ(LoadBytes("g.sfc", c.bytes), decoded);
    EXPECT_EQ(Sent(kept), c.message == kept);
    if (c.message) {
      EXPECT_TRUE(Sent(c.message));
    }
    if (decoded) {
      EXPECT_EQ(Memory.calculated_size, rom.size());
      EXPECT_EQ(0, std::memcmp(Memory.rom_image, rom.data(), rom.size()));
    }
  }
}

TEST_F(Load, FailuresSayWhy) {
  RomSpec desc;
  desc.size = 0x40000;
  const std::vector<uint8> rom = BuildRom(desc);
  // A gzip image cut short: what decoded is kept, and the damage is named.
  gzFile gz = gzopen(Path("game.sfc.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, rom.data(), unsigned(rom.size())), int(rom.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);
  const std::vector<uint8> packed = mrvtest::ReadFile(Path("game.sfc.gz"));
  WriteFile(Path("cut.gz"), Slice(packed, 0, packed.size() / 2));
  EXPECT_TRUE(LoadPath(Path("cut.gz")));
  EXPECT_TRUE(Sent("Cartridge image's compressed data are damaged: loaded what could be decoded."));
  EXPECT_GT(Memory.calculated_size, 0u);
  EXPECT_EQ(0, std::memcmp(Memory.rom_image, rom.data(), Memory.calculated_size));
  WriteFile(Path("stub.gz"), Slice(packed, 0, 40));
  EXPECT_FALSE(LoadPath(Path("stub.gz")));
  EXPECT_TRUE(Sent("Cartridge image's compressed data are damaged."));
  // The same from memory.
  const std::vector<uint8> cut = Slice(packed, 0, packed.size() / 2);
  EXPECT_TRUE(Memory.LoadROMFromMemory("cut.gz", cut.data(), cut.size()));
  EXPECT_EQ(0, std::memcmp(Memory.rom_image, rom.data(), Memory.calculated_size));

  ZipMember bad_crc{"game.sfc", rom, 8};
  bad_crc.corrupt_crc = true;
  ZipMember liar{"game.sfc", rom, 0};
  liar.stated_size_delta = 0x40000;
  ZipMember method7{"game.sfc", rom, 7};
  method7.compressed = rom;
  ZipMember noise{"game.sfc", rom, 8};
  noise.compressed = std::vector<uint8>(5000, 0xFF);  // a reserved block type
  ZipMember encrypted{"game.sfc", rom, 0};
  encrypted.flags = 1;
  const char *kUnnamed = "no member of the ZIP archive can be read (the members that fit have an "
                         "empty name or one of 256 bytes or more)";
  const struct {
    const char *file;
    std::vector<uint8> bytes;
    std::string message;
  } cases[] = {
      {"nozip.zip", std::vector<uint8>(5000, 0x50), "nozip.zip: not a ZIP archive that can be read"},
      {"empty.zip", BuildZip({{"empty.sfc", {}, 0}}),
       "empty.zip: no member of the ZIP archive fits (all empty or over 8 MB)"},
      {"crc.zip", BuildZip({bad_crc}), "ZIP member 'game.sfc': damaged data (CRC mismatch)"},
      {"liar.zip", BuildZip({liar}),
       "ZIP member 'game.sfc': its data cannot be read (the archive may be cut short)"},
      {"m7.zip", BuildZip({method7}), "ZIP member 'game.sfc': compression method 7 is not supported"},
      {"noise.zip", BuildZip({noise}), "ZIP member 'game.sfc': damaged data"},
      {"crypt.zip", BuildZip({encrypted}),
       "ZIP member 'game.sfc': it is encrypted (password-protected), which is not supported"},
      {"noname.zip", BuildZip({{"", rom, 0}}), std::string("noname.zip: ") + kUnnamed},
      {"longname.zip", BuildZip({{std::string(300, 'n') + ".sfc", rom, 0}}),
       std::string("longname.zip: ") + kUnnamed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(Path(c.file), c.bytes);
    EXPECT_FALSE(LoadPath(Path(c.file)));
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), c.message);
  }
}

// Whatever an earlier image, a failed load, a patch, a cheat, a writable map or a chip's scratch
// left in the image buffer, the image past a later load's size reads as zero.
TEST_F(Load, ImagePastTheLoadedSizeReadsZero) {
  RomSpec desc;
  desc.size = 0x8000;
  const std::vector<uint8> small = BuildRom(desc);
  desc.size = 0x800000;
  const std::vector<uint8> full = BuildRom(desc);
  desc.size = 0x200000;
  std::vector<uint8> big = BuildRom(desc);
  std::vector<uint8> damaged_zip = BuildZip({{"game.sfc", big, 0}});
  damaged_zip[damaged_zip.size() / 2] ^= 0xFF;  // stored data: a CRC mismatch at the close
  const std::vector<uint8> ips = {'P', 'A', 'T', 'C', 'H', 0x60, 0x00, 0x10, 0x00, 0x02, 0xAA,
                                  0xBB, 'E', 'O', 'F'};
  struct Case {
    const char *what;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"a full image", [&] {
         ASSERT_TRUE(Memory.LoadROMFromMemory("full.sfc", full.data(), full.size()));
       }},
      {"a ZIP member that fails after its data were read", [&] {
         ASSERT_FALSE(Memory.LoadROMFromMemory("bad.zip", damaged_zip.data(), damaged_zip.size()));
         ASSERT_NE(Memory.rom_image[0x1FFFFF], 0);
       }},
      {"a damaged gzip file", [&] {
         mrvtest::WriteGzip(Path("cut.sfc"), big);
         std::vector<uint8> gz = mrvtest::ReadFile(Path("cut.sfc"));
         for (size_t i = gz.size() * 3 / 4; i < gz.size() * 3 / 4 + 64; i++) gz[i] ^= 0x5A;
         WriteFile(Path("cut.sfc"), gz);
         LoadPath(Path("cut.sfc"));
       }},
      {"an IPS patch past the image", [&] {
         FILE *f = fmemopen(const_cast<uint8 *>(ips.data()), ips.size(), "rb");
         int32 size = 0x8000;
         MrvApplyIPSPatch(f, 0, &size);
         std::fclose(f);
         ASSERT_EQ(Memory.rom_image[0x600010], 0xAA);
       }},
      {"a cheat on ROM mapped past the image", [&] {
         MrvSetSA1MemMap(0, 7);  // $C0:0000 shows image byte $700000
         MrvAddCheat(TRUE, TRUE, 0xC00010, 0xCD);
         MrvApplyCheats();
         ASSERT_EQ(Memory.rom_image[0x700010], 0xCD);
         MrvSetSA1MemMap(0, 0);  // the patch is taken back elsewhere
         MrvDeleteCheats();
       }},
      {"a writable map into the image", [&] {
         Memory.write_map[0x700] = MrvMapEntry(Memory.rom_image, 0x300000);
         MrvSetByte(uint8(0x77), uint32(0x700123));
         ASSERT_EQ(Memory.rom_image[0x300123], 0x77);
       }},
      {"the C4's RAM and the SA-1's scratch", [&] {
         Memory.c4_area[0x1FFF] = 1;
         Memory.rom_image[0x7F0040] = 1;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Memory.LoadROMFromMemory("small.sfc", small.data(), small.size()));
    c.leave();
    ASSERT_TRUE(Memory.LoadROMFromMemory("small.sfc", small.data(), small.size()));
    ASSERT_EQ(Memory.calculated_size, 0x8000u);
    const uint8 *tail = Memory.rom_image + Memory.calculated_size;
    const uint8 *end = Memory.rom_image + CMemory::MAX_ROM_SIZE;
    EXPECT_EQ(std::find_if(tail, end, [](uint8 b) { return b != 0; }) - tail, end - tail);
  }
}

TEST_F(Load, LaterZipPartsStopAtTheImageArea) {
  // x.1 fills 6 MB, x.2 would need 4 MB more: only what fits is kept.
  std::vector<uint8> first(0x600000, 0x99), second(0x400000, 0xA5);
  WriteFile(Path("full.zip"), BuildZip({{"x.1", first, 8}, {"x.2", second, 8}}));
  ASSERT_TRUE(LoadPath(Path("full.zip")));
  EXPECT_EQ(Memory.calculated_size, 0x800000u);
  EXPECT_EQ(Memory.rom_image[0x5FFFFF], 0x99);
  EXPECT_EQ(Memory.rom_image[0x7FFFFF], 0xA5);
}

TEST_F(Load, SharedCartridgesKeepTheirInformationLine) {
  const std::string root = mrvtest::TestDataPath("");
  if (root.empty() || !mrvtest::FileExists(root)) GTEST_SKIP() << "missing test data: " << root;
  std::vector<std::string> carts;
  for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".sfc" || ext == ".smc")) carts.push_back(e.path().string());
  }
  std::sort(carts.begin(), carts.end());
  if (carts.empty()) GTEST_SKIP() << "no cartridges in " << root;
  for (const std::string &cart : carts) {
    SCOPED_TRACE(cart);
    const std::vector<uint8> rom = mrvtest::ReadFile(cart);
    ASSERT_TRUE(LoadPath(cart));
    const std::string line = MrvCartridgeInfoLine();
    EXPECT_EQ(line.rfind('"', 0), 0u) << line;
    EXPECT_NE(line.find(" CRC32: "), std::string::npos) << line;

    mrvtest::WriteGzip(Path("c.sfc"), rom);
    WriteFile(Path("c.zip"), BuildZip({{"c.sfc", rom, 8}}));
    WriteFile(Path("h.smc"), mrvtest::WithCopierHeader(rom));
    const size_t half = (rom.size() / 2) & ~size_t(0x1FFF);
    WriteFile(Path("s.1"), Slice(rom, 0, half));
    WriteFile(Path("s.2"), Slice(rom, half, rom.size() - half));
    for (const char *form : {"c.sfc", "c.zip", "h.smc", "s.1"}) {
      ASSERT_TRUE(LoadPath(Path(form))) << form;
      EXPECT_EQ(std::string(MrvCartridgeInfoLine()), line) << form;
    }
  }
}

}  // namespace
