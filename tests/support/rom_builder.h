// Cartridge images built in code: a LoROM or HiROM image with a valid header, checksum, chip
// byte and a few bytes of program, plus the file forms a loader accepts (copier header,
// interleave, split parts, gzip, ZIP).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/port.h"

namespace mrvtest {

struct RomSpec {
  bool hirom = false;
  uint32 size = 0x100000;          // bytes
  std::string name = "MIRVAK TEST CART";
  uint8 map_mode = 0x20;           // 0x20 LoROM, 0x21 HiROM (bit 4 FastROM)
  uint8 cart_type = 0x02;          // ROM+RAM+BAT
  uint8 rom_size_code = 0;         // 0: derived from size
  uint8 sram_size_code = 3;        // 8 KB
  uint8 region = 1;                // NTSC
  std::string game_code = "AMRE";
  std::string maker = "01";
  uint16 reset_vector = 0x8000;
  bool valid_checksum = true;
  uint32 seed = 1;                 // filler bytes
};

// Header base for the layout: 0x7FC0 (LoROM) or 0xFFC0 (HiROM).
uint32 HeaderOffset(const RomSpec &desc);

// The image: filler bytes, header, vectors, a short program at the reset vector and the
// checksum (over the image with the loader's mirroring rule for sizes that are not a power
// of two).
std::vector<uint8> BuildRom(const RomSpec &desc);

// Recomputes and stores checksum and complement at the header of an image.
void FixChecksum(std::vector<uint8> &image, uint32 header_offset);

// The checksum the identification computes for these bytes.
uint16 ImageChecksum(const std::vector<uint8> &image);

// File forms.
std::vector<uint8> WithCopierHeader(const std::vector<uint8> &image);
// The first interleave pattern as a copier stores it: the loader undoes it.
std::vector<uint8> Interleave1(const std::vector<uint8> &image);

// Files.

// Owns a fresh directory under $TMPDIR (or /tmp) and removes it with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(TempDir &&other) noexcept;
  TempDir &operator=(TempDir &&other) noexcept;
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  int pid_ = 0;  // a forked child that exits leaves its parent's directory alone
};

// A fresh directory owned until the test process ends.
std::string MakeTempDir();
void WriteFile(const std::string &path, const std::vector<uint8> &bytes);
std::vector<uint8> ReadFile(const std::string &path);
void WriteGzip(const std::string &path, const std::vector<uint8> &bytes);

struct ZipMember {
  ZipMember() = default;
  ZipMember(std::string member_name, std::vector<uint8> bytes, int how = 8)
      : name(std::move(member_name)), data(std::move(bytes)), method(how) {}
  std::string name;
  std::vector<uint8> data;
  int method = 8;                  // 0 stored, 8 deflated; others take `compressed` as given
  std::vector<uint8> compressed;   // the member's data for methods other than 0 (and 8 when set)
  uint16 flags = 0;                // general-purpose flags
  // Faults for hostile archives.
  int32 stated_size_delta = 0;     // added to the sizes recorded (stored members)
  bool corrupt_crc = false;
};
// An archive with the members in order; prefix bytes go before it (a self-extractor stub),
// comment after the end record.
std::vector<uint8> BuildZip(const std::vector<ZipMember> &members,
                            const std::vector<uint8> &prefix = {},
                            const std::string &comment = "");

}  // namespace mrvtest
