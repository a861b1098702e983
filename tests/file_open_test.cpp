// Files read from the disk: a FIFO, a directory or a device where a file belongs is refused at
// once, never waited on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/mirvak.h"
#include "state/cheats.h"
#include "state/snapshot.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

// Whether fn returns true in a child process within five seconds; a call that blocks is ended
// by the alarm and counts as false.
bool ReturnsInTime(const std::function<bool()> &fn) {
  // Output still buffered here would be copied into the child by fork and could be printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(5);
    // _exit skips static destructors and exit handlers, which belong to the parent. What fn
    // changes in memory ends with the child, so each call starts from the parent's state; what it
    // writes to disk stays.
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  // A child killed by SIGALRM has not exited normally, so WIFEXITED is false. A failed fork gives
  // -1 and counts as false too.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Gives each test a folder of its own with the cartridge plain.sfc loaded from it, and removes the
// folder afterwards.
class FileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    // Set before the core is asked for its snapshot folder, so that a path taken from it lies
    // under dir_.
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    cart_ = dir_ + "/plain.sfc";
    mrvtest::WriteFile(cart_, mrvtest::BuildRom(mrvtest::RomSpec{}));
    headless::ResetDefaults();
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(cart_, &error)) << error;
    snapshots_ = MrvGetSnapshotDirectory();
  }
  void TearDown() override {
    // TearDown runs even when an assertion ended SetUp early, so there may be no cartridge to
    // unload.
    if (headless::Loaded()) headless::Unload();
    ASSERT_EQ(0, std::system(("rm -rf '" + dir_ + "'").c_str()));
  }
  std::string dir_, cart_, snapshots_;
};

TEST_F(FileOpen, NoReaderWaitsOnAFifo) {
  struct Case {
    const char *what;
    std::string path;  // a FIFO is made here
    std::function<bool()> read;  // true when the reader came back having read nothing
  };
  const std::string cart = cart_;
  const Case cases[] = {
      {"cartridge", dir_ + "/fifo.sfc",
       [this] { return !Memory.LoadROM((dir_ + "/fifo.sfc").c_str()); }},
      {"battery RAM", snapshots_ + "/plain.srm",
       [this] { return !Memory.LoadSRAM((snapshots_ + "/plain.srm").c_str()); }},
      {"cheat file", dir_ + "/plain.cht",
       [this] { return !MrvLoadCheatFile((dir_ + "/plain.cht").c_str()); }},
      {"cheat codes", dir_ + "/plain.pat", [cart] {
         // The call gets the cartridge's path, not the FIFO's; the two differ only in extension,
         // .sfc and .pat.
         MrvParseCheatsFile(cart.c_str());
         return Cheat.count == 0;
       }},
      {"patch beside the cartridge", dir_ + "/plain.ips",
       [cart] { return Memory.LoadROM(cart.c_str()) != 0; }},
      {"patch in the snapshots folder", snapshots_ + "/plain.ips",
       [cart] { return Memory.LoadROM(cart.c_str()) != 0; }},
      {"saved state", snapshots_ + "/plain.000", [] { return !MrvLoadSnapshot("plain.000"); }},
      {"SPC7110 clock", snapshots_ + "/plain.rtc", [] { return !MrvLoadSPC7110RTC(&rtc_f9); }},
      {"S-DD1 request log", snapshots_ + "/plain.dat", [] {
         MrvSDD1LoadLoggedData();
         return Memory.sdd1_log_count == 0;
       }},
      {"SPC7110 pack index", dir_ + "/pack/index.bin", [this] {
         // No result is checked, so this case shows only that the call comes back in time.
         SPC7110Load((dir_ + "/pack").c_str());
         return true;
       }},
      {"S-DD1 pack", snapshots_ + "/sfa2sdd1/SDD1GFX.IDX", [this] {
         // The data file is a regular one, which leaves the index as the pair's only FIFO.
         mrvtest::WriteFile(snapshots_ + "/sfa2sdd1/SDD1GFX.DAT", {1, 2, 3});
         MrvLoadSDD1Data();
         return Memory.sdd1_index == nullptr;
       }},
  };
  // mkfifo makes no parent folders, so both must exist before the loop.
  ASSERT_EQ(0, mkdir((dir_ + "/pack").c_str(), 0700));
  ASSERT_EQ(0, mkdir((snapshots_ + "/sfa2sdd1").c_str(), 0700));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would wait
    // forever.
    ASSERT_EQ(0, mkfifo(c.path.c_str(), 0600));
    EXPECT_TRUE(ReturnsInTime(c.read));
    // Removed before the next case: a plain.ips left beside the cartridge would still be there
    // when the snapshots folder's patch is tried.
    ASSERT_EQ(0, unlink(c.path.c_str()));
  }
}

TEST_F(FileOpen, OnlyRegularFilesOpenAndEachRefusalSaysWhy) {
  const std::string file = dir_ + "/file", fifo = dir_ + "/fifo", link = dir_ + "/link";
  mrvtest::WriteFile(file, {7, 8, 9});
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The relative target is resolved from the link's own folder, so it names dir_/file whatever the
  // working directory.
  ASSERT_EQ(0, symlink("file", link.c_str()));
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {file, 0},                            {link, 0},
      {dir_, MRV_NOT_REGULAR_FILE},         {fifo, MRV_NOT_REGULAR_FILE},
      {"/dev/zero", MRV_NOT_REGULAR_FILE},  {dir_ + "/none", ENOENT},
      {file + "/below", ENOTDIR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    // A value no case expects, so the check below also proves that success stores 0.
    int error = 12345;
    std::vector<uint8> bytes;
    EXPECT_EQ(MrvReadWholeFile(c.path.c_str(), &bytes, 100, &error), c.error == 0);
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(bytes, std::vector<uint8>({7, 8, 9}));
    }
  }
  EXPECT_EQ(MrvFileErrorText(MRV_NOT_REGULAR_FILE), "not a regular file");
  // Longer than the caller takes.
  int error = 0;
  std::vector<uint8> bytes;
  EXPECT_FALSE(MrvReadWholeFile(file.c_str(), &bytes, 2, &error));
  EXPECT_EQ(error, EFBIG);
  // The limit is inclusive: three bytes are refused at 2 and accepted at 3.
  EXPECT_TRUE(MrvReadWholeFile(file.c_str(), &bytes, 3, &error));
}

}  // namespace
