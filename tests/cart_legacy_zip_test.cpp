// The legacy ZIP methods (Shrink, Reduce, Implode), fed by small encoders written for the
// tests, and checked against Info-ZIP's unzip where it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/unzip.h"
#include "core/loadzip.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "tests/support/rom_builder.h"

namespace {

using mrvtest::BuildZip;
using mrvtest::ZipMember;

struct BitWriter {
  std::vector<uint8> out;
  uint32 acc = 0;
  int n = 0;
  void Put(uint32 v, int bits) {
    for (int i = 0; i < bits; i++) {
      acc |= ((v >> i) & 1u) << n;
      if (++n == 8) {
        out.push_back(uint8(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  // A code sent most significant bit first, inverted (Implode's trees).
  void PutCode(uint32 code, int bits) {
    for (int i = bits - 1; i >= 0; i--) Put(((code >> i) & 1u) ^ 1u, 1);
  }
  std::vector<uint8> Finish() {
    if (n) out.push_back(uint8(acc));
    n = 0;
    acc = 0;
    return out;
  }
};

// --- Shrink ---------------------------------------------------------------------------------

struct ShrinkEncoder {
  int prefix[8192];
  uint8 suffix[8192];
  std::map<std::pair<int, int>, int> dict;
  int free_ent = 257;
  int codesize = 9;
  BitWriter bits;

  ShrinkEncoder() {
    for (int i = 0; i < 8192; i++) prefix[i] = i < 256 ? 0 : -1;
  }
  void Advance() {
    while (free_ent < 8192 && prefix[free_ent] != -1) free_ent++;
  }
  int Add(int w, int c) {
    if (free_ent >= 8192) return -1;
    int e = free_ent;
    prefix[e] = w;
    suffix[e] = uint8(c);
    dict[{w, c}] = e;
    free_ent++;
    Advance();
    return e;
  }
  void Emit(int code) {
    while (code >= (1 << codesize)) {
      bits.Put(256, codesize);
      bits.Put(1, codesize);
      codesize++;
    }
    bits.Put(uint32(code), codesize);
  }
  // The same partial clearing as the decoder, on the encoder's copy of the table.
  void PartialClear() {
    std::vector<bool> used(8192, false);
    for (int cd = 257; cd < free_ent; cd++)
      if (prefix[cd] != -1 && prefix[cd] >= 257) used[prefix[cd]] = true;
    for (int cd = 257; cd < free_ent; cd++)
      if (prefix[cd] != -1 && !used[cd]) prefix[cd] = -1;
    free_ent = 257;
    Advance();
    dict.clear();
    for (int cd = 257; cd < 8192; cd++)
      if (prefix[cd] != -1) dict[{prefix[cd], suffix[cd]}] = cd;
  }

  std::vector<uint8> Encode(const std::vector<uint8> &data, size_t clear_after) {
    int w = data[0];
    bool cleared = clear_after == 0;
    for (size_t i = 1; i < data.size(); i++) {
      int c = data[i];
      auto it = dict.find({w, c});
      if (it != dict.end()) {
        w = it->second;
        continue;
      }
      Emit(w);
      if (!cleared && i >= clear_after && w < 256) {
        // The decoder defines the pending entry only with the next code: clear first.
        bits.Put(256, codesize);
        bits.Put(2, codesize);
        PartialClear();
        cleared = true;
      }
      Add(w, c);
      w = c;
    }
    Emit(w);
    return bits.Finish();
  }
};

// Longest earlier match for data[i..] within max_dist, found through the last positions of
// each three-byte key (enough for test data).
struct MatchFinder {
  const std::vector<uint8> &data;
  std::map<uint32, std::vector<size_t>> seen;
  explicit MatchFinder(const std::vector<uint8> &d) : data(d) {}
  static uint32 Key(const std::vector<uint8> &d, size_t i) {
    return d[i] | (d[i + 1] << 8) | (uint32(d[i + 2]) << 16);
  }
  void Insert(size_t i) {
    if (i + 2 >= data.size()) return;
    auto &v = seen[Key(data, i)];
    v.push_back(i);
    if (v.size() > 24) v.erase(v.begin());
  }
  std::pair<int, int> Find(size_t i, int max_dist, int max_len) {
    int best_len = 0, best_d = 0;
    if (i + 2 >= data.size()) return {0, 0};
    auto it = seen.find(Key(data, i));
    if (it == seen.end()) return {0, 0};
    for (size_t k = it->second.size(); k-- > 0;) {
      int d = int(i - it->second[k]);
      if (d > max_dist) break;
      int n = 0;
      while (i + n < data.size() && n < max_len && data[i + n] == data[i + n - d]) n++;
      if (n > best_len) {
        best_len = n;
        best_d = d;
      }
    }
    return {best_len, best_d};
  }
};

// --- Reduce ---------------------------------------------------------------------------------

int BitsFor(int n) {
  if (n == 0) return 8;
  int b = 1;
  while ((1 << b) < n) b++;
  return b;
}

std::vector<uint8> ReduceEncode(const std::vector<uint8> &data, int factor, bool zero_copy_first) {
  static const int L[] = {0, 127, 63, 31, 15}, DS[] = {0, 7, 6, 5, 4}, DM[] = {0, 1, 3, 7, 15};
  // Follower sets: for each byte, the bytes that follow it most often (up to 5).
  std::vector<std::vector<uint8>> follow(256);
  {
    std::map<int, std::map<int, int>> counts;
    for (size_t i = 1; i < data.size(); i++) counts[data[i - 1]][data[i]]++;
    for (auto &[x, m] : counts) {
      std::vector<std::pair<int, int>> v;
      for (auto &[y, n] : m) v.push_back({-n, y});
      std::sort(v.begin(), v.end());
      for (size_t k = 0; k < v.size() && k < 5; k++) follow[x].push_back(uint8(v[k].second));
    }
  }
  BitWriter bits;
  for (int x = 255; x >= 0; x--) {
    bits.Put(uint32(follow[x].size()), 6);
    for (uint8 f : follow[x]) bits.Put(f, 8);
  }
  int last = 0;
  auto sym = [&](int s) {
    const auto &f = follow[last];
    if (f.empty()) {
      bits.Put(uint32(s), 8);
    } else {
      auto it = std::find(f.begin(), f.end(), uint8(s));
      if (it != f.end()) {
        bits.Put(0, 1);
        bits.Put(uint32(it - f.begin()), BitsFor(int(f.size())));
      } else {
        bits.Put(1, 1);
        bits.Put(uint32(s), 8);
      }
    }
    last = s;
  };
  const int max_dist = (DM[factor] + 1) * 256;
  const int max_len = L[factor] + 255 + 3;
  auto copy = [&](int d, int n) {
    int len = n - 3;
    int low = std::min(len, L[factor]);
    int v = (((d - 1) >> 8) << DS[factor]) | low;
    sym(144);
    sym(v);
    if (len >= L[factor]) sym(len - L[factor]);
    sym((d - 1) & 0xFF);
  };
  size_t i = 0;
  if (zero_copy_first) {
    // A copy from before the first byte: zeros. The data must start with them.
    copy(300, 6);
    i = 6;
  }
  MatchFinder finder(data);
  for (size_t k = 0; k < i; k++) finder.Insert(k);
  while (i < data.size()) {
    auto [best_len, best_d] = finder.Find(i, max_dist, max_len);
    if (best_len >= 4) {
      copy(best_d, best_len);
      for (int k = 0; k < best_len; k++) finder.Insert(i + k);
      i += best_len;
    } else {
      finder.Insert(i);
      sym(data[i]);
      if (data[i] == 144) sym(0);
      i++;
    }
  }
  return bits.Finish();
}

// --- Implode ------------------------------------------------------------------------------

// Canonical codes from bit lengths: shorter codes first, symbols in order within a length.
std::vector<uint32> CanonicalCodes(const std::vector<int> &lengths) {
  std::vector<uint32> codes(lengths.size());
  uint32 code = 0;
  for (int len = 1; len <= 16; len++) {
    for (size_t s = 0; s < lengths.size(); s++)
      if (lengths[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

// Tree description: groups of up to 16 codes of one length.
void DescribeTree(const std::vector<int> &lengths, std::vector<uint8> *out) {
  std::vector<uint8> groups;
  for (size_t i = 0; i < lengths.size();) {
    size_t j = i;
    while (j < lengths.size() && lengths[j] == lengths[i] && j - i < 16) j++;
    groups.push_back(uint8(((j - i - 1) << 4) | (lengths[i] - 1)));
    i = j;
  }
  out->push_back(uint8(groups.size() - 1));
  out->insert(out->end(), groups.begin(), groups.end());
}

// Bit lengths of a complete tree of n codes, some as long as max_len: every code starts at
// max_len and the earliest are shortened while the code space has room.
std::vector<int> DeepLengths(int n, int max_len) {
  std::vector<int> len(n, max_len);
  const uint32 one = 1u << 16;
  uint32 used = uint32(n) << (16 - max_len);
  for (bool grew = true; grew && used < one;) {
    grew = false;
    for (int i = 0; i < n && used < one; i++) {
      uint32 gain = 1u << (16 - len[i]);
      if (len[i] > 1 && used + gain <= one) {
        len[i]--;
        used += gain;
        grew = true;
      }
    }
  }
  return len;
}

enum class Trees { kFlat, kVaried, kDeep };

// kFlat: one length per tree; kVaried: several lengths mixed across the symbols; kDeep: codes
// longer than the decoder's first lookup level.
std::vector<uint8> ImplodeEncode(const std::vector<uint8> &data, uint16 flags,
                                 Trees trees = Trees::kFlat) {
  const bool lit_tree = flags & 4, big = flags & 2;
  const int min_len = lit_tree ? 3 : 2, low_bits = big ? 7 : 6;
  const int max_dist = 64 << low_bits;
  std::vector<int> lit_len(256, 8), len_len(64, 6), dist_len(64, 6);
  if (trees == Trees::kVaried) {
    for (int i = 0; i < 256; i++) lit_len[i] = i % 4 == 0 ? 7 : i % 4 == 1 ? 8 : 9;
    for (int i = 0; i < 64; i++) len_len[i] = dist_len[i] = i % 4 == 0 ? 5 : i % 4 == 1 ? 6 : 7;
  } else if (trees == Trees::kDeep) {
    lit_len = DeepLengths(256, 13);
    len_len = DeepLengths(64, 12);
    dist_len = DeepLengths(64, 11);
  }
  const auto lit_code = CanonicalCodes(lit_len), len_code = CanonicalCodes(len_len),
             dist_code = CanonicalCodes(dist_len);
  BitWriter bits;
  if (lit_tree) DescribeTree(lit_len, &bits.out);
  DescribeTree(len_len, &bits.out);
  DescribeTree(dist_len, &bits.out);
  size_t i = 0;
  MatchFinder finder(data);
  const int max_len = min_len + 63 + 255;
  while (i < data.size()) {
    auto [best_len, best_d] = finder.Find(i, max_dist, max_len);
    if (best_len >= min_len) {
      for (int k = 0; k < best_len; k++) finder.Insert(i + k);
      bits.Put(0, 1);
      bits.Put(uint32(best_d - 1) & ((1u << low_bits) - 1), low_bits);
      uint32 dk = uint32(best_d - 1) >> low_bits;
      bits.PutCode(dist_code[dk], dist_len[dk]);
      int l = best_len - min_len;
      if (l < 63) {
        bits.PutCode(len_code[l], len_len[l]);
      } else {
        bits.PutCode(len_code[63], len_len[63]);
        bits.Put(uint32(l - 63), 8);
      }
      i += best_len;
    } else {
      finder.Insert(i);
      bits.Put(1, 1);
      if (lit_tree)
        bits.PutCode(lit_code[data[i]], lit_len[data[i]]);
      else
        bits.Put(data[i], 8);
      i++;
    }
  }
  return bits.Finish();
}

// --- Tests --------------------------------------------------------------------------------

std::vector<uint8> Text(size_t n, uint32 seed) {
  static const char *words[] = {"cartridge ", "image ", "bank ", "header ", "the ", "of ",
                                "mirror ", "ROM ", "\x90", "map ", "zzzz "};
  std::vector<uint8> out;
  uint32 x = seed;
  while (out.size() < n) {
    x = x * 1103515245u + 12345;
    const char *w = words[(x >> 16) % 11];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

class Legacy : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = mrvtest::MakeTempDir(); }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }

  std::string Write(const std::vector<ZipMember> &members) {
    std::string p = dir_ + "/m" + std::to_string(count_++) + ".zip";
    mrvtest::WriteFile(p, BuildZip(members));
    return p;
  }

  // Reads the first member whole into a buffer of `buffer` bytes filled with 0xCD, asking
  // for `room` of them (all by default); the result of the read and of the close. `unread`
  // gets the compressed bytes the decoder left unread.
  std::pair<int, int> ReadBack(const std::string &path, std::vector<uint8> *out, size_t buffer,
                               size_t room = 0, uint64 *unread = nullptr) {
    unzFile z = unzOpen(path.c_str());
    if (!z) return {-1000, -1000};
    int r = unzOpenCurrentFile(z);
    int closed = r;
    if (r == UNZ_OK) {
      out->assign(buffer, 0xCD);
      r = unzReadCurrentFile(z, out->data(), uint32(room ? room : buffer));
      if (unread)
        *unread = uint64(pfile_in_zip_read_info->compressed_left) +
                  pfile_in_zip_read_info->stream.avail_in;
      closed = unzCloseCurrentFile(z);
    }
    unzClose(z);
    return {r, closed};
  }

  void ExpectRoundTrip(const ZipMember &m) {
    std::string path = Write({m});
    std::vector<uint8> out;
    auto [r, closed] = ReadBack(path, &out, m.data.size());
    EXPECT_EQ(r, int(m.data.size()));
    EXPECT_EQ(closed, UNZ_OK);
    EXPECT_TRUE(out == m.data);
    if (m.method != 2 && m.method != 3 && m.method != 4 && m.method != 5 && HaveUnzip()) {
      // Info-ZIP's unzip, a decoder of its own, takes the member and gets the same bytes.
      std::string cmd = "unzip -p '" + path + "' > '" + path + ".out' 2>/dev/null";
      EXPECT_EQ(0, std::system(cmd.c_str())) << "unzip rejects method " << m.method;
      EXPECT_TRUE(mrvtest::ReadFile(path + ".out") == m.data) << "unzip decodes otherwise";
    }
  }

  static bool HaveUnzip() {
    static int have = std::system("unzip -v >/dev/null 2>&1") == 0 ? 1 : 0;
    return have;
  }

  std::string dir_;
  int count_ = 0;
};

TEST_F(Legacy, Shrink) {
  for (const auto &data : {Text(20000, 1), std::vector<uint8>(3000, 'a'), Text(300, 7)}) {
    ZipMember m{"s.bin", data, 1};
    ShrinkEncoder enc;
    m.compressed = enc.Encode(data, 0);
    ExpectRoundTrip(m);
  }
  // Partial clearing part way: decoding goes on with the codes left defined.
  std::vector<uint8> data = Text(30000, 3);
  ZipMember m{"p.bin", data, 1};
  ShrinkEncoder enc;
  m.compressed = enc.Encode(data, 9000);
  ExpectRoundTrip(m);
}

TEST_F(Legacy, ReduceEveryFactor) {
  for (int factor = 1; factor <= 4; factor++) {
    SCOPED_TRACE(factor);
    std::vector<uint8> data = Text(6000, factor);
    data.insert(data.end(), {0x90, 0x90, 0x41, 0x90});
    ZipMember m{"r.bin", data, 1 + factor};
    m.compressed = ReduceEncode(data, factor, false);
    ExpectRoundTrip(m);
    // A copy reaching before the first byte gives zeros.
    std::vector<uint8> zeros(6 + 100, 0);
    std::copy(data.begin(), data.begin() + 100, zeros.begin() + 6);
    ZipMember z{"z.bin", zeros, 1 + factor};
    z.compressed = ReduceEncode(zeros, factor, true);
    ExpectRoundTrip(z);
  }
}

TEST_F(Legacy, ImplodeEveryVariant) {
  for (uint16 flags : {0, 2, 4, 6}) {
    SCOPED_TRACE(flags);
    std::vector<uint8> data = Text(40000, flags + 11);
    ZipMember m{"i.bin", data, 6};
    m.flags = flags;
    m.compressed = ImplodeEncode(data, flags);
    ExpectRoundTrip(m);
  }
}

TEST_F(Legacy, ImplodeWithCodesOfSeveralLengths) {
  // kVaried mixes lengths within the first lookup level; kDeep has literal codes to 13 bits,
  // lengths to 12 and distances to 11, past every first-level table.
  for (Trees trees : {Trees::kVaried, Trees::kDeep}) {
    for (uint16 flags : {4, 6, 0, 2}) {
      SCOPED_TRACE(testing::Message() << int(trees) << " " << flags);
      std::vector<uint8> data = Text(30000, flags + 3 + 18 * int(trees));
      ZipMember m{"v.bin", data, 6};
      m.flags = flags;
      m.compressed = ImplodeEncode(data, flags, trees);
      ExpectRoundTrip(m);
    }
  }
}

TEST_F(Legacy, ImplodeAboveTwoHundredThousandCompressedBytes) {
  std::vector<uint8> data(230000);
  uint32 x = 5;
  for (auto &b : data) {
    x = x * 1103515245u + 12345;
    b = uint8(x >> 16);
  }
  ZipMember m{"big.bin", data, 6};
  m.flags = 2;
  m.compressed = ImplodeEncode(data, 2);
  ASSERT_GT(m.compressed.size(), 200000u);
  ExpectRoundTrip(m);
}

// Raw deflate of data, as a ZIP member holds it.
std::vector<uint8> RawDeflate(const std::vector<uint8> &data) {
  z_stream z{};
  EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
  std::vector<uint8> out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<Bytef *>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A legacy member's data may go on after its stated size: more codes, or bytes of anything.
// Decoding stops once the stated size came out and the CRC decides; a deflate stream that runs
// on is damaged.
TEST_F(Legacy, DataAfterTheStatedSizeAreLeftUnread) {
  const std::vector<uint8> head = Text(20000, 31);
  std::vector<uint8> longer = head;
  const std::vector<uint8> tail = Text(3000, 32);
  longer.insert(longer.end(), tail.begin(), tail.end());
  // More than one input block, so that some of it is never even loaded.
  std::vector<uint8> noise(3 * UNZ_BUFSIZE);
  uint32 x = 77;
  for (auto &b : noise) b = uint8((x = x * 1103515245u + 12345) >> 16);
  struct Case {
    int method;
    uint16 flags;
    std::vector<uint8> (*encode)(const std::vector<uint8> &);
  } cases[] = {{1, 0, [](const std::vector<uint8> &d) { return ShrinkEncoder().Encode(d, 0); }},
               {3, 0, [](const std::vector<uint8> &d) { return ReduceEncode(d, 2, false); }},
               {6, 6, [](const std::vector<uint8> &d) { return ImplodeEncode(d, 6); }},
               {6, 0, [](const std::vector<uint8> &d) { return ImplodeEncode(d, 0); }}};
  for (const Case &c : cases) {
    std::vector<uint8> trailed = c.encode(head);
    trailed.insert(trailed.end(), noise.begin(), noise.end());
    const struct {
      const char *what;
      std::vector<uint8> payload;
    } shapes[] = {{"codes going on", c.encode(longer)}, {"bytes after the last code", trailed}};
    for (const auto &shape : shapes) {
      for (bool right_crc : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.method << "/" << c.flags << ", " << shape.what
                                        << (right_crc ? "" : ", wrong CRC"));
        ZipMember m{"o.bin", head, c.method};
        m.flags = c.flags;
        m.compressed = shape.payload;
        m.corrupt_crc = !right_crc;
        std::vector<uint8> out;
        uint64 unread = 0;
        auto [r, closed] = ReadBack(Write({m}), &out, head.size(), 0, &unread);
        EXPECT_EQ(r, int(head.size()));
        EXPECT_EQ(closed, right_crc ? UNZ_OK : UNZ_CRC_ERROR);
        EXPECT_TRUE(out == head);
        if (shape.payload.size() == trailed.size()) {
          EXPECT_GE(unread, noise.size() - UNZ_BUFSIZE) << "read on past the stated size";
        }
      }
    }
  }
  ZipMember deflated{"d.bin", head, 8};
  deflated.compressed = RawDeflate(longer);
  std::vector<uint8> out;
  EXPECT_LT(ReadBack(Write({deflated}), &out, head.size()).first, 0);
}

// 1 MB of one byte value grows strings of over 1400 bytes; after them come 2 MB of the longest
// code, each of which would walk its whole chain. The decoder reads none of them: what it left
// unread counts its steps.
TEST_F(Legacy, AShrinkMemberWhoseCodesGoOnStopsAtItsSize) {
  const std::vector<uint8> data(0x100000, 'a');
  ShrinkEncoder enc;
  const size_t needed = enc.Encode(data, 0).size();
  int longest = enc.free_ent - 2;
  while (enc.bits.out.size() < needed + 0x200000) enc.Emit(longest);
  ZipMember m{"big.sfc", data, 1};
  m.compressed = enc.bits.Finish();
  std::vector<uint8> out;
  uint64 unread = 0;
  auto [r, closed] = ReadBack(Write({m}), &out, data.size(), 0, &unread);
  EXPECT_EQ(r, int(data.size()));
  EXPECT_EQ(closed, UNZ_OK);
  EXPECT_TRUE(out == data);
  EXPECT_GE(unread, m.compressed.size() - needed - UNZ_BUFSIZE);
}

TEST_F(Legacy, DamagedMembersFailWithoutHarm) {
  std::vector<uint8> data = Text(20000, 9);
  ShrinkEncoder enc;
  std::vector<uint8> shrunk = enc.Encode(data, 0);
  std::vector<uint8> imploded = ImplodeEncode(data, 6);
  std::vector<uint8> reduced = ReduceEncode(data, 2, false);
  struct Case {
    int method;
    uint16 flags;
    const std::vector<uint8> *payload;
  } cases[] = {{1, 0, &shrunk}, {3, 0, &reduced}, {6, 6, &imploded}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    // Cut short: the read reports the shortfall or the close the CRC.
    ZipMember cut{"c.bin", data, c.method};
    cut.flags = c.flags;
    cut.compressed.assign(c.payload->begin(), c.payload->begin() + c.payload->size() / 2);
    std::vector<uint8> out;
    auto [r, closed] = ReadBack(Write({cut}), &out, data.size());
    EXPECT_TRUE(r < 0 || closed == UNZ_CRC_ERROR) << r << " " << closed;

    // Noise under the member's true size and CRC: no decoder can turn it into the data, so
    // the read or the close fails, and nothing lands past the room given.
    for (uint32 seed = 1; seed <= 6; seed++) {
      ZipMember noise{"n.bin", data, c.method};
      noise.flags = c.flags;
      noise.compressed.resize(3000);
      uint32 x = seed * 7919;
      for (auto &b : noise.compressed) {
        x = x * 1103515245u + 12345;
        b = uint8(x >> 13);
      }
      const size_t guard = 4096;
      auto [nr, nclosed] = ReadBack(Write({noise}), &out, data.size() + guard, data.size());
      EXPECT_TRUE(nr < 0 || nclosed == UNZ_CRC_ERROR) << seed << ": " << nr << " " << nclosed;
      EXPECT_TRUE(std::all_of(out.begin() + data.size(), out.end(),
                              [](uint8 b) { return b == 0xCD; }))
          << "written past the room, seed " << seed;
    }
  }
  // Implode with an over-subscribed tree description.
  ZipMember bad{"t.bin", data, 6};
  bad.compressed = {0, 0x0F, 3, 0xF5, 0xF5, 0xF5, 0xF5, 0, 0, 0};  // 16 codes of 1 bit
  std::vector<uint8> out;
  EXPECT_LT(ReadBack(Write({bad}), &out, data.size()).first, 0);
}

TEST_F(Legacy, SplitImageOfTwoLegacyMembersLoads) {
  setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  MrvDefaultSettings();
  ASSERT_TRUE(Memory.Init());
  ASSERT_TRUE(MrvInitAPU());
  MrvSetRenderPixelFormat(0);
  mrvtest::RomSpec desc;
  desc.size = 0x20000;
  std::vector<uint8> rom = mrvtest::BuildRom(desc);
  // Compressible halves: the builder's filler is noise, so repeat a short run of it.
  for (size_t i = 0x100; i < rom.size(); i++)
    if (i < 0x7F00 || i >= 0x8000) rom[i] = rom[i % 0x100];
  mrvtest::FixChecksum(rom, 0x7FC0);
  std::vector<uint8> a(rom.begin(), rom.begin() + 0x10000), b(rom.begin() + 0x10000, rom.end());
  ZipMember first{"x.1", a, 1};
  ShrinkEncoder enc;
  first.compressed = enc.Encode(a, 0);
  ZipMember second{"x.2", b, 6};
  second.flags = 4;
  second.compressed = ImplodeEncode(b, 4);
  std::string path = Write({first, second});
  ASSERT_TRUE(Memory.LoadROM(path.c_str()));
  EXPECT_EQ(Memory.calculated_size, rom.size());
  EXPECT_EQ(0, std::memcmp(Memory.rom_image, rom.data(), rom.size()));
  Memory.Deinit();
  MrvDeinitAPU();
}

}  // namespace
