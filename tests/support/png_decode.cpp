/*
 * Reads a whole PNG file into memory, walks its chunks to get the size and the compressed data,
 * inflates that in one go, undoes the row filters and keeps the RGB bytes. The image is written
 * only after every step has succeeded, so a failed call leaves the caller's image as it was.
 */
#include "tests/support/png_decode.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mrvtest {
namespace {

uint32 Be32(const uint8 *p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 15 the estimate is 15, so c wins with distance 0.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool DecodePng(const std::string &path, RgbImage *image, std::string *error) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8> data;
  uint8 buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  static const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) {
    *error = "not a PNG file";
    return false;
  }
  int width = 0, height = 0, channels = 0;
  std::vector<uint8> idat;
  // Twelve bytes is the smallest chunk: length, type and CRC around an empty body.
  for (size_t pos = 8; pos + 12 <= data.size();) {
    const uint32 len = Be32(&data[pos]);
    // The loop condition keeps this subtraction from wrapping, which adding len to pos would not
    // guarantee.
    if (len > data.size() - pos - 12) {
      *error = "chunk past the end of the file";
      return false;
    }
    const uint8 *type = &data[pos + 4], *body = &data[pos + 8];
    if (!std::memcmp(type, "IHDR", 4) && len >= 13) {
      width = int(Be32(body));
      height = int(Be32(body + 4));
      if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[12] != 0 || width <= 0 ||
          height <= 0 || width > 4096 || height > 4096) {
        *error = "only 8-bit RGB or RGBA PNG files without interlace";
        return false;
      }
      channels = body[9] == 2 ? 3 : 4;
    } else if (!std::memcmp(type, "IDAT", 4)) {
      // The image data is one zlib stream that may be split over several chunks, so the pieces are
      // joined before inflating.
      idat.insert(idat.end(), body, body + len);
    }
    pos += 12 + len;
  }
  if (!channels) {
    *error = "no image header";
    return false;
  }
  const size_t stride = size_t(width) * channels;
  // Each row is preceded by one filter byte, hence stride + 1.
  std::vector<uint8> raw((stride + 1) * height);
  uLongf raw_len = uLongf(raw.size());
  if (uncompress(raw.data(), &raw_len, idat.data(), uLong(idat.size())) != Z_OK ||
      raw_len != raw.size()) {
    *error = "damaged image data";
    return false;
  }
  std::vector<uint8> pixels(stride * height);
  for (int y = 0; y < height; y++) {
    const uint8 filter = raw[y * (stride + 1)];
    const uint8 *in = &raw[y * (stride + 1) + 1];
    uint8 *out = &pixels[y * stride];
    const uint8 *up = y ? out - stride : nullptr;
    for (size_t i = 0; i < stride; i++) {
      // The filters work on the same channel of the left, upper and upper-left pixels. Neighbours
      // outside the image count as zero.
      const int a = i >= size_t(channels) ? out[i - channels] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= size_t(channels) ? up[i - channels] : 0;
      int v = in[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += Paeth(a, b, c); break;
        default: *error = "unknown row filter"; return false;
      }
      // The sum wraps modulo 256, as the filters require.
      out[i] = uint8(v);
    }
  }
  image->width = width;
  image->height = height;
  image->rgb.resize(size_t(width) * height * 3);
  // Copies three channels per pixel, so alpha is dropped.
  for (size_t p = 0; p < size_t(width) * height; p++)
    for (int k = 0; k < 3; k++) image->rgb[p * 3 + k] = pixels[p * channels + k];
  return true;
}

}  // namespace mrvtest
