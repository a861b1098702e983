// The saved-state readers: any bytes give a clean refusal or a machine that runs on, drawing
// its picture. Each input is offered, in memory, to the three readers in the slot loader's
// order as the uncompressed content of a file; one that starts like a gzip stream is inflated
// first, as the slot loader's stream would read it. A state is loaded into the kind of
// cartridge its name block names (plain LoROM by default; HiROM, SuperFX, SA-1 or SPC7110 with
// its clock), so that the chips' records and the picture of each are reached.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/memmap.h"
#include "state/snapshot.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/headless/headless.h"

namespace {

// What gzread gives for the bytes: as much as inflates (members one after another), at most
// 4 MB, more than any state holds. The buffer is kept from one input to the next; returns the
// length inflated into it.
size_t Inflate(const uint8_t *data, size_t size, const uint8 **out) {
  static std::vector<uint8> buffer(size_t(4) << 20);
  *out = buffer.data();
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return 0;
  z.next_in = const_cast<Bytef *>(data);
  z.avail_in = uInt(size);
  z.next_out = buffer.data();
  z.avail_out = uInt(buffer.size());
  while (inflate(&z, Z_NO_FLUSH) == Z_STREAM_END && z.avail_in >= 2 && z.avail_out &&
         z.next_in[0] == 0x1F && z.next_in[1] == 0x8B)
    inflateReset(&z);
  const size_t length = buffer.size() - z.avail_out;
  inflateEnd(&z);
  return length;
}

struct Kind {
  const char *name;  // also the cartridge's file name, which a state's name block holds
  mrvtest::RomSpec spec;
};

const std::vector<Kind> &Kinds() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> k(5);
    k[0].name = "fz_lorom";
    k[0].spec.size = 0x20000;
    k[1].name = "fz_hirom";
    k[1].spec.hirom = true;
    k[1].spec.map_mode = 0x21;
    k[1].spec.size = 0x20000;
    k[2].name = "fz_superfx";
    k[2].spec.cart_type = 0x15;
    k[2].spec.sram_size_code = 5;
    k[2].spec.size = 0x80000;
    k[3].name = "fz_sa1";
    k[3].spec.map_mode = 0x23;
    k[3].spec.cart_type = 0x35;
    k[3].spec.sram_size_code = 5;
    k[3].spec.size = 0x80000;
    k[4].name = "fz_spc7110";
    k[4].spec.hirom = true;
    k[4].spec.size = 0x200000;
    k[4].spec.map_mode = 0x3A;
    k[4].spec.cart_type = 0xF9;
    return k;
  }();
  return kinds;
}

// The kind whose name the state's name block holds; 0 for anything else.
size_t KindOf(const uint8 *data, size_t size) {
  if (size < 25 || (std::memcmp(data, "#!mirvak", 8) != 0 && std::memcmp(data, "#!kelpar", 8) != 0) ||
      std::memcmp(data + 14, "NAM:", 4) != 0)
    return 0;
  const std::string name(reinterpret_cast<const char *>(data) + 25,
                         std::min<size_t>(size - 25, 1024));
  const std::string cut = name.substr(0, name.find('\0'));
  for (size_t k = Kinds().size() - 1; k > 0; k--)
    if (cut.find(Kinds()[k].name) != std::string::npos) return k;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static size_t current = SIZE_MAX;
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    const uint8 *content;
    size = Inflate(data, size, &content);
    data = content;
  }
  // Bytes without any reader's magic are refused by all three, on any cartridge: they keep
  // the one started last rather than start another.
  const bool any_magic =
      size >= 8 && (std::memcmp(data, "#!mirvak", 8) == 0 || std::memcmp(data, "#!kelpar", 8) == 0 ||
                    (size >= 26 && std::memcmp(data, "PELTO Save State File V0.6", 26) == 0));
  const size_t kind = KindOf(data, size);
  if (kind != current && (any_magic || current == SIZE_MAX)) {
    // Each kind's image is built and written once; a change of kind starts it as the front
    // end starts a cartridge.
    static std::vector<std::string> paths(Kinds().size());
    const Kind &k = Kinds()[kind];
    if (paths[kind].empty()) {
      paths[kind] = mrvfuzz::ScratchDir() + "/" + k.name + ".sfc";
      mrvtest::WriteFile(paths[kind], mrvtest::BuildRom(k.spec));
    }
    // Releasing the cartridge would write its battery RAM (and sync it to the disk): the fuzz
    // cartridges keep none, so the release finds no file name to write to.
    Memory.rom_path[0] = 0;
    headless::ResetDefaults();
    headless::QuietMessages(true);
    std::string error;
    current = SIZE_MAX;
    if (!headless::LoadCartridge(paths[kind], &error)) return 0;
    current = kind;
  }
  const bool8 ok = MrvReadOrigSnapshotFromMemory(data, size) == 1 ||
                   MrvUnfreezePELTOFromMemory(data, size) == 1 ||
                   MrvUnfreezeFromMemory(data, size) == 1;
  // Whatever a loaded file held, the machine must run on it, drawing every frame.
  if (ok) headless::RunFrames(2);
  return 0;
}
