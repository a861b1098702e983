// Host files and directories: path splitting, per-game names, the snapshots directory, saved-state
// streams, the SPC7110 pack directory and the S-DD1 pack loader.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/memmap.h"
#include "frontend/host_files.h"

namespace {

bool IsDirectory(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void WriteBytes(const std::string &path, const std::vector<uint8> &bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

// Every test gets its own XDG_CONFIG_HOME and a loaded-looking cartridge path.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirvak-host-files.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    MrvSetSnapshotDirectoryOverride(nullptr);
    saved_memory_ = Memory;
    std::snprintf(Memory.rom_path, sizeof(Memory.rom_path), "/games/dir.v2/game.smc");
    snapshots_ = root_ + "/config/mirvak/snapshots";
  }
  void TearDown() override {
    Memory.FreeSDD1Data();
    Memory = saved_memory_;
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", saved_home_.c_str(), 1);
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string root_, snapshots_, saved_home_;
  CMemory saved_memory_;
};

struct SplitCase {
  const char *path, *dir, *fname, *ext;
};

TEST(PathTest, SplitPathCases) {
  const SplitCase cases[] = {
      {"/a/b.c/game", "/a/b.c", "game", ""},  // a dot in a directory is no extension
      {"/p/q/Game.sfc", "/p/q", "Game", "sfc"},
      {"x\\y.z\\w.smc", "x\\y.z", "w", "smc"},  // only backslashes: split at the last
      {"a/b\\c.d", "a", "b\\c", "d"},           // a '/' wins over any backslash
      {"game.tar.gz", "", "game.tar", "gz"},
      {"noext", "", "noext", ""},
      {"trailing.", "", "trailing", ""},
      {".hidden", "", "", "hidden"},
      {"/x", "/", "x", ""},  // the root stays: the path stays absolute
      {"\\x.y", "\\", "x", "y"},
      {"dir/", "dir", "", ""},
      {"", "", "", ""},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.path);
    char drive[MRV_MAX_PATH] = "junk", dir[MRV_MAX_PATH], fname[MRV_MAX_PATH], ext[MRV_MAX_PATH];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(fname, c.fname);
    EXPECT_STREQ(ext, c.ext);
  }
}

TEST(PathTest, MakePathAndBasename) {
  char path[MRV_MAX_PATH];
  _makepath(path, "C:", "/a/b", "game", "srm");
  EXPECT_STREQ(path, "/a/b/game.srm");
  _makepath(path, nullptr, "", "game", "");
  EXPECT_STREQ(path, "game");
  _makepath(path, "", "dir", "name", "");
  EXPECT_STREQ(path, "dir/name");
  // Split and rebuilt, every path is itself again, an absolute one too.
  for (const char *original : {"/game.sfc", "/a/game.sfc", "rel/game.smc", "game.zip", "/"}) {
    char dir[MRV_MAX_PATH], fname[MRV_MAX_PATH], ext[MRV_MAX_PATH];
    _splitpath(original, nullptr, dir, fname, ext);
    _makepath(path, "", dir, fname, ext);
    EXPECT_STREQ(path, original);
  }

  // A result longer than the buffer is cut short, never written past it.
  std::string long_dir(2000, 'd');
  _makepath(path, "", long_dir.c_str(), "name", "ext");
  EXPECT_EQ(std::strlen(path), size_t(MRV_MAX_PATH - 1));
  char split_dir[MRV_MAX_PATH];
  _splitpath((long_dir + "/x").c_str(), nullptr, split_dir, nullptr, nullptr);
  EXPECT_EQ(std::strlen(split_dir), size_t(MRV_MAX_PATH - 1));

  const char *p = "/a/b/c.sfc";
  EXPECT_EQ(MrvBasename(p), p + 5);
  const char *q = "a\\b\\c.sfc";
  EXPECT_EQ(MrvBasename(q), q + 4);
  const char *r = "plain.sfc";
  EXPECT_EQ(MrvBasename(r), r);
}

TEST_F(HostFilesTest, SnapshotDirectoryUnderConfigHome) {
  EXPECT_EQ(MrvGetSnapshotDirectory(), snapshots_);
  EXPECT_TRUE(IsDirectory(snapshots_));
  EXPECT_EQ(MrvUserSettingsDirectory(false), root_ + "/config/mirvak");

  // Without XDG_CONFIG_HOME (or with it empty) it is $HOME/.config/mirvak.
  setenv("HOME", (root_ + "/home").c_str(), 1);
  for (bool set_empty : {false, true}) {
    if (set_empty)
      setenv("XDG_CONFIG_HOME", "", 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(MrvGetSnapshotDirectory()), root_ + "/home/.config/mirvak/snapshots");
  }
  EXPECT_TRUE(IsDirectory(root_ + "/home/.config/mirvak/snapshots"));

  // A relative XDG_CONFIG_HOME is not used: $HOME's directory, as for the settings file.
  setenv("XDG_CONFIG_HOME", "rel/config", 1);
  EXPECT_EQ(MrvUserSettingsDirectory(false), root_ + "/home/.config/mirvak");
  // Without HOME, the password database's home.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  const struct passwd *pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(MrvUserSettingsDirectory(false), std::string(pw->pw_dir) + "/.config/mirvak");
  setenv("HOME", (root_ + "/home").c_str(), 1);

  MrvSetSnapshotDirectoryOverride((root_ + "/games/").c_str());
  EXPECT_EQ(std::string(MrvGetSnapshotDirectory()), root_ + "/games");
  EXPECT_TRUE(IsDirectory(root_ + "/games"));
  MrvSetSnapshotDirectoryOverride("");
}

TEST_F(HostFilesTest, PerGameNames) {
  EXPECT_EQ(std::string(MrvGetFilename(".srm")), snapshots_ + "/game.srm");
  EXPECT_EQ(std::string(MrvGetFilename("")), snapshots_ + "/game");

  std::snprintf(Memory.rom_path, sizeof(Memory.rom_path), "/p/q/Game.sfc");
  EXPECT_EQ(std::string(MrvGetFilename(".cht")), snapshots_ + "/Game.cht");

  EXPECT_EQ(std::string(MrvGetFilenameInc(".spc")), snapshots_ + "/Game000.spc");
  WriteBytes(snapshots_ + "/Game000.spc", {1});
  WriteBytes(snapshots_ + "/Game001.spc", {1});
  EXPECT_EQ(std::string(MrvGetFilenameInc(".spc")), snapshots_ + "/Game002.spc");
  WriteBytes(snapshots_ + "/Game003.spc", {1});
  EXPECT_EQ(std::string(MrvGetFilenameInc(".spc")), snapshots_ + "/Game002.spc") << "first gap";

  // A name too long for its buffer is cut short.
  std::string long_name = "/" + std::string(1500, 'n') + ".sfc";
  std::snprintf(Memory.rom_path, sizeof(Memory.rom_path), "%s", long_name.c_str());
  EXPECT_EQ(std::strlen(MrvGetFilename(".srm")), 1024u);
}

TEST_F(HostFilesTest, SnapshotStreams) {
  struct Case {
    std::string name, opened;
  };
  const Case cases[] = {
      {root_ + "/x", root_ + "/x.vtq"},         // absolute, no extension
      {root_ + "/y.001", root_ + "/y.001"},     // absolute with extension
      {"x.001", snapshots_ + "/x.001"},         // no directory: snapshots
      {"plain", snapshots_ + "/plain.vtq"},
      {"sub/z", snapshots_ + "/sub/z.vtq"},    // relative directory stays below snapshots
      {"./w", snapshots_ + "/./w.vtq"},        // its directory part is ".", not "./..."
  };
  ASSERT_EQ(MrvGetSnapshotDirectory(), snapshots_);
  ASSERT_EQ(::mkdir((snapshots_ + "/sub").c_str(), 0777), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gzFile out = nullptr;
    ASSERT_TRUE(MrvOpenSnapshotFile(c.name.c_str(), FALSE, &out));
    ASSERT_NE(out, nullptr);
    gzputs(out, "#!mirvak:0001\n");
    MrvCloseSnapshotFile(out);
    EXPECT_TRUE(Exists(c.opened));

    gzFile in = nullptr;
    ASSERT_TRUE(MrvOpenSnapshotFile(c.name.c_str(), TRUE, &in));
    char line[32] = {};
    gzgets(in, line, sizeof(line));
    MrvCloseSnapshotFile(in);
    EXPECT_STREQ(line, "#!mirvak:0001\n");
  }
  gzFile none = nullptr;
  EXPECT_FALSE(MrvOpenSnapshotFile("missing.003", TRUE, &none));
  EXPECT_FALSE(MrvOpenSnapshotFile((root_ + "/no/such/dir/x").c_str(), FALSE, &none));
}

TEST_F(HostFilesTest, Spc7110PackDirectory) {
  std::vector<uint8> image(0x10000, 0);
  Memory.rom_image = image.data();
  struct Case {
    const char *title, *variable, *folder;
  };
  const Case cases[] = {
      {"SUPER POWER LEAG 4   ", "SPL4PACK", "/SPL4-SP7"},
      {"MOMOTETSU HAPPY      ", "MDHPACK", "/SMHT-SP7"},
      {"HU TENGAI MAKYO ZERO ", "FEOEZPACK", "/FEOEZSP7"},
      {"JUMP TENGAIMAKYO ZERO", "SJNSPACK", "/SJUMPSP7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    std::memcpy(&image[0xFFC0], c.title, 21);
    unsetenv(c.variable);
    EXPECT_EQ(std::string(osd_GetPackDir()), snapshots_ + c.folder);
    setenv(c.variable, "/packs/here", 1);
    EXPECT_STREQ(osd_GetPackDir(), "/packs/here");
    setenv(c.variable, "", 1);
    EXPECT_STREQ(osd_GetPackDir(), "") << "a set but empty variable is returned as it is";
    unsetenv(c.variable);
  }
  std::memcpy(&image[0xFFC0], "SUPER POWER LEAG 4  X", 21);
  setenv("SPL4PACK", "/packs/here", 1);
  EXPECT_EQ(std::string(osd_GetPackDir()), snapshots_ + "/MISC-SP7");
  unsetenv("SPL4PACK");
}

// S-DD1 pack: 12-byte records {key, offset, length}, little-endian.
std::vector<uint8> Record(uint32 key, uint32 offset, uint32 length) {
  std::vector<uint8> r;
  for (uint32 v : {key, offset, length})
    for (int s = 0; s < 32; s += 8) r.push_back(uint8(v >> s));
  return r;
}

uint32 Word(const uint8 *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32(p[3]) << 24; }

class SDD1PackTest : public HostFilesTest {
 protected:
  void SetUp() override {
    HostFilesTest::SetUp();
    std::snprintf(Memory.header_name, sizeof(Memory.header_name), "STREET FIGHTER ALPHA2");
    pack_ = std::string(MrvGetSnapshotDirectory()) + "/sfa2sdd1";
    ::mkdir(pack_.c_str(), 0777);
  }
  void WriteIndex(const std::string &name, const std::vector<std::vector<uint8>> &records,
                  size_t extra_bytes = 0) {
    std::vector<uint8> bytes;
    for (const auto &r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    bytes.insert(bytes.end(), extra_bytes, 0xEE);
    WriteBytes(pack_ + "/" + name, bytes);
  }
  std::string CaptureLoad() {
    fflush(stdout);
    testing::internal::CaptureStdout();
    MrvLoadSDD1Data();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  std::string pack_;
};

TEST_F(SDD1PackTest, LoadsSortsAndIgnoresCase) {
  std::vector<uint8> data(100);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8(i);
  WriteBytes(pack_ + "/sdd1gfx.dat", data);
  // Keys out of order, one above 0x7FFFFFFF (unsigned order), 11 stray bytes at the end.
  WriteIndex("SDD1gfx.Idx",
             {Record(0x90000000, 10, 10), Record(0x00000020, 0, 4), Record(0x00000010, 96, 4)}, 11);
  WriteBytes(pack_ + "/SDD1GFX.PAT", {1, 2, 3});
  EXPECT_EQ(CaptureLoad(), "");

  ASSERT_NE(Memory.sdd1_index, nullptr);
  ASSERT_NE(Memory.sdd1_data, nullptr);
  EXPECT_EQ(Memory.sdd1_index_entries, 3u);
  EXPECT_EQ(Memory.sdd1_data_size, 100u);
  EXPECT_EQ(Word(Memory.sdd1_index + 0), 0x10u);
  EXPECT_EQ(Word(Memory.sdd1_index + 4), 96u);
  EXPECT_EQ(Word(Memory.sdd1_index + 12), 0x20u);
  EXPECT_EQ(Word(Memory.sdd1_index + 24), 0x90000000u);
  EXPECT_EQ(Memory.sdd1_data[99], 99);
  // A transfer of up to 64 KB from any kept offset reads zeros past the data, inside the buffer.
  EXPECT_EQ(Memory.sdd1_data[100 + 0xFFFF], 0);

  // Loading again releases the first pack (checked under the address sanitizer) and reloads.
  CaptureLoad();
  EXPECT_EQ(Memory.sdd1_index_entries, 3u);
}

TEST_F(SDD1PackTest, EntriesPastTheDataAreDropped) {
  WriteBytes(pack_ + "/SDD1GFX.DAT", std::vector<uint8>(64, 7));
  WriteIndex("SDD1GFX.IDX", {Record(1, 0, 64),            // exactly to the end: kept
                             Record(2, 60, 5),            // one byte past: dropped
                             Record(3, 64, 0),            // empty at the end: kept
                             Record(4, 0xFFFFFFF0, 0x20), // wraps in 32 bits: dropped
                             Record(5, 1000, 1)});        // beyond: dropped
  std::string out = CaptureLoad();
  EXPECT_NE(out.find("3 index entries"), std::string::npos) << out;
  ASSERT_EQ(Memory.sdd1_index_entries, 2u);
  EXPECT_EQ(Word(Memory.sdd1_index), 1u);
  EXPECT_EQ(Word(Memory.sdd1_index + 12), 3u);
}

TEST_F(SDD1PackTest, MissingPieces) {
  // A missing index or data file: the message on stdout and no pack.
  WriteBytes(pack_ + "/SDD1GFX.DAT", {1, 2, 3});
  std::string out = CaptureLoad();
  EXPECT_EQ(out, "Decompressed data pack not found in '" + pack_ + "'.\n");
  EXPECT_EQ(Memory.sdd1_index, nullptr);
  EXPECT_EQ(Memory.sdd1_data, nullptr);
  EXPECT_EQ(Memory.sdd1_index_entries, 0u);

  // An index of fewer than 12 bytes loads with no entries.
  WriteBytes(pack_ + "/SDD1GFX.IDX", std::vector<uint8>(11, 0));
  EXPECT_EQ(CaptureLoad(), "");
  EXPECT_EQ(Memory.sdd1_index_entries, 0u);
  EXPECT_NE(Memory.sdd1_data, nullptr);

  // Star Ocean looks in its own folder, which is missing here: silently nothing.
  std::snprintf(Memory.header_name, sizeof(Memory.header_name), "Star Ocean");
  EXPECT_EQ(CaptureLoad(), "");
  EXPECT_EQ(Memory.sdd1_data, nullptr) << "the earlier pack is released first";
  EXPECT_EQ(Memory.sdd1_index_entries, 0u);

  std::string ocean = std::string(MrvGetSnapshotDirectory()) + "/socnsdd1";
  ::mkdir(ocean.c_str(), 0777);
  WriteBytes(ocean + "/SDD1GFX.DAT", {9});
  WriteBytes(ocean + "/SDD1GFX.IDX", Record(0, 0, 1));
  EXPECT_EQ(CaptureLoad(), "");
  EXPECT_EQ(Memory.sdd1_index_entries, 1u);
  EXPECT_EQ(Memory.sdd1_data[0], 9);
}

}  // namespace
