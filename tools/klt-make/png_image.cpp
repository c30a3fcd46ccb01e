// PNG pictures in and out through libpng's classic interface.
#include "tools/klt-make/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace tools::make {

// Converts between PNG bytes in memory and plain pixel vectors through libpng. ReadPng checks the
// signature and hands over to Decode, which pulls bytes through ReadData; WriteIndexedPng and
// WriteRgbaPng check sizes and hand over to Encode, whose output WriteData appends to a vector.
// Errors raised by libpng land in OnError, which stores the message in the ErrorSink and jumps
// back to the setjmp in Decode or Encode, where the libpng structs are freed. Such a jump skips
// destructors, so the vectors belong to the public functions, not to the frames being left.
std::array<uint8_t, 4> Image::Rgba(size_t i) const {
  if (!indexed) return {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
  uint8_t v = pixels[i];
  // An index past the palette reads as opaque black instead of reading outside the vector.
  if (v >= palette.size()) return {0, 0, 0, 255};
  return {palette[v][0], palette[v][1], palette[v][2], v < alpha.size() ? alpha[v] : uint8_t(255)};
}

namespace {

// Borrows the input; pos is the next unread byte.
struct ReadSource {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

// A fixed buffer, so a longjmp leaves nothing to free. An empty message means OnError never ran,
// which ReadPng relies on.
struct ErrorSink {
  char message[256];
};

// libpng requires that an error handler does not return, hence the jump. Longer messages are cut
// to 255 characters.
void OnError(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", msg);
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// libpng expects exactly n bytes or an error. png_error does not come back, so the copy below runs
// only when all n bytes are there.
void ReadData(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (src->pos + n > src->bytes->size()) png_error(png, "the file ends early");
  std::memcpy(out, src->bytes->data() + src->pos, n);
  src->pos += n;
}

void WriteData(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void FlushData(png_structp) {}

// Runs the decode; everything it fills lives in the caller's frame (longjmp-safe).
bool Decode(const std::vector<uint8_t>& bytes, Image& image, std::vector<png_bytep>& rows, ErrorSink& sink) {
  ReadSource src{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // png and info are set before setjmp and not changed before a possible jump, so their values are
  // still defined in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, ReadData);
  // Larger pictures fail in png_read_info, before pixels is allocated; the largest RGBA buffer is
  // 8192 x 8192 x 4 = 268435456 bytes.
  png_set_user_limits(png, 8192, 8192);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
  image.width = int(w);
  image.height = int(h);
  image.indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (image.indexed) {
    // Spreads 1, 2 and 4-bit indices to a byte each without scaling them: the 2-bit byte 0x1B
    // becomes 0, 1, 2, 3.
    png_set_packing(png);
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &plte, &n);
    image.palette.resize(size_t(n));
    for (int i = 0; i < n; ++i) image.palette[size_t(i)] = {plte[i].red, plte[i].green, plte[i].blue};
    // tRNS may be shorter than the palette; entries it does not reach stay at 255.
    image.alpha.assign(size_t(n), 255);
    png_bytep trns = nullptr;
    int ntrns = 0;
    if (png_get_tRNS(png, info, &trns, &ntrns, nullptr) && trns)
      for (int i = 0; i < ntrns && i < n; ++i) image.alpha[size_t(i)] = trns[i];
  } else {
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // png_set_expand already turns a tRNS colour into an alpha channel, so only pictures with
    // neither get an opaque fourth byte.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Row sizes reflect the transforms requested above only after this call.
  png_read_update_info(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  size_t expect = image.indexed ? size_t(w) : size_t(w) * 4;
  // Guards the buffer: a picture 100 wide must give rows of 100 bytes indexed or 400 RGBA, or
  // png_read_image would not match the row pointers.
  if (rowBytes != expect) png_error(png, "unsupported pixel layout");
  image.pixels.assign(expect * h, 0);
  rows.resize(h);
  // The rows point into pixels, which must not be resized until the image is read.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.pixels.data() + y * expect;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixel data still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A null palette selects RGBA. The size of pixels is not checked here; both callers do that first.
bool Encode(int width, int height, const std::vector<uint8_t>& pixels, const std::vector<Rgb>* palette,
            std::vector<uint8_t>& out, std::vector<png_color>& plte, std::vector<png_bytep>& rows, ErrorSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteData, FlushData);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    plte.resize(palette->size());
    for (size_t i = 0; i < palette->size(); ++i) plte[i] = {(*palette)[i][0], (*palette)[i][1], (*palette)[i][2]};
    png_set_PLTE(png, info, plte.data(), int(plte.size()));
  }
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  rows.resize(size_t(height));
  for (int y = 0; y < height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(pixels.data() + size_t(y) * size_t(width) * (palette ? 1 : 4));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool ReadPng(const std::vector<uint8_t>& bytes, Image& image, std::string& error) {
  // Drops the palette and alpha of an earlier picture. A failed decode can leave the image partly
  // filled.
  image = Image{};
  // The length test comes first because png_sig_cmp reads 8 bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  std::vector<png_bytep> rows;
  ErrorSink sink{};
  if (!Decode(bytes, image, rows, sink)) {
    error = sink.message[0] ? sink.message : "libpng could not start";
    return false;
  }
  return true;
}

std::vector<uint8_t> WriteIndexedPng(int width, int height, const std::vector<uint8_t>& pixels,
                                     const std::vector<Rgb>& palette) {
  std::vector<uint8_t> out;
  std::vector<png_color> plte;
  std::vector<png_bytep> rows;
  ErrorSink sink{};
  // Encode can fail after WriteData has stored some bytes, so out is cleared: an empty vector is
  // the failure sign.
  if (palette.empty() || palette.size() > 256 || pixels.size() != size_t(width) * size_t(height) ||
      !Encode(width, height, pixels, &palette, out, plte, rows, sink))
    out.clear();
  return out;
}

std::vector<uint8_t> WriteRgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  std::vector<png_color> plte;
  std::vector<png_bytep> rows;
  ErrorSink sink{};
  if (rgba.size() != size_t(width) * size_t(height) * 4 || !Encode(width, height, rgba, nullptr, out, plte, rows, sink))
    out.clear();
  return out;
}

}  // namespace tools::make
