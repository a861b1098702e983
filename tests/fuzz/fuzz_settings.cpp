// The settings file reader: any bytes in "_mrv_settings" give a usable record.
#include <cstring>

#include "frontend/mrv_settings.h"
#include "kit/Message.h"
#include "tests/fuzz/fuzz_util.h"

// Feeds the same bytes to the settings reader through a file and to BMessage directly, trapping on
// out-of-range modes or a lossy round trip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string dir = mrvfuzz::ScratchDir() + "/mirvak";
  ::mkdir(dir.c_str(), 0700);
  // ScratchDir has set XDG_CONFIG_HOME to its folder, so GetSettings looks here.
  mrvfuzz::WriteInput("mirvak/_mrv_settings", data, size);
  mrv_settings s;
  GetSettings(&s);
  if (s.mode < 0 || s.mode > 6 || s.drawmode < 0 || s.drawmode > 2) __builtin_trap();
  BMessage m;
  if (m.Unflatten(data, size) == B_OK) {
    std::vector<uint8_t> again = m.Flatten();
    BMessage m2;
    if (m2.Unflatten(again.data(), again.size()) != B_OK || !(m2 == m)) __builtin_trap();
  }
  return 0;
}
