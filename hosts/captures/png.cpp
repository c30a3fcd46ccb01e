// PNG files through libpng's simplified API (no setjmp in our code).
#include "hosts/captures/png.h"

#include <png.h>

#include <stdexcept>

namespace hosts {
namespace {

void Write(const std::string& path, png_image& image, const void* pixels, int stride,
           const void* colormap) {
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, stride, colormap)) {
    std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path + " (" + message + ")");
  }
}

png_image Header(int width, int height, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  // Screenshots are written while the program runs: speed before size (same pixels).
  image.flags = PNG_IMAGE_FLAG_FAST;
  return image;
}

void CheckSize(const std::string& path, int width, int height, size_t bytes, size_t per_pixel) {
  if (width <= 0 || height <= 0 || bytes < size_t(width) * size_t(height) * per_pixel)
    throw std::runtime_error("cannot write " + path + " (image data too short)");
}

}  // namespace

void WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const uint8_t> indices, const std::array<uint8_t, 768>& palette) {
  CheckSize(path, width, height, indices.size(), 1);
  png_image image = Header(width, height, PNG_FORMAT_RGB_COLORMAP);
  image.colormap_entries = 256;
  Write(path, image, indices.data(), width, palette.data());
}

void WriteRgbPng(const std::string& path, int width, int height, std::span<const uint8_t> rgb) {
  CheckSize(path, width, height, rgb.size(), 3);
  png_image image = Header(width, height, PNG_FORMAT_RGB);
  Write(path, image, rgb.data(), width * 3, nullptr);
}

RgbImage ReadPngRgb(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + " (" + image.message + ")");
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + " (" + message + ")");
  }
  return out;
}

IndexedImage ReadPngIndexed(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + " (" + image.message + ")");
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0 || image.colormap_entries > 256) {
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + " (not an indexed PNG)");
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  IndexedImage out;
  out.width = int(image.width);
  out.height = int(image.height);
  out.indices.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.indices.data(), 0, out.palette.data())) {
    std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + " (" + message + ")");
  }
  return out;
}

}  // namespace hosts
