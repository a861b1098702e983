// The SPC7110 pack index ("index.bin" records, read from memory): any records, then a copy of
// every entry it names from table data of arbitrary size. Offsets and sizes from the file must
// keep every copy inside the table data and the stream buffer.
#include <cstdlib>
#include <cstring>

#include "chips/spc7110.h"
#include "core/globals.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mrvfuzz::ScratchDir();
  // One pack for the whole run: a fresh one per input costs more than the reader.
  static Spc7110Pack *const pack = new Spc7110Pack();
  std::memset(static_cast<void *>(pack), 0, sizeof(*pack));
  Settings.has_spc7110 = FALSE;  // no usage log
  std::memset(&s7r, 0, sizeof(s7r));
  decompack = pack;
  MrvParse7110Index(data, size, pack);

  for (int slot = 0; slot < SPC7110_PACK_TABLES; slot++) {
    if (!pack->pack_tables[slot].table_address) continue;
    const uint32 bytes = uint32((size * 131 + slot * 977) % 0x12000);
    pack->table_data[slot] = static_cast<uint8 *>(std::malloc(bytes ? bytes : 1));
    std::memset(pack->table_data[slot], slot, bytes ? bytes : 1);
    pack->table_size[slot] = bytes;
  }
  for (int slot = 0; slot < SPC7110_PACK_TABLES; slot++) {
    const int32 table = pack->pack_tables[slot].table_address;
    if (!table) continue;
    for (int entry = 0; entry < SPC7110_TABLE_ENTRIES; entry++) {
      if (!pack->pack_tables[slot].table_entries[entry].byte_count) continue;
      s7r.reg_4801 = uint8(table);
      s7r.reg_4802 = uint8(table >> 8);
      s7r.reg_4803 = uint8(table >> 16);
      s7r.reg_4804 = uint8(entry);
      s7r.stream_pos = uint32(entry * 0x1111) & 0xFFFF;
      MovePackData();
    }
  }
  for (uint8 *&table : pack->table_data) {
    std::free(table);
    table = nullptr;
  }
  decompack = nullptr;
  return 0;
}
