// Battery RAM files: sizes, copier headers, the S-RTC clock bytes and saves that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chips/srtc.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/cpu_loop.h"
#include "core/ppu.h"
#include "frontend/host_files.h"
#include "gfx/gfx.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"

// After the project headers: it defines BLOCK_SIZE, a name the memory block also uses.
#include <sys/mount.h>

namespace {

using mrvtest::ReadFile;
using mrvtest::WriteFile;

class Sram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    MrvDefaultSettings();
    ASSERT_TRUE(Memory.Init());
    std::snprintf(Memory.rom_path, sizeof(Memory.rom_path), "%s/game.sfc", dir_.c_str());
    SNESGameFixes = GameFixFlags{};
    SNESGameFixes.sram_fill_byte = 0x60;
    srm_ = dir_ + "/game.srm";
  }
  void TearDown() override {
    Memory.Deinit();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }

  void Pattern(uint32 n) {
    for (uint32 i = 0; i < n; i++) Memory.sram_data[i] = uint8(i * 31 + (i >> 8));
  }

  std::string dir_, srm_;
};

TEST_F(Sram, RoundTripAndSizes) {
  Memory.sram_size_code = 3;
  Pattern(0x20000);
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  std::vector<uint8> file = ReadFile(srm_);
  ASSERT_EQ(file.size(), 8192u);
  EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, 8192));

  std::memset(Memory.sram_data, 0, 0x20000);
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, 8192));
  EXPECT_EQ(Memory.sram_data[8192], 0x60);

  // A copier header in front of the data is dropped.
  std::vector<uint8> headed(512 + file.size(), 0xCC);
  std::copy(file.begin(), file.end(), headed.begin() + 512);
  WriteFile(srm_, headed);
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, 8192));

  // A short file fills what it has.
  WriteFile(srm_, std::vector<uint8>(4096, 0x12));
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(Memory.sram_data[4095], 0x12);
  EXPECT_EQ(Memory.sram_data[4096], 0x60);
}

TEST_F(Sram, FillByteAndMissingFile) {
  Memory.sram_size_code = 3;
  EXPECT_FALSE(Memory.LoadSRAM((dir_ + "/none.srm").c_str()));
  EXPECT_EQ(Memory.sram_data[0], 0x60);
  EXPECT_EQ(Memory.sram_data[0x1FFFF], 0x60);
  SNESGameFixes.sram_fill_byte = 0;
  EXPECT_FALSE(Memory.LoadSRAM((dir_ + "/none.srm").c_str()));
  EXPECT_EQ(Memory.sram_data[0x1FFFF], 0);
}

TEST_F(Sram, NoBatteryRam) {
  Memory.sram_size_code = 0;
  EXPECT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_FALSE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_FALSE(mrvtest::FileExists(srm_));

  // Nothing loaded yet: no file either.
  Memory.sram_size_code = 3;
  Memory.rom_path[0] = 0;
  EXPECT_FALSE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_FALSE(mrvtest::FileExists(srm_));
}

TEST_F(Sram, ClockBytesTravelAfterTheBatteryRam) {
  Settings.has_srtc = TRUE;
  Memory.sram_size_code = 1;
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_EQ(ReadFile(srm_).size(), 2048u + 25u);

  rtc.digit_index = 5;
  rtc.io_mode = 2;
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(rtc.digit_index, -1);
  EXPECT_EQ(rtc.io_mode, 0);

  // Without battery RAM the file holds the clock only.
  Memory.sram_size_code = 0;
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_EQ(ReadFile(srm_).size(), 25u);

  // A full 128 KB leaves no room: the file holds the battery RAM only.
  Memory.sram_size_code = 7;
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_EQ(ReadFile(srm_).size(), 0x20000u);
}

TEST_F(Sram, OversizedCodesUseSizesWorkedOutByHand) {
  // 0x80 << ((code + 3) mod 32) in 32 bits, capped at 128 KB: 8 and 16 are over the cap, 21
  // gives 0x80000000 (capped too), 22 and 28 shift out to 0 (no file), 31 wraps to 512 bytes.
  const struct {
    uint8 code;
    size_t file;  // 0: nothing saved
  } cases[] = {{8, 0x20000}, {16, 0x20000}, {21, 0x20000}, {22, 0}, {28, 0}, {31, 512}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.code));
    Memory.sram_size_code = c.code;
    Pattern(0x20000);
    EXPECT_EQ(Memory.SaveSRAM(srm_.c_str()), c.file != 0);
    if (c.file == 0) {
      EXPECT_FALSE(mrvtest::FileExists(srm_));
      continue;
    }
    std::vector<uint8> file = ReadFile(srm_);
    ASSERT_EQ(file.size(), c.file);
    EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, c.file));
    // Loading takes the file's bytes and leaves the rest of the buffer at the fill byte.
    ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
    EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, c.file));
    EXPECT_EQ(std::count(Memory.sram_data + c.file, Memory.sram_data + 0x20000, 0x60),
              long(0x20000 - c.file));
    std::remove(srm_.c_str());
  }
}

TEST_F(Sram, FailedSaveKeepsTheOldFile) {
  Memory.sram_size_code = 3;
  Pattern(0x2000);
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  const std::vector<uint8> old = ReadFile(srm_);

  // The disk fills up part way (a file size limit stands in for it).
  std::memset(Memory.sram_data, 0x77, 0x2000);
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  bool ok = Memory.SaveSRAM(srm_.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ReadFile(srm_) == old);
  EXPECT_FALSE(mrvtest::FileExists(srm_ + ".tmp"));

  // The temporary file cannot be created.
  ASSERT_EQ(0, mkdir((srm_ + ".tmp").c_str(), 0700));
  EXPECT_FALSE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_TRUE(ReadFile(srm_) == old);
}

TEST_F(Sram, FailedSaveSaysWhereAndWhy) {
  // A directory that cannot be written to, even by root: its path runs through a regular file.
  WriteFile(dir_ + "/file", {1});
  const std::string bad = dir_ + "/file/game.srm";
  Memory.sram_size_code = 3;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Memory.SaveSRAM(bad.c_str()));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string message = "Battery RAM not saved to '" + bad + "': Not a directory";
  EXPECT_EQ(err, message + "\n");
  EXPECT_STREQ(Memory.SRAMSaveError(), "Not a directory");
  const char *shown = GFX.info_text.load();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::string(shown), message) << "the picture shows it too";
  // A save that works clears the reason.
  EXPECT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_STREQ(Memory.SRAMSaveError(), "");
}

TEST_F(Sram, SaveKeepsPermissionsAndWritesThroughLinks) {
  Memory.sram_size_code = 3;
  Pattern(0x2000);
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  ASSERT_EQ(0, chmod(srm_.c_str(), 0640));
  std::memset(Memory.sram_data, 0x42, 0x2000);
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  struct stat st;
  ASSERT_EQ(0, stat(srm_.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(srm_), std::vector<uint8>(0x2000, 0x42));

  // A link (relative, through a second link) to a save elsewhere: the target gets the data
  // and the links stay links.
  ASSERT_EQ(0, mkdir((dir_ + "/saves").c_str(), 0700));
  const std::string real = dir_ + "/saves/real.srm", link = dir_ + "/link.srm",
                    link2 = dir_ + "/link2.srm";
  WriteFile(real, std::vector<uint8>(0x2000, 1));
  ASSERT_EQ(0, symlink("saves/real.srm", link.c_str()));
  ASSERT_EQ(0, symlink("link.srm", link2.c_str()));
  std::memset(Memory.sram_data, 0x43, 0x2000);
  ASSERT_TRUE(Memory.SaveSRAM(link2.c_str()));
  EXPECT_EQ(ReadFile(real), std::vector<uint8>(0x2000, 0x43));
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(0, lstat(link2.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Whether a child can mount a tmpfs at dir in a mount namespace of its own (root, or the
// privilege to make one); the test's own mounts are then never seen outside its child.
bool CanMountPrivately(const std::string &dir) {
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = unshare(CLONE_NEWNS) == 0 &&
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// In the child: a 12 KB tmpfs at dir, private to it.
void MountSmallFileSystem(const std::string &dir) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=12k") != 0)
    _exit(2);
}

TEST_F(Sram, FullAndReadOnlyFileSystemsKeepTheOldSave) {
  const std::string mnt = dir_ + "/mnt";
  ASSERT_EQ(0, mkdir(mnt.c_str(), 0700));
  if (!CanMountPrivately(mnt)) GTEST_SKIP() << "no private tmpfs can be mounted here";
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  Memory.sram_size_code = 3;  // 8 KB: the old save and a new one do not both fit in 12 KB
  const std::string srm = mnt + "/game.srm";
  auto scenario = [&](bool read_only) {
    MountSmallFileSystem(mnt);
    Pattern(0x2000);
    bool ok = Memory.SaveSRAM(srm.c_str());
    const std::vector<uint8> old = ReadFile(srm);
    if (read_only) ok = ok && mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    std::memset(Memory.sram_data, 0x99, 0x2000);
    ok = ok && !Memory.SaveSRAM(srm.c_str());
    ok = ok && ReadFile(srm) == old && old.size() == 0x2000 && !mrvtest::FileExists(srm + ".tmp");
    // A threadsafe death test's child runs the test again in a directory of its own, which it
    // removes: its _exit skips the owner's clean-up.
    umount(mnt.c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(scenario(false), testing::ExitedWithCode(0),
              "Battery RAM not saved to '.*/mnt/game.srm': No space left on device");
  EXPECT_EXIT(scenario(true), testing::ExitedWithCode(0),
              "Battery RAM not saved to '.*/mnt/game.srm': Read-only file system");
}

// Runs fn in a child process, as the user nobody when this runs as root; whether it returned
// true within ten seconds (a call that blocks is ended by the alarm).
bool InChild(bool as_nobody, const std::function<bool()> &fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(Sram, AnEmptyFileHoldsNothingToKeepAndIsSavedOver) {
  // A zero-byte ".srm" (left by a full disk, say) is taken as no file: the game's saves go on.
  Memory.sram_size_code = 3;
  WriteFile(srm_, {});
  testing::internal::CaptureStderr();
  Memory.LoadSRAM(srm_.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("kept as it is"), std::string::npos) << err;
  std::memset(Memory.sram_data, 0x5A, 0x2000);
  EXPECT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_TRUE(ReadFile(srm_) == std::vector<uint8>(0x2000, 0x5A));
}

TEST_F(Sram, AFileThatCannotBeReadOrDoesNotFitIsKeptAndNotSavedOver) {
  // 8 KB of battery RAM. Each file stands where the ".srm" goes; it is loaded as far as it
  // goes, and the save that follows fails with the reason and leaves the file as it was.
  Memory.sram_size_code = 3;
  const struct Case {
    const char *what;
    size_t bytes;  // a regular file of this many bytes, when kind is 0
    char kind;     // 'd' a directory, 'p' a FIFO
    const char *why;
  } cases[] = {
      {"one byte", 1, 0, "holds 1 byte, not the 8192 of this cartridge"},
      {"short", 4096, 0, "holds 4096 bytes, not the 8192"},
      {"1 MB", 1 << 20, 0, "holds more than 131072 bytes, not the 8192"},
      {"clock bytes without a clock", 8192 + 25, 0, "holds 8217 bytes"},
      {"a directory", 0, 'd', "cannot be read (not a regular file)"},
      {"a FIFO", 0, 'p', "cannot be read (not a regular file)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8> old;
    if (c.kind == 'd') {
      ASSERT_EQ(0, mkdir(srm_.c_str(), 0700));
    } else if (c.kind == 'p') {
      ASSERT_EQ(0, mkfifo(srm_.c_str(), 0600));
    } else {
      old.resize(c.bytes);
      for (size_t i = 0; i < old.size(); i++) old[i] = uint8(i * 7 + 1);
      WriteFile(srm_, old);
    }
    // A FIFO must not stop the load: it is tried first in a child that an alarm ends.
    if (!InChild(false, [&] { return !Memory.LoadSRAM(srm_.c_str()) || c.kind != 'p'; })) {
      ADD_FAILURE() << "the load blocked or failed";
      ASSERT_EQ(0, std::system(("rm -rf '" + srm_ + "'").c_str()));
      continue;
    }
    testing::internal::CaptureStderr();
    Memory.LoadSRAM(srm_.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Battery RAM file '" + srm_ + "' " + c.why), std::string::npos) << err;
    EXPECT_NE(err.find("kept as it is"), std::string::npos) << err;
    if (!old.empty()) {
      EXPECT_EQ(0, std::memcmp(Memory.sram_data, old.data(), std::min<size_t>(old.size(), 8192)))
          << "loaded as far as it goes";
    }

    std::memset(Memory.sram_data, 0x5A, 0x2000);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Memory.SaveSRAM(srm_.c_str()));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Battery RAM not saved to '" + srm_ + "': the file there " + c.why),
              std::string::npos) << err;
    EXPECT_NE(std::string(Memory.SRAMSaveError()), "");
    struct stat st;
    ASSERT_EQ(0, lstat(srm_.c_str(), &st));
    if (c.kind == 'd') {
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    } else if (c.kind == 'p') {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
      EXPECT_TRUE(ReadFile(srm_) == old) << "the file changed";
    }
    EXPECT_FALSE(mrvtest::FileExists(srm_ + ".tmp"));
    ASSERT_EQ(0, std::system(("rm -rf '" + srm_ + "'").c_str()));
  }
  // The next cartridge's load starts afresh: with no file there, its save writes one.
  Memory.LoadSRAM(srm_.c_str());
  EXPECT_TRUE(Memory.SaveSRAM(srm_.c_str()));
}

TEST_F(Sram, AFileTheUserMayNotReadOrWriteIsKept) {
  // As root, the test plays the user nobody in a child, in a folder anyone may write to, with
  // a file of nobody's. Mode 0200: the file may be written but not read, so it is not loaded
  // and not saved over. Mode 0444: it is read, but a save does not replace it.
  Memory.sram_size_code = 3;
  ASSERT_EQ(0, chmod(dir_.c_str(), 0777));
  const std::vector<uint8> old(0x2000, 0x3C);
  WriteFile(srm_, old);
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(srm_.c_str(), 65534, 65534));
  }
  const struct {
    mode_t mode;
    bool loads;
    std::string says;
  } cases[] = {
      {0200, false, "'" + srm_ + "': the file there cannot be read (Permission denied)"},
      {0444, true, "'" + srm_ + "': Permission denied"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(0, chmod(srm_.c_str(), c.mode));
    EXPECT_TRUE(InChild(true, [&] {
      testing::internal::CaptureStderr();
      const bool loaded = Memory.LoadSRAM(srm_.c_str());
      std::memset(Memory.sram_data, 0, 0x2000);
      const bool saved = Memory.SaveSRAM(srm_.c_str());
      const std::string err = testing::internal::GetCapturedStderr();
      std::fprintf(stderr, "%s", err.c_str());
      return loaded == c.loads && !saved &&
             err.find("Battery RAM not saved to " + c.says) != std::string::npos;
    }));
    ASSERT_EQ(0, chmod(srm_.c_str(), 0600));
    EXPECT_TRUE(ReadFile(srm_) == old) << "the file was saved over";
  }
}

TEST_F(Sram, FailedAutoSaveStaysDirtyAndTriesAgain) {
  Memory.sram_size_code = 3;
  Memory.frames_per_second = 60;
  Settings.auto_save_delay = 1;
  IPPU.render_this_frame = FALSE;
  WriteFile(dir_ + "/file", {1});
  MrvSetSnapshotDirectoryOverride((dir_ + "/file/snapshots").c_str());
  CPU.sram_dirty = 1;
  CPU.sram_save_countdown = 1;
  testing::internal::CaptureStderr();
  MrvEndScreenRefresh();  // the countdown ends: the save fails
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Battery RAM not saved"), std::string::npos);
  EXPECT_EQ(CPU.sram_dirty, 1) << "the unsaved data stay dirty";

  // Once the directory can be written, the next countdown saves.
  MrvSetSnapshotDirectoryOverride(dir_.c_str());
  for (int frame = 0; frame < 70 && CPU.sram_dirty; frame++) MrvEndScreenRefresh();
  EXPECT_EQ(CPU.sram_dirty, 0);
  EXPECT_TRUE(mrvtest::FileExists(srm_));
  MrvSetSnapshotDirectoryOverride(nullptr);
}

}  // namespace
