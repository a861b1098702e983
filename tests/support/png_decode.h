// A small PNG reader for expected frames: 8-bit RGB or RGBA, not interlaced, through zlib.
#pragma once

#include <string>
#include <vector>

#include "core/port.h"

namespace mrvtest {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8> rgb;  // width x height x 3
};

// False with a reason in *error for files it cannot read.
bool DecodePng(const std::string &path, RgbImage *image, std::string *error);

}  // namespace mrvtest
