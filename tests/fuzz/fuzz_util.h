// Helpers shared by the fuzz targets: inputs reach the readers as files, as they do in use.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/rom_builder.h"

namespace mrvfuzz {

// A per-process scratch directory that lives for the whole run and goes at its end.
inline const std::string &ScratchDir() {
  static std::string dir = [] {
    const char *base = std::getenv("TMPDIR");
    std::string d = std::string(base && *base ? base : "/tmp") + "/mrvfuzz." + std::to_string(::getpid());
    ::mkdir(d.c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", d.c_str(), 1);
    // Its own copy: the handler runs after this string is gone.
    static const std::string *gone = new std::string(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*gone, ec);
    });
    return d;
  }();
  return dir;
}

inline std::string WriteInput(const std::string &name, const uint8_t *data, size_t size) {
  std::string path = ScratchDir() + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

// A machine set up once for the whole run (memory block, sound CPU, pixel format, defaults), so
// that each input costs only its reader's work.
bool InitMachineOnce();

// The headless host running a plain built cartridge (written to the scratch directory under
// `name`), with its messages kept off the fuzzer's log. False when it does not load.
bool StartPlainCartridge(const char *name);

// StartPlainCartridge for a cartridge built from spec; its image bytes stay in *image.
bool StartCartridge(const char *name, const mrvtest::RomSpec &spec, std::vector<uint8_t> *image);

// Puts back what only the first reset of a run sets up (the sound CPU's cycle table), so that
// a load goes through the steps before its reset as the first load of the program does.
void ForgetFirstReset();

// A stream over the input's bytes, for readers that take one (never null; an empty input is
// an empty stream).
FILE *OpenInput(const uint8_t *data, size_t size);

}  // namespace mrvfuzz
