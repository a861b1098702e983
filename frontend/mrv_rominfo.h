// The ROM information window: fourteen facts about the loaded cartridge, one per row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/Window.h"

class mrv_rom_window : public BWindow {
 public:
  // Builds the window over frame and shows it.
  explicit mrv_rom_window(BRect frame);
  ~mrv_rom_window() override;
  BView *List() const { return list; }

 private:
  BView *list = nullptr;
};

// The window's lines, from the loaded cartridge (Memory).
std::vector<std::string> MrvRomInfoLines();
// The publisher's name for a licensee code 0-255.
std::string MrvLicenseeName(uint32_t code);
// The licensee code of the loaded cartridge: the two hexadecimal characters of the company code,
// else the old licensee byte of the header.
uint32_t MrvLicenseeCode();
