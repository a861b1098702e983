// The ZIP reader with every member method, through the loader as a user reaches it.
#include <string>

#include "tests/fuzz/fuzz_util.h"
#include "tools/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = mrvfuzz::WriteInput("cart.zip", data, size);
  std::string error;
  if (headless::LoadCartridge(path, &error)) headless::Unload();
  return 0;
}
