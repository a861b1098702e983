/*
 * Checks how the settings record is read from and written to a real file in a temporary folder.
 * The fixture points XDG_CONFIG_HOME at that folder before a test body runs, so the settings path
 * resolves inside it; tests then plant a flattened BMessage or let SetSettings write one. Results
 * are judged on the record, on the file's bytes and on captured stderr. MrvSettingsProblem keeps
 * the text of a problem, and a good load must leave it empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frontend/mrv_settings.h"
#include "kit/Message.h"

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("mrv_settings_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path File() const { return dir_ / "mirvak" / "_mrv_settings"; }
  void WriteMessage(const BMessage &m) {
    fs::create_directories(File().parent_path());
    std::vector<uint8_t> b = m.Flatten();
    std::ofstream(File(), std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
  }
  std::string Bytes() const {
    std::ifstream f(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  fs::path dir_;
};

TEST_F(SettingsFile, FirstStartGivesDefaults) {
  mrv_settings s;
  // The filler makes a forgotten field visible: a byte GetSettings does not write reads as 85, not
  // as a lucky zero.
  std::memset(&s, 0x55, sizeof s);
  GetSettings(&s);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.drawmode, 0);
  EXPECT_EQ(s.snooze, 1);
  EXPECT_EQ(s.inactive, 1);
  EXPECT_EQ(s.mute + s.allow + s.menuactive + s.vsync + s.extended, 0);
  const int32_t pad1[12] = {87, 98, 97, 99, 76, 77, 78, 79, 80, 92, 71, 94};
  for (int b = 0; b < 12; b++) EXPECT_EQ(s.keys[0][b], pad1[b]) << b;
  EXPECT_EQ(s.keys[1][K_UP], 44);
  for (int p = 2; p < 5; p++)
    for (int b = 0; b < 12; b++) EXPECT_EQ(s.keys[p][b], 0);
}

TEST_F(SettingsFile, MissingKeysReadAsZero) {
  BMessage m;
  m.AddInt8("mrv_mode", 3);
  WriteMessage(m);
  mrv_settings s;
  GetSettings(&s);
  EXPECT_EQ(s.mode, 3);
  // Defaults belong to a missing or damaged file. Once a message has been read, a field it lacks
  // is 0, although the default for snooze is 1.
  EXPECT_EQ(s.snooze, 0);
  EXPECT_EQ(s.inactive, 0);
  EXPECT_EQ(s.keys[0][K_UP], 0);
}

TEST_F(SettingsFile, SaveKeepsUnknownFieldsAndIsStable) {
  BMessage m;
  m.AddInt32("other_program", 1234);
  m.AddInt8("mrv_vsync", 1);
  WriteMessage(m);
  mrv_settings s;
  SetDefault(&s);
  s.keys[3][K_START] = 200;
  SetSettings(&s);
  std::string first = Bytes();
  SetSettings(&s);
  EXPECT_EQ(Bytes(), first) << "saving twice leaves one message";
  BMessage back;
  ASSERT_EQ(back.Unflatten(reinterpret_cast<const uint8_t *>(first.data()), first.size()), B_OK);
  int32_t v = 0;
  EXPECT_EQ(back.FindInt32("other_program", &v), B_OK);
  EXPECT_EQ(v, 1234);
  mrv_settings r;
  GetSettings(&r);
  // This compares raw bytes, so padding in the struct would count as well.
  EXPECT_EQ(std::memcmp(&r, &s, sizeof s), 0);
  EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
}

TEST_F(SettingsFile, CorruptFileGivesDefaultsAndOutOfRangeModesTheirs) {
  fs::create_directories(File().parent_path());
  std::ofstream(File()) << "not a message at all";
  mrv_settings s, d;
  GetSettings(&s);
  SetDefault(&d);
  EXPECT_EQ(std::memcmp(&s, &d, sizeof s), 0);

  BMessage m;
  m.AddInt8("mrv_mode", 9);
  m.AddInt8("mrv_drawmode", -1);
  m.AddInt32("k_up0", 7000);
  WriteMessage(m);
  GetSettings(&s);
  // 9 and -1 are outside the mode ranges and fall back to 0 one by one; the rest of the message is
  // still used.
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.drawmode, 0);
  EXPECT_EQ(s.keys[0][K_UP], 7000) << "key numbers are kept as read";
}

TEST_F(SettingsFile, FailedWritesAndDamagedFilesAreReported) {
  mrv_settings s;
  SetDefault(&s);
  // The settings folder cannot be made: its path runs through a regular file. Nothing is
  // written anywhere else.
  std::ofstream(dir_ / "file") << "x";
  ::setenv("XDG_CONFIG_HOME", (dir_ / "file").c_str(), 1);
  EXPECT_EQ(std::string(MrvSettingsPath()).find("/boot"), std::string::npos) << MrvSettingsPath();
  testing::internal::CaptureStderr();
  SetSettings(&s);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Settings not saved: the settings folder '" + (dir_ / "file").string() +
                     "/mirvak' cannot be made"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists("/boot/home/config/settings/_mrv_settings"));

  // The file cannot be replaced: its temporary name is taken by a folder.
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  // Opening a folder for writing fails with EISDIR, which gives the "Is a directory" at the end of
  // the expected text.
  fs::create_directories(File().string() + ".tmp");
  testing::internal::CaptureStderr();
  SetSettings(&s);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Settings not saved to '" + File().string() + "': Is a directory"),
            std::string::npos)
      << err;
  // The printed line ends in a newline that the stored text lacks, so the last character is cut
  // off first.
  EXPECT_STREQ(MrvSettingsProblem(), err.substr(0, err.size() - 1).c_str());
  fs::remove(File().string() + ".tmp");

  // A whole file one byte short: damaged, and the defaults are used.
  BMessage m;
  m.AddInt8("mrv_mode", 3);
  m.AddInt32("k_up0", 5);
  WriteMessage(m);
  const std::string whole = Bytes();
  // The message held mode 3, so the comparison with the defaults also shows that no part of a
  // damaged file is taken over.
  std::ofstream(File(), std::ios::binary | std::ios::trunc).write(whole.data(), whole.size() - 1);
  testing::internal::CaptureStderr();
  mrv_settings r, d;
  GetSettings(&r);
  err = testing::internal::GetCapturedStderr();
  SetDefault(&d);
  EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0);
  EXPECT_NE(err.find("Settings file '" + File().string() + "' is damaged: the defaults are used"),
            std::string::npos)
      << err;
  // A file that is there and whole says nothing.
  WriteMessage(m);
  testing::internal::CaptureStderr();
  GetSettings(&r);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The damaged load before this set a problem text, which the good load has to clear.
  EXPECT_STREQ(MrvSettingsProblem(), "");
}
