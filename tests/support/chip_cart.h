// A small cartridge with a chosen chip byte, loaded the way the front end loads one, for
// checks of a coprocessor through the real bus and loader.
#pragma once

#include <string>

#include "tests/support/rom_builder.h"

namespace mrvtest {

class ChipCart {
 public:
  // Builds the image from spec in a fresh temporary directory and loads it.
  explicit ChipCart(const RomSpec &spec);
  ~ChipCart();
  ChipCart(const ChipCart &) = delete;
  ChipCart &operator=(const ChipCart &) = delete;

  bool loaded() const { return loaded_; }
  const std::string &dir() const { return dir_; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  bool loaded_ = false;
};

}  // namespace mrvtest
