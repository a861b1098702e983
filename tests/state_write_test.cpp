// Every file the program saves (battery RAM, states, cheats, the chips' logs and clock) reaches
// the disk before it replaces the old file, replaces it through a symbolic link and keeps its
// permissions, and a close that fails keeps the old file. fsync, rename and close are taken over here (this program's
// own definitions come before the C library's) to see the order and to make a close fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "state/cheats.h"
#include "state/snapshot.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

std::vector<std::string> events;  // "fsync PATH", "rename FROM TO"
std::string fail_close_of;        // a path whose close fails once

std::string PathOf(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof(target) - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

}  // namespace

extern "C" int fsync(int fd) {
  events.push_back("fsync " + PathOf(fd));
  return int(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char *from, const char *to) {
  events.push_back(std::string("rename ") + from + " " + to);
  return int(syscall(SYS_rename, from, to));
}

extern "C" int close(int fd) {
  if (!fail_close_of.empty() && PathOf(fd) == fail_close_of) {
    fail_close_of.clear();
    syscall(SYS_close, fd);
    errno = EIO;
    return -1;
  }
  return int(syscall(SYS_close, fd));
}

namespace {

class Writes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    const std::string cart = dir_ + "/plain.sfc";
    mrvtest::WriteFile(cart, mrvtest::BuildRom(mrvtest::RomSpec{}));
    headless::ResetDefaults();
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(cart, &error)) << error;
    headless::RunFrames(2);
    events.clear();
  }
  void TearDown() override {
    if (headless::Loaded()) headless::Unload();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  // The fsync of `temp` comes before its rename to `path`.
  void ExpectSyncedBeforeRename(const std::string &temp, const std::string &path) {
    size_t sync = events.size(), moved = events.size();
    for (size_t i = 0; i < events.size(); i++) {
      if (events[i] == "fsync " + temp && sync == events.size()) sync = i;
      if (events[i] == "rename " + temp + " " + path) moved = i;
    }
    ASSERT_LT(moved, events.size()) << "no rename of " << temp;
    EXPECT_LT(sync, moved) << "the data were not on the disk before the rename";
  }
  std::string dir_;
};

TEST_F(Writes, StateReachesTheDiskBeforeTheRename) {
  const std::string slot = dir_ + "/slot.000";
  ASSERT_TRUE(MrvFreezeGame(slot.c_str()));
  ExpectSyncedBeforeRename(slot + ".tmp", slot);
}

TEST_F(Writes, CheatFileReachesTheDiskBeforeTheRename) {
  MrvAddCheat(TRUE, FALSE, 0x7E0100, 0x99);
  const std::string file = dir_ + "/game.cht";
  ASSERT_TRUE(MrvSaveCheatFile(file.c_str()));
  ExpectSyncedBeforeRename(file + ".tmp", file);
  Cheat.count = 0;
}

TEST_F(Writes, AStateWhoseCloseFailsKeepsTheOldSlot) {
  const std::string slot = dir_ + "/slot.001";
  ASSERT_TRUE(MrvFreezeGame(slot.c_str()));
  const std::vector<uint8> old = mrvtest::ReadFile(slot);
  headless::RunFrames(3);
  fail_close_of = slot + ".tmp";
  EXPECT_FALSE(MrvFreezeGame(slot.c_str()));
  EXPECT_TRUE(fail_close_of.empty()) << "the temporary file was never closed";
  EXPECT_TRUE(mrvtest::ReadFile(slot) == old);
  EXPECT_FALSE(mrvtest::FileExists(slot + ".tmp"));
}

TEST_F(Writes, EveryWriterReplacesThroughALinkKeepingTheModeAndSyncsFirst) {
  // Each writer's file is a link to a file elsewhere with mode 0640: the new contents go to
  // that file, synced before the rename, the link stays a link and the mode stays.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(0, chdir(dir_.c_str()));  // the SPC7110 usage log is written in the working directory
  const std::string snapshots = MrvGetSnapshotDirectory();
  struct Case {
    const char *what;
    std::string path;
    bool (*save)(const std::string &path);
  };
  const Case cases[] = {
      {"battery RAM", snapshots + "/plain.srm",
       [](const std::string &path) { return Memory.SaveSRAM(path.c_str()) != 0; }},
      {"state", dir_ + "/slot.002",
       [](const std::string &path) { return MrvFreezeGame(path.c_str()) != 0; }},
      {"cheats", dir_ + "/game.cht",
       [](const std::string &path) {
         MrvAddCheat(TRUE, FALSE, 0x7E0100, 0x99);
         const bool ok = MrvSaveCheatFile(path.c_str()) != 0;
         Cheat.count = 0;
         return ok;
       }},
      {"S-DD1 request log", snapshots + "/plain.dat",
       [](const std::string &) {
         Memory.sdd1_log_count = 1;
         Memory.sdd1_log_count_saved = 0;
         MrvSDD1SaveLoggedData();
         Memory.sdd1_log_count = Memory.sdd1_log_count_saved = 0;
         return true;
       }},
      {"SPC7110 clock", snapshots + "/plain.rtc",
       [](const std::string &) { return MrvSaveSPC7110RTC(&rtc_f9) != 0; }},
      {"SPC7110 usage log", "misc-sp7.dat",
       [](const std::string &) {
         SPC7110Load("");
         Do7110Logging();
         CleanUp7110();
         return true;
       }},
  };
  ASSERT_EQ(0, mkdir((dir_ + "/elsewhere").c_str(), 0700));
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string real = dir_ + "/elsewhere/file" + std::to_string(n++);
    mrvtest::WriteFile(real, {1, 2, 3});
    ASSERT_EQ(0, chmod(real.c_str(), 0640));
    ASSERT_EQ(0, symlink(real.c_str(), c.path.c_str()));
    events.clear();
    testing::internal::CaptureStdout();
    const bool ok = c.save(c.path);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    struct stat st;
    ASSERT_EQ(0, lstat(c.path.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    ASSERT_EQ(0, stat(real.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(mrvtest::ReadFile(real), std::vector<uint8>({1, 2, 3})) << "nothing was written";
    ExpectSyncedBeforeRename(real + ".tmp", real);
    EXPECT_FALSE(mrvtest::FileExists(real + ".tmp"));
  }
  ASSERT_EQ(0, chdir(cwd));
}

}  // namespace
