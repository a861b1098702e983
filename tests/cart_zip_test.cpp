// The ZIP archive reader on archives built in code, sound and damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/unzip.h"
#include "tests/support/rom_builder.h"

namespace {

using mrvtest::BuildZip;
using mrvtest::ZipMember;

// The i * 7 + seed part repeats every 256 bytes; XOR with i >> 9 changes the pattern every 512, so
// blocks read from the wrong place show up. With seed 1, byte 0 is 1 but byte 512 is 0.
std::vector<uint8> Bytes(size_t n, uint32 seed) {
  std::vector<uint8> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8((i * 7 + seed) ^ (i >> 9));
  return v;
}

// Little-endian, as ZIP stores its fields. The top byte is widened to uint32 before the shift
// because a byte of 0x80 or more would reach the sign bit of int. The caller guarantees four bytes
// at the offset.
uint32 Get32(const std::vector<uint8> &v, size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (uint32(v[at + 3]) << 24);
}

// Offset of the central directory of an archive from BuildZip (no prefix).
size_t DirOffset(const std::vector<uint8> &zip) { return Get32(zip, zip.size() - 22 + 16); }

// Each test works in its own temporary directory, made before it and removed with its contents
// afterwards, so archives from different tests cannot collide.
class Zip : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = mrvtest::MakeTempDir(); }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  // The running number gives each archive a new path, so a later one does not overwrite a file
  // that a test still has open.
  std::string Write(const std::vector<uint8> &bytes) {
    std::string p = dir_ + "/a" + std::to_string(count_++) + ".zip";
    mrvtest::WriteFile(p, bytes);
    return p;
  }
  std::string dir_;
  int count_ = 0;
};

TEST_F(Zip, ReadsMembersAndInfo) {
  const auto a = Bytes(40000, 1), b = Bytes(70000, 2);
  // One deflated member (method 8) and one stored member (method 0), so both read paths are
  // covered with the same calls.
  unzFile z = unzOpen(Write(BuildZip({{"a.bin", a, 8}, {"Dir/B.bin", b, 0}}, {}, "hello")).c_str());
  ASSERT_NE(z, nullptr);
  UnzGlobalInfo g;
  ASSERT_EQ(unzGetGlobalInfo(z, &g), UNZ_OK);
  EXPECT_EQ(g.entry_count, 2u);
  char comment[6];
  EXPECT_EQ(unzGetGlobalComment(z, comment, 6), 5);
  EXPECT_STREQ(comment, "hello");
  char exact[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(unzGetGlobalComment(z, exact, 5), 5);  // no room for the terminator
  EXPECT_EQ(0, std::memcmp(exact, "hello", 5));

  ASSERT_EQ(unzGoToFirstFile(z), UNZ_OK);
  UnzFileInfo info;
  char name[64];
  ASSERT_EQ(unzGetCurrentFileInfo(z, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_STREQ(name, "a.bin");
  EXPECT_EQ(info.compression_method, 8u);
  EXPECT_EQ(info.uncompressed_size, 40000u);
  EXPECT_EQ(info.date.year, 1996u);  // date word 0x2100: year 16, month 8, day 0
  // Months come back counted from 0: the stored 8 reads as 7, while the day is passed through as
  // stored.
  EXPECT_EQ(info.date.month, 7u);
  EXPECT_EQ(info.date.day, 0u);
  ASSERT_EQ(unzGoToNextFile(z), UNZ_OK);
  EXPECT_EQ(unzGoToNextFile(z), UNZ_END_OF_LIST);

  EXPECT_EQ(unzLocateFile(z, "dir/b.bin", UNZ_CASE_SENSITIVE), UNZ_END_OF_LIST);
  EXPECT_EQ(unzLocateFile(z, "dir/b.bin", 0), UNZ_OK);
  ASSERT_EQ(unzLocateFile(z, "Dir/B.bin", UNZ_CASE_SENSITIVE), UNZ_OK);
  ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  std::vector<uint8> out(b.size());
  // A partial read: 30000 of 70000 bytes leaves the position at 30000. The next call asks for
  // 60000 and gets only the remaining 40000, which also sets the end flag.
  EXPECT_EQ(unzReadCurrentFile(z, out.data(), 30000), 30000);
  EXPECT_EQ(unztell(z), 30000);
  EXPECT_EQ(unzeof(z), 0);
  EXPECT_EQ(unzReadCurrentFile(z, out.data() + 30000, 60000), 40000);
  EXPECT_EQ(unzeof(z), 1);
  EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK);
  EXPECT_TRUE(out == b);

  ASSERT_EQ(unzLocateFile(z, "a.bin", UNZ_CASE_SENSITIVE), UNZ_OK);
  ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  out.assign(a.size(), 0);
  EXPECT_EQ(unzReadCurrentFile(z, out.data(), uint32(a.size())), int(a.size()));
  EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK);
  EXPECT_TRUE(out == a);

  // An overlong name is refused as a bad parameter, which differs from the end-of-list answer for
  // a name that is merely absent.
  std::string long_name(300, 'q');
  EXPECT_EQ(unzLocateFile(z, long_name.c_str(), 0), UNZ_BAD_PARAMETER);
  EXPECT_EQ(unzClose(z), UNZ_OK);
  EXPECT_EQ(unzClose(nullptr), UNZ_BAD_PARAMETER);
}

TEST_F(Zip, SelfExtractorStub) {
  const auto a = Bytes(5000, 3);
  std::vector<uint8> stub(777, 0x90);
  unzFile z = unzOpen(Write(BuildZip({{"a.bin", a, 8}}, stub)).c_str());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->bytes_before_archive, 777u);
  // No unzGoToFirstFile call is needed here: opening the archive already makes its first member
  // current.
  ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  std::vector<uint8> out(a.size());
  EXPECT_EQ(unzReadCurrentFile(z, out.data(), uint32(out.size())), int(a.size()));
  EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK);
  EXPECT_TRUE(out == a);
  unzClose(z);
}

TEST_F(Zip, EndRecordSearch) {
  // Only an end record, at position 0: not an archive.
  std::vector<uint8> only = BuildZip({});
  // 22 bytes is the fixed size of an end record with no comment, so the record starts at offset 0.
  ASSERT_EQ(only.size(), 22u);
  EXPECT_EQ(unzOpen(Write(only).c_str()), nullptr);

  // An empty archive behind a stub opens, but has no first entry.
  unzFile z = unzOpen(Write(BuildZip({}, std::vector<uint8>(10, 1))).c_str());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(unzGoToFirstFile(z), UNZ_BAD_ARCHIVE);
  EXPECT_EQ(unzOpenCurrentFile(z), UNZ_BAD_PARAMETER);
  unzClose(z);

  // A signature in the comment within the last chunk is taken for the end record ...
  std::string fake(1200, 'c');
  // The false signature starts 100 bytes before the end of the file, whereas the real record
  // starts 1222 bytes before it. Dropping the first 1000 comment characters below leaves the real
  // one at 222.
  std::memcpy(&fake[1100], "PK\x05\x06\x01\x00", 6);
  EXPECT_EQ(unzOpen(Write(BuildZip({{"a", Bytes(100, 1), 0}}, {}, fake)).c_str()), nullptr);
  // ... but in the same chunk as the real record, the real one, nearer its start, wins.
  z = unzOpen(Write(BuildZip({{"a", Bytes(100, 1), 0}}, {}, fake.substr(1000))).c_str());
  EXPECT_NE(z, nullptr);
  if (z) unzClose(z);

  EXPECT_EQ(unzOpen((dir_ + "/missing.zip").c_str()), nullptr);
}

TEST_F(Zip, LocalHeaderChecks) {
  const auto a = Bytes(1000, 4);
  std::vector<uint8> zip = BuildZip({{"a.bin", a, 0}});
  const size_t dir = DirOffset(zip);

  std::vector<uint8> mismatch = zip;
  // The first local header is at offset 0 and holds its method at byte 8. The directory still says
  // 0, and that disagreement must stop the member from opening.
  mismatch[8] = 8;  // local method
  unzFile z = unzOpen(Write(mismatch).c_str());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(unzOpenCurrentFile(z), UNZ_BAD_ARCHIVE);
  unzClose(z);

  for (uint8 method : {7, 9}) {
    std::vector<uint8> odd = zip;
    odd[8] = method;
    // The directory entry keeps its method at byte 10. Changing both copies makes them agree, so
    // the failure comes from the method value itself.
    odd[dir + 10] = method;
    z = unzOpen(Write(odd).c_str());
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(unzOpenCurrentFile(z), method == 7 ? UNZ_INTERNAL_ERROR : UNZ_BAD_ARCHIVE);
    unzClose(z);
  }

  // Flag bit 3: the local CRC and sizes are not compared.
  std::vector<uint8> described = zip;
  described[6] = 8;
  described[14] ^= 0xFF;
  described[22] ^= 0xFF;
  z = unzOpen(Write(described).c_str());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  unzClose(z);
  std::vector<uint8> differs = zip;
  differs[14] ^= 0xFF;
  z = unzOpen(Write(differs).c_str());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(unzOpenCurrentFile(z), UNZ_BAD_ARCHIVE);
  unzClose(z);
}

TEST_F(Zip, DamagedMembers) {
  const auto a = Bytes(30000, 5);
  ZipMember bad{"a.bin", a, 8};
  bad.corrupt_crc = true;
  unzFile z = unzOpen(Write(BuildZip({bad})).c_str());
  ASSERT_NE(z, nullptr);
  std::vector<uint8> out(a.size());
  ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  EXPECT_EQ(unzReadCurrentFile(z, out.data(), 100), 100);
  EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK);  // not read to the end: not checked
  // Opening again restarts the member from its first byte. This time it is read to the end, so the
  // close can compare the checksum and reports the error.
  ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  EXPECT_EQ(unzReadCurrentFile(z, out.data(), uint32(out.size())), int(a.size()));
  EXPECT_EQ(unzCloseCurrentFile(z), UNZ_CRC_ERROR);
  EXPECT_EQ(unzCloseCurrentFile(z), UNZ_BAD_PARAMETER);
  unzClose(z);

  // Stated sizes beyond the data: the read returns what there is and ends.
  ZipMember liar{"a.bin", a, 0};
  liar.stated_size_delta = 100000;
  z = unzOpen(Write(BuildZip({liar})).c_str());
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  out.assign(a.size() + 100000, 0);
  int got = unzReadCurrentFile(z, out.data(), uint32(out.size()));
  // Both an error code and a short count are accepted; only a claim to have delivered all 130000
  // bytes fails.
  EXPECT_TRUE(got < 0 || got < int(out.size())) << got;
  unzClose(z);

  // A deflated member cut short.
  std::vector<uint8> zip = BuildZip({{"a.bin", a, 8}});
  // Keeps the 30-byte local header, the five-letter name and 200 bytes of deflated data.
  std::vector<uint8> cut(zip.begin(), zip.begin() + 30 + 5 + 200);
  std::vector<uint8> tail(zip.begin() + DirOffset(zip), zip.end());
  cut.insert(cut.end(), tail.begin(), tail.end());  // directory still points at offset 0
  z = unzOpen(Write(cut).c_str());
  // Refusing the archive or the member is also acceptable, since the end record's directory offset
  // no longer fits the shorter file. What must not happen is a full 30000-byte read.
  if (z) {
    if (unzOpenCurrentFile(z) == UNZ_OK) {
      got = unzReadCurrentFile(z, out.data(), uint32(a.size()));
      EXPECT_NE(got, int(a.size()));
    }
    unzClose(z);
  }
}

}  // namespace
