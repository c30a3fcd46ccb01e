// klt-demo-art: paints the demo magazine's background, buttons and page pictures as PNGs.
// Usage: klt-demo-art CONTENT_DIR   (reads CONTENT_DIR/fonts, writes art/, buttons/, pictures/)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/klt-make/demo/art.h"
#include "tools/klt-make/picture.h"

namespace {

// Reads the whole file in binary mode, so no line-ending translation touches the bytes, and hands
// ParseBdf the path along with the text.
tools::make::BitmapFont LoadFont(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return tools::make::ParseBdf(text, path.string());
}

// Creates missing parent directories first, so CONTENT_DIR needs no prepared art, buttons or
// pictures folder; an existing file is replaced.
void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  // The argc test comes first, so argv[2] is read only when it exists; the flag must stand between
  // the two directories.
  bool skeleton = argc == 4 && std::string(argv[2]) == "--skeleton";
  if ((argc != 2 && !skeleton) || std::string(argv[1]) == "--help") {
    // With argc 2 this point is reached only through --help, which counts as success; a wrong
    // argument count goes to stderr with status 64.
    std::fputs("Usage: klt-demo-art CONTENT_DIR [--skeleton DIR]\n"
               "Paints the demo magazine's art into CONTENT_DIR/art, buttons and pictures; with\n"
               "--skeleton, the background of klt-make init's skeleton (no logo) into DIR/art.\n",
               argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 64;
  }
  try {
    std::filesystem::path dir = argv[1];
    if (skeleton) {
      auto text = LoadFont(dir / "fonts/kilato-text-18b.bdf");
      auto title = LoadFont(dir / "fonts/kilato-title-28b.bdf");
      auto palette = demo::BackgroundPalette();
      std::vector<tools::make::Rgb> pal(palette.begin(), palette.end());
      demo::Canvas bg = demo::Background(text, title, false);
      Write(std::filesystem::path(argv[3]) / "art/background.png",
            tools::make::WriteIndexedPng(bg.width, bg.height, bg.pixels, pal));
      return 0;
    }
    auto text = LoadFont(dir / "fonts/kilato-text-18b.bdf");
    auto title = LoadFont(dir / "fonts/kilato-title-28b.bdf");
    auto palette = demo::BackgroundPalette();
    std::vector<tools::make::Rgb> pal(palette.begin(), palette.end());
    demo::Canvas bg = demo::Background(text, title);
    Write(dir / "art/background.png", tools::make::WriteIndexedPng(bg.width, bg.height, bg.pixels, pal));
    // Button pixels are the same pal:: indices as the background's, so they are stored with the
    // same palette.
    for (const auto& b : demo::Buttons(text))
      Write(dir / "buttons" / b.file, tools::make::WriteIndexedPng(b.canvas.width, b.canvas.height, b.canvas.pixels, pal));
    for (const auto& p : demo::Pictures(text)) {
      tools::make::Image image;
      image.width = p.canvas.width;
      image.height = p.canvas.height;
      for (const auto& c : p.canvas.pixels) {
        // The clamp keeps a component that strays outside 0..1 from wrapping in uint8_t; 0.5
        // becomes 127.5 and rounds to 128.
        for (double v : c) image.pixels.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        image.pixels.push_back(255);
      }
      // 126 is the size of the range 125..250 that BackgroundPalette sets aside for page pictures,
      // so this count and that range must change together.
      tools::make::Quantised q = tools::make::Quantise(image, 126, true);
      Write(dir / "pictures" / p.file, tools::make::WriteIndexedPng(image.width, image.height, q.pixels, q.palette));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "klt-demo-art: %s\n", e.what());
    return 1;
  }
  return 0;
}
