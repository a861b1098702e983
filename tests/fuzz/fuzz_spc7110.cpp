// The SPC7110 pack index ("index.bin"): any records, then a copy of every entry it names from
// table data of arbitrary size. Offsets and sizes from the file must keep every copy inside the
// table data and the stream buffer.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "chips/spc7110.h"
#include "core/globals.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool in_scratch = [] { return ::chdir(mrvfuzz::ScratchDir().c_str()) == 0; }();
  (void)in_scratch;
  const std::string path = mrvfuzz::WriteInput("index.bin", data, size);

  Settings.has_spc7110 = FALSE;  // no usage log on release
  std::memset(&s7r, 0, sizeof(s7r));
  decompack = new Spc7110Pack();
  Copy7110 = MovePackData;
  CleanUp7110 = Del7110Gfx;
  Load7110Index(path.c_str(), decompack);

  for (int slot = 0; slot < SPC7110_PACK_TABLES; slot++) {
    if (!decompack->pack_tables[slot].table_address) continue;
    const uint32 bytes = uint32((size * 131 + slot * 977) % 0x12000);
    decompack->table_data[slot] = static_cast<uint8 *>(std::malloc(bytes ? bytes : 1));
    std::memset(decompack->table_data[slot], slot, bytes ? bytes : 1);
    decompack->table_size[slot] = bytes;
  }
  for (int slot = 0; slot < SPC7110_PACK_TABLES; slot++) {
    const int32 table = decompack->pack_tables[slot].table_address;
    if (!table) continue;
    for (int entry = 0; entry < SPC7110_TABLE_ENTRIES; entry++) {
      if (!decompack->pack_tables[slot].table_entries[entry].byte_count) continue;
      s7r.reg_4801 = uint8(table);
      s7r.reg_4802 = uint8(table >> 8);
      s7r.reg_4803 = uint8(table >> 16);
      s7r.reg_4804 = uint8(entry);
      s7r.stream_pos = uint32(entry * 0x1111) & 0xFFFF;
      MovePackData();
    }
  }
  Del7110Gfx();
  return 0;
}
