/*
 * Generates cartridge images and wraps them in the forms a loader may meet. BuildRom fills an
 * image with seeded noise, lays the header, vectors and program over it, and stores the checksum
 * last because that covers all the other bytes. The result can go through WithCopierHeader or
 * Interleave1, and then to disk through WriteFile, WriteGzip or BuildZip. TempDir supplies
 * directories that are removed with their owner.
 */
#include "tests/support/rom_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <unistd.h>

#include <zlib.h>

namespace mrvtest {

uint32 HeaderOffset(const RomSpec &desc) { return desc.hirom ? 0xFFC0 : 0x7FC0; }

uint16 ImageChecksum(const std::vector<uint8> &image) {
  // Splits the size into the largest power of two, p, and a remainder r, which is counted as often
  // as it fits into p. For 0x180000 bytes, p is 0x100000 and r is 0x80000, so the tail counts
  // twice.
  const uint32 s = uint32(image.size());
  uint32 p = 1;
  while (p * 2 <= s) p *= 2;
  const uint32 r = s - p;
  uint32 sum1 = 0, sum2 = 0;
  for (uint32 i = 0; i < p && i < s; i++) sum1 += image[i];
  for (uint32 i = p; i < s; i++) sum2 += image[i];
  if (r) sum1 += sum2 * (p / r);
  return uint16(sum1);
}

void FixChecksum(std::vector<uint8> &image, uint32 h) {
  // Checksum and complement bytes always add up to 0x1FE, whatever the checksum is.
  image[h + 0x1C] = 0xFF;
  image[h + 0x1D] = 0xFF;
  image[h + 0x1E] = 0x00;
  image[h + 0x1F] = 0x00;
  // The placeholders must be in place before summing. A sum of 0x1234 is then stored as CB ED 34
  // 12, whose bytes again add up to 0x1FE, so the stored values leave the sum unchanged.
  uint16 sum = ImageChecksum(image);
  image[h + 0x1C] = uint8(~sum);
  image[h + 0x1D] = uint8(~sum >> 8);
  image[h + 0x1E] = uint8(sum);
  image[h + 0x1F] = uint8(sum >> 8);
}

std::vector<uint8> BuildRom(const RomSpec &desc) {
  std::vector<uint8> image(desc.size);
  // The filler depends on the seed alone, so equal specs give equal images.
  uint32 x = desc.seed * 2654435761u + 12345;
  for (auto &b : image) {
    x = x * 1103515245u + 12345;
    b = uint8(x >> 16);
  }
  // The image must reach past the vectors: at least 0x8000 bytes for LoROM and 0x10000 for HiROM.
  // Text fields are cut or padded with spaces to their fixed width.
  const uint32 h = HeaderOffset(desc);
  for (uint32 i = 0; i < 2; i++) image[h - 0x10 + i] = i < desc.maker.size() ? desc.maker[i] : ' ';
  for (uint32 i = 0; i < 4; i++)
    image[h - 0x0E + i] = i < desc.game_code.size() ? desc.game_code[i] : ' ';
  for (uint32 i = 0; i < 21; i++) image[h + i] = i < desc.name.size() ? desc.name[i] : ' ';
  image[h + 0x15] = desc.map_mode;
  image[h + 0x16] = desc.cart_type;
  uint8 code = desc.rom_size_code;
  if (code == 0) {
    // Code 7 stands for 0x20000 bytes and each step doubles it, rounding up: 0x100000 gives 10 and
    // 0x180000 gives 11.
    code = 7;
    while ((0x20000u << (code - 7)) < desc.size) code++;
  }
  image[h + 0x17] = code;
  image[h + 0x18] = desc.sram_size_code;
  image[h + 0x19] = desc.region;
  image[h + 0x1A] = 0x33;
  image[h + 0x1B] = 0x00;
  // Native and emulation vectors, all to the reset routine.
  for (uint32 v = 0x24; v < 0x40; v += 2) {
    image[h + v] = uint8(desc.reset_vector);
    image[h + v + 1] = uint8(desc.reset_vector >> 8);
  }
  // The reset routine: SEI, CLC, XCE, then BRA to itself.
  const uint32 start = desc.hirom ? desc.reset_vector : uint32(desc.reset_vector) - 0x8000;
  const uint8 program[] = {0x78, 0x18, 0xFB, 0x80, 0xFE};
  // No program is written for a vector below 0x8000 or one whose code would run past the image.
  if (start + sizeof(program) <= image.size() && desc.reset_vector >= 0x8000)
    std::memcpy(&image[start], program, sizeof(program));
  if (desc.valid_checksum) {
    FixChecksum(image, h);
  } else {
    // Equal values cannot be complements: 0x1234 + 0x1234 is 0x2468, not 0xFFFF.
    image[h + 0x1C] = 0x34;
    image[h + 0x1D] = 0x12;
    image[h + 0x1E] = 0x34;
    image[h + 0x1F] = 0x12;
  }
  return image;
}

std::vector<uint8> WithCopierHeader(const std::vector<uint8> &image) {
  std::vector<uint8> out(512 + image.size(), 0);
  // The size goes in as a count of 8 KB units, low byte first, so 1 MB is stored as 0x80, 0x00.
  out[0] = uint8((image.size() / 8192));
  out[1] = uint8((image.size() / 8192) >> 8);
  out[8] = 0xAA;
  out[9] = 0xBB;
  out[10] = 4;
  std::copy(image.begin(), image.end(), out.begin() + 512);
  return out;
}

std::vector<uint8> Interleave1(const std::vector<uint8> &image) {
  // Converted block 2i comes from loaded block k + i, block 2i + 1 from loaded block i.
  const uint32 k = uint32(image.size() / 0x10000);
  // Works on 32 KB blocks: even ones go to the upper half and odd ones to the lower, so 0 1 2 3
  // becomes 1 3 0 2. Only whole 64 KB units are moved; a remainder stays zero.
  std::vector<uint8> out(image.size());
  for (uint32 i = 0; i < k; i++) {
    std::memcpy(&out[(k + i) * 0x8000], &image[(2 * i) * 0x8000], 0x8000);
    std::memcpy(&out[i * 0x8000], &image[(2 * i + 1) * 0x8000], 0x8000);
  }
  return out;
}

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/mrvcartXXXXXX";
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(tmpl).parent_path(), ec);
  // mkdtemp replaces the X characters in place, so tmpl holds the real name afterwards. An error
  // from create_directories is ignored because mkdtemp then fails too.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + tmpl);
  path_ = tmpl;
  pid_ = int(getpid());
}

TempDir::~TempDir() {
  // An empty path marks an object that was moved from and owns nothing.
  if (!path_.empty() && pid_ == int(getpid())) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

TempDir::TempDir(TempDir &&other) noexcept
    : path_(std::move(other.path_)), pid_(other.pid_) {
  other.path_.clear();
}

TempDir &TempDir::operator=(TempDir &&other) noexcept {
  if (this != &other) {
    // The local takes over the current directory and removes it at the end of this block, once the
    // new path is in place.
    TempDir old(std::move(*this));
    path_ = std::move(other.path_);
    pid_ = other.pid_;
    other.path_.clear();
  }
  return *this;
}

std::string MakeTempDir() {
  // Destroyed at exit, after every test of the process.
  static std::vector<TempDir> owned;
  // Growing the vector moves its elements, and the emptied ones delete nothing, so paths handed
  // out earlier stay valid.
  owned.emplace_back();
  return owned.back().path();
}

void WriteFile(const std::string &path, const std::vector<uint8> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8> ReadFile(const std::string &path) {
  std::vector<uint8> out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8 buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

void WriteGzip(const std::string &path, const std::vector<uint8> &bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) gzwrite(f, bytes.data(), unsigned(bytes.size()));
  gzclose(f);
}

namespace {

void Put16(std::vector<uint8> &v, uint32 x) {
  v.push_back(uint8(x));
  v.push_back(uint8(x >> 8));
}

// Low half first, so both helpers write little-endian, as ZIP records need.
void Put32(std::vector<uint8> &v, uint32 x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

std::vector<uint8> Deflate(const std::vector<uint8> &data) {
  z_stream s{};
  // Negative window bits select raw deflate without the zlib header, which is what ZIP members
  // hold.
  deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Sized by deflateBound so that a single Z_FINISH call can complete the stream; the excess is
  // trimmed below.
  std::vector<uint8> out(deflateBound(&s, uLong(data.size())) + 16);
  s.next_in = const_cast<Bytef *>(data.data());
  s.avail_in = uInt(data.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace

std::vector<uint8> BuildZip(const std::vector<ZipMember> &members, const std::vector<uint8> &prefix,
                            const std::string &comment) {
  std::vector<uint8> archive;  // offsets relative to the archive start
  std::vector<uint8> central;
  for (const ZipMember &m : members) {
    // Method 8 compresses the data unless compressed bytes were supplied. Methods other than 0 and
    // 8 take those bytes unchanged, even when empty.
    std::vector<uint8> payload =
        m.method == 8 && m.compressed.empty() ? Deflate(m.data)
        : m.method == 0                      ? m.data
                                             : m.compressed;
    // The CRC covers the uncompressed data, whatever the method.
    uint32 crc = uint32(crc32(0L, m.data.data(), uInt(m.data.size())));
    if (m.corrupt_crc) crc ^= 0x5A5A5A5A;
    // The delta changes both sizes for stored members but only the uncompressed size for the
    // others. The payload itself keeps its true length.
    uint32 csize = uint32(payload.size()) + (m.method == 0 ? m.stated_size_delta : 0);
    uint32 usize = uint32(m.data.size()) + m.stated_size_delta;
    // Taken before the local header is written, since the central entry must point at it. A stored
    // 3-byte member named "a" takes 30 + 1 + 3 bytes, so the next one starts at 34.
    uint32 local_offset = uint32(archive.size());

    Put32(archive, 0x04034B50);
    Put16(archive, 20);
    Put16(archive, m.flags);
    Put16(archive, uint32(m.method));
    Put32(archive, 0x21000000);
    Put32(archive, crc);
    Put32(archive, csize);
    Put32(archive, usize);
    Put16(archive, uint32(m.name.size()));
    Put16(archive, 0);
    archive.insert(archive.end(), m.name.begin(), m.name.end());
    archive.insert(archive.end(), payload.begin(), payload.end());

    // The central entry repeats the values of the local header, faults included, so the two agree.
    Put32(central, 0x02014B50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, m.flags);
    Put16(central, uint32(m.method));
    Put32(central, 0x21000000);
    Put32(central, crc);
    Put32(central, csize);
    Put32(central, usize);
    Put16(central, uint32(m.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, local_offset);
    central.insert(central.end(), m.name.begin(), m.name.end());
  }
  uint32 dir_offset = uint32(archive.size());
  archive.insert(archive.end(), central.begin(), central.end());
  Put32(archive, 0x06054B50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, uint32(members.size()));
  Put16(archive, uint32(members.size()));
  Put32(archive, uint32(central.size()));
  Put32(archive, dir_offset);
  Put16(archive, uint32(comment.size()));
  archive.insert(archive.end(), comment.begin(), comment.end());

  // The prefix is added last and no offset accounts for it: after a 100-byte prefix, each recorded
  // offset is 100 less than the file position.
  std::vector<uint8> out = prefix;
  out.insert(out.end(), archive.begin(), archive.end());
  return out;
}

}  // namespace mrvtest
