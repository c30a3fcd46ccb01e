// Fuzz target: menu and article sources compiled and laid out, encoded, decoded and written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tools/klt-make/documents.h"

// First byte: bit 0 = menu (0) or article (1), bit 1 = source text (0) or encoded entry (1);
// bits 2..7 pick the article cell from a few fixed fonts' cells. The rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tools::make;
  if (size < 1) return 0;
  constexpr TextCell kCells[] = {{11, 18}, {2, 1}, {41, 48}, {8, 16}};
  TextCell cell = kCells[(data[0] >> 2) % 4];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::span<const uint8_t> bytes(data + 1, size - 1);
  bool article = data[0] & 1, encoded = data[0] & 2;
  std::string error;
  try {
    Findings findings;
    if (!article) {
      MenuDocument menu;
      if (encoded) {
        if (!DecodeMenu(bytes, menu, error)) return 0;
        (void)WriteMenuSource(menu);
        return 0;
      }
      menu = ParseMenuSource(text, "menu.txt", findings);
      std::vector<uint8_t> encodedMenu = EncodeMenu(menu);
      MenuDocument back;
      if (!DecodeMenu(encodedMenu, back, error)) std::abort();
      MenuDocument again = ParseMenuSource(WriteMenuSource(back), "again.txt", findings);
      if (EncodeMenu(again) != encodedMenu) std::abort();
    } else {
      ArticleDocument doc;
      if (encoded) {
        if (!DecodeArticle(bytes, doc, error)) return 0;
        (void)WriteArticleSource(doc);
        return 0;
      }
      doc = ParseArticleSource(text, "a.txt", cell, findings);
      std::vector<uint8_t> encodedArticle = EncodeArticle(doc);
      ArticleDocument back;
      if (!DecodeArticle(encodedArticle, back, error)) std::abort();
      (void)WriteArticleSource(back);
    }
  } catch (const CompileError&) {
  }
  return 0;
}
