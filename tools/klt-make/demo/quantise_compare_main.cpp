// klt-quantise-compare: the colour reduction of page pictures, median cut against
// libimagequant, on the demo's pictures (their colour renders) and a photograph-like picture.
// Prints the PSNR of each (126 colours in the DAC's 6-bit precision, without and with
// dithering). Usage: klt-quantise-compare CONTENT_DIR [PICTURE.PNG...]
#include <libimagequant.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/klt-make/demo/art.h"
#include "tools/klt-make/picture.h"

namespace {

using tools::make::Image;

// Each index must be below the palette's size, and indices must hold one entry per pixel in the
// order Rgba(i) counts them. Alpha does not enter the sum. An error of 4 in every channel gives a
// mean square of 16 and 10 * log10(65025 / 16), about 36.1 dB.
double Psnr(const Image& a, const std::vector<uint8_t>& indices, const std::vector<tools::make::Rgb>& palette) {
  double sum = 0;
  size_t n = size_t(a.width) * size_t(a.height);
  for (size_t i = 0; i < n; ++i) {
    auto c = a.Rgba(i);
    const auto& p = palette[indices[i]];
    for (int k = 0; k < 3; ++k) sum += std::pow(double(c[size_t(k)]) - p[size_t(k)], 2);
  }
  double mse = sum / double(n * 3);
  // The floor of 1e-9 keeps a perfect match from dividing by zero; such a picture scores about 138
  // dB.
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// libimagequant with its colours rounded to the DAC's 6 bits (posterization 2).
double LiqPsnr(const Image& image, bool dither) {
  std::vector<uint8_t> rgba(size_t(image.width) * size_t(image.height) * 4);
  for (size_t i = 0; i < rgba.size() / 4; ++i) {
    auto c = image.Rgba(i);
    for (int k = 0; k < 4; ++k) rgba[i * 4 + size_t(k)] = c[size_t(k)];
  }
  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, 126);
  liq_set_min_posterization(attr, 2);
  liq_set_speed(attr, 1);
  // The image refers to the pixels in rgba and does not copy them, so the vector has to outlive
  // img. A gamma of 0 selects the library's default.
  liq_image* img = liq_image_create_rgba(attr, rgba.data(), image.width, image.height, 0);
  liq_result* res = nullptr;
  if (liq_image_quantize(img, attr, &res) != LIQ_OK) return 0;
  // The level has to be set before remapping, which is the step that dithers.
  liq_set_dithering_level(res, dither ? 1.0f : 0.0f);
  std::vector<uint8_t> out(rgba.size() / 4);
  liq_write_remapped_image(res, img, out.data(), out.size());
  // The palette is read after remapping because remapping may still adjust its colours. It belongs
  // to res and goes with it.
  const liq_palette* pal = liq_get_palette(res);
  std::vector<tools::make::Rgb> palette;
  // Entries keep their order, so the indices in out still point at the right colours after the
  // rounding.
  for (unsigned i = 0; i < pal->count; ++i)
    palette.push_back({tools::make::Full8(tools::make::Dac6(pal->entries[i].r)), tools::make::Full8(tools::make::Dac6(pal->entries[i].g)),
                       tools::make::Full8(tools::make::Dac6(pal->entries[i].b))});
  double psnr = Psnr(image, out, palette);
  liq_result_destroy(res);
  liq_image_destroy(img);
  liq_attr_destroy(attr);
  return psnr;
}

// Prints one row in the column order of the heading in main: median cut and libimagequant without
// dithering, then both with it.
void Compare(const std::string& name, const Image& image) {
  auto plain = tools::make::QuantiseMedianCut(image, 126, false), dithered = tools::make::QuantiseMedianCut(image, 126, true);
  std::printf("%-22s %6.2f %6.2f   %6.2f %6.2f\n", name.c_str(), Psnr(image, plain.pixels, plain.palette),
              LiqPsnr(image, false), Psnr(image, dithered.pixels, dithered.palette), LiqPsnr(image, true));
}

Image FromCanvas(const demo::ColourCanvas& canvas) {
  Image image;
  image.width = canvas.width;
  image.height = canvas.height;
  for (const auto& c : canvas.pixels) {
    // Values outside 0 to 1 are clamped before scaling, so the cast cannot wrap; 0.5 becomes 127.5
    // and rounds to 128.
    for (double v : c) image.pixels.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
    image.pixels.push_back(255);
  }
  return image;
}

// A photograph-like picture: an evening sky, a lit town on hills, film grain; tens of
// thousands of colours, smooth gradients beside fine detail, as a scanned photo has.
Image Photograph() {
  Image image;
  image.width = 320;
  image.height = 200;
  // A fixed seed gives the same grain, and so comparable figures, on every run.
  uint32_t seed = 99;
  auto grain = [&]() {
    // A linear congruential step that relies on unsigned wrap-around. The upper 24 bits become a
    // fraction from 0 to below 1, which is shifted and scaled to -0.03 to 0.03, at most about 8
    // levels of 255.
    seed = seed * 1664525u + 1013904223u;
    return (double(seed >> 8) / 16777216.0 - 0.5) * 0.06;
  };
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The two waves add at most 25 either way, so the ridge stays between rows 95 and 145 and
      // neither division by hill nor by 200 - hill meets zero.
      double hill = 120 + 18 * std::sin(x / 37.0) + 7 * std::sin(x / 11.0 + 1);
      double r, g, b;
      if (y < hill) {
        double t = y / hill;
        r = 0.95 - 0.55 * (1 - t) * (1 - t), g = 0.55 + 0.25 * t - 0.3 * (1 - t), b = 0.35 + 0.5 * (1 - t);
        // A glow centred on column 240, ten rows above the ridge; it falls to 1/e about 24 pixels
        // from its centre. The sums may pass 1 and are clamped when stored.
        double sun = std::exp(-(std::pow(x - 240, 2) + std::pow(y - hill + 10, 2)) / 600.0);
        r += 0.4 * sun, g += 0.3 * sun, b += 0.1 * sun;
      } else {
        double t = (y - hill) / (200 - hill);
        r = 0.18 - 0.1 * t + 0.05 * std::sin(x * 0.7) * std::sin(y * 0.9), g = 0.16 - 0.08 * t, b = 0.22 - 0.1 * t;
        // Three of the 97 remainders qualify, so about 3% of the ground pixels light up, scattered
        // by the two multipliers.
        if ((x * 7 + y * 13) % 97 < 3) r = 1.0, g = 0.85, b = 0.45;  // lit windows
      }
      // Each channel draws its own grain, so the noise is coloured and not just lighter or darker.
      for (double v : {r, g, b}) image.pixels.push_back(uint8_t(std::lround(std::clamp(v + grain(), 0.0, 1.0) * 255)));
      image.pixels.push_back(255);
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: klt-quantise-compare CONTENT_DIR [PICTURE.PNG...]\n", stderr);
    return 64;
  }
  std::filesystem::path dir = argv[1];
  std::ifstream in(dir / "fonts/kilato-text-18b.bdf", std::ios::binary);
  std::string bdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto text = tools::make::ParseBdf(bdf, "text.bdf");
  std::printf("PSNR in dB, 126 colours      plain: median  liq   dithered: median  liq\n");
  for (const auto& p : demo::Pictures(text)) Compare(p.file, FromCanvas(p.canvas));
  Compare("photograph", Photograph());
  for (int i = 2; i < argc; ++i) {
    std::ifstream f(argv[i], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Image image;
    std::string error;
    // A picture that cannot be decoded is reported and skipped; the others still run and the exit
    // code stays 0.
    if (!tools::make::ReadPng(bytes, image, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
      continue;
    }
    Compare(std::filesystem::path(argv[i]).filename().string(), image);
  }
  return 0;
}
