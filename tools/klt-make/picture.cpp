// PCX and GFX encodings of palette pictures.
//
//   PCX header (128 bytes): 0 manufacturer 0Ah, 1 version 5, 2 encoding 1, 3 bits 8,
//   4..11 xmin ymin xmax ymax, 12..15 dpi, 16..63 16-colour palette, 65 planes 1,
//   66 bytes per line (= width), 68 palette info 1; data; 0Ch; 768 palette bytes.
#include "tools/klt-make/picture.h"

namespace tools::make {

namespace {

// Low byte first; bits above the sixteenth are dropped. The vector must already reach to at + 1.
void Put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
  b[at] = uint8_t(v & 0xFF);
  b[at + 1] = uint8_t((v >> 8) & 0xFF);
}
unsigned Get16(std::span<const uint8_t> b, size_t at) { return unsigned(b[at]) | unsigned(b[at + 1]) << 8; }

}  // namespace

std::vector<uint8_t> EncodePcx(const IndexedPicture& picture) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  // The window's corners are inclusive, so a width of 70 is stored as 69. The upper left corner
  // stays 0, 0.
  Put16(out, 8, unsigned(picture.width - 1));
  Put16(out, 10, unsigned(picture.height - 1));
  Put16(out, 12, 72);
  Put16(out, 14, 72);
  out[65] = 1;
  Put16(out, 66, unsigned(picture.width));
  Put16(out, 68, 1);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.pixels.data() + size_t(y) * size_t(picture.width);
    int x = 0;
    while (x < picture.width) {
      uint8_t v = row[x];
      int run = 1;
      while (x + run < picture.width && run < 63 && row[x + run] == v) ++run;
      // A single value from C0h up needs the prefix C1h, or it would be read as a count itself.
      if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | run));
      out.push_back(v);
      x += run;
    }
  }
  out.push_back(0x0C);
  for (const Rgb& c : picture.palette) out.insert(out.end(), c.begin(), c.end());
  return out;
}

bool DecodePcx(std::span<const uint8_t> bytes, IndexedPicture& picture, std::string& error) {
  // Also keeps the subtractions of 128 and 768 below from wrapping round.
  if (bytes.size() < 128 + 768) {
    error = "shorter than a PCX header and palette (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  int xmin = int(Get16(bytes, 4)), ymin = int(Get16(bytes, 6)), xmax = int(Get16(bytes, 8)), ymax = int(Get16(bytes, 10));
  picture.width = xmax - xmin + 1;
  picture.height = ymax - ymin + 1;
  if (picture.width <= 0 || picture.height <= 0) {
    error = "the PCX window is empty or inverted";
    return false;
  }
  size_t total = size_t(picture.width) * size_t(picture.height);
  size_t end0 = bytes.size() - 768;
  // No data byte can stand for more than 63 pixels, so an impossible size is refused here, before
  // memory is reserved for it.
  if (total > (end0 - 128) * 63) {
    error = "the PCX data is too short for a " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + " picture";
    return false;
  }
  picture.pixels.clear();
  picture.pixels.reserve(total);
  size_t at = 128, end = bytes.size() - 768;
  // The number of pixels ends the loop. The 0Ch marker is neither looked for nor checked.
  while (picture.pixels.size() < total) {
    if (at >= end) {
      error = "the PCX data ends after " + std::to_string(picture.pixels.size()) + " of " + std::to_string(total) + " pixels";
      return false;
    }
    uint8_t b = bytes[at++];
    size_t run = 1;
    uint8_t value = b;
    // C0h itself is taken as a plain pixel, since as a count it would mean a run of zero.
    if (b > 0xC0) {
      if (at >= end) {
        error = "the PCX data ends inside a run";
        return false;
      }
      run = b & 0x3F;
      value = bytes[at++];
    }
    // A run may continue into the next row, but is cut off at the last pixel of the picture.
    for (size_t i = 0; i < run && picture.pixels.size() < total; ++i) picture.pixels.push_back(value);
  }
  for (size_t i = 0; i < 256; ++i)
    picture.palette[i] = {bytes[end + i * 3], bytes[end + i * 3 + 1], bytes[end + i * 3 + 2]};
  return true;
}

// Writes the pixels as they come, so their number must be width times height. A 3 x 2 block takes
// 10 bytes.
std::vector<uint8_t> EncodeBlock(int width, int height, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out(4 + pixels.size(), 0);
  Put16(out, 0, unsigned(width));
  Put16(out, 2, unsigned(height));
  std::copy(pixels.begin(), pixels.end(), out.begin() + 4);
  return out;
}

bool DecodeBlock(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint8_t>& pixels,
                 std::string& error) {
  if (bytes.size() < 4) {
    error = "shorter than a block header";
    return false;
  }
  width = int(Get16(bytes, 0));
  height = int(Get16(bytes, 2));
  size_t need = size_t(width) * size_t(height);
  // Bytes beyond the needed ones are accepted and not copied. The size check above keeps this
  // subtraction from wrapping.
  if (bytes.size() - 4 < need) {
    error = "a " + std::to_string(width) + " x " + std::to_string(height) + " block needs " + std::to_string(need + 4) +
            " bytes, the entry has " + std::to_string(bytes.size());
    return false;
  }
  // With a width or height of zero this leaves no pixels, and the call still succeeds.
  pixels.assign(bytes.begin() + 4, bytes.begin() + 4 + long(need));
  return true;
}

}  // namespace tools::make
