// The saved-state readers: any bytes give a clean refusal or a machine that runs on. Each input
// is offered, in memory, to the three readers in the slot loader's order as the uncompressed
// content of a file; one that starts like a gzip stream is inflated first, as the slot loader's
// stream would read it.
#include <zlib.h>

#include <vector>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool loaded = mrvfuzz::StartPlainCartridge("state.sfc");
  if (!loaded) return 0;
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    const uint8 *content;
    size = Inflate(data, size, &content);
    data = content;
  }
  const bool8 ok = MrvReadOrigSnapshotFromMemory(data, size) == 1 ||
                   MrvUnfreezePELTOFromMemory(data, size) == 1 ||
                   MrvUnfreezeFromMemory(data, size) == 1;
  // Whatever a loaded file held, the machine must run a frame on it.
  if (ok) headless::RunFrames(1);
  return 0;
}
