// Binary encodings of the menu and article files.
#include "tools/klt-make/documents.h"

#include <algorithm>

#include "tools/klt-make/charset.h"

namespace tools::make {

// The member initialiser leaves zeros, which are glyph indices and not blanks, so a new page is
// filled with the space glyph.
ArticlePage::ArticlePage() { text.fill(kSpaceGlyph); }

namespace {

// Writes a length byte and then the characters, cut at capacity. The field takes capacity + 1
// bytes, and those after the text keep what out held, which is zero in the freshly made buffers
// below.
void PutCounted(std::vector<uint8_t>& out, size_t at, std::span<const uint8_t> chars, size_t capacity) {
  size_t n = std::min(chars.size(), capacity);
  out[at] = uint8_t(n);
  std::copy_n(chars.begin(), n, out.begin() + long(at) + 1);
}

std::vector<uint8_t> GetCounted(std::span<const uint8_t> in, size_t at, size_t capacity) {
  // A stored length beyond the field is cut to its capacity: 200 in a field of 30 reads 30 bytes
  // and does not run into the next field.
  size_t n = std::min<size_t>(in[at], capacity);
  return {in.begin() + long(at) + 1, in.begin() + long(at + 1 + n)};
}

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::vector<uint8_t> EncodeMenu(const MenuDocument& menu) {
  // The 32 header bytes are the page count and the title's 31. The buffer starts zeroed, so unused
  // fields and text ends are zero without further work.
  std::vector<uint8_t> out(32 + kMenuPageBytes * menu.pages.size(), 0);
  out[0] = uint8_t(menu.pages.size());
  PutCounted(out, 1, menu.title, kTitleMax);
  for (size_t k = 0; k < menu.pages.size(); ++k) {
    size_t base = 32 + kMenuPageBytes * k;
    for (size_t n = 0; n < kMenuEntries; ++n) {
      const MenuEntry& e = menu.pages[k][n];
      // Fifty texts of 31 bytes end at 1550, fifty flags at 1600, and fifty names of 13 bytes at
      // 2250, the page size.
      PutCounted(out, base + 31 * n, e.text, kMenuColumns);
      out[base + 1550 + n] = e.link ? 1 : 0;
      // A target is stored only with its link flag set; on an entry without a link it is dropped.
      if (e.link) PutCounted(out, base + 1600 + 13 * n, AsBytes(e.target), 12);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeArticle(const ArticleDocument& article) {
  std::vector<uint8_t> out(32 + kArticlePageBytes * article.pages.size(), 0);
  PutCounted(out, 0, article.title, kTitleMax);
  out[31] = uint8_t(article.pages.size());
  for (size_t k = 0; k < article.pages.size(); ++k) {
    const ArticlePage& p = article.pages[k];
    size_t base = 32 + kArticlePageBytes * k;
    // Without a picture its position, scale and name are not written and stay zero, whatever the
    // page holds in them.
    if (p.picture) {
      out[base + 1] = 1;
      // Coordinates are stored low byte first: x = 369 (171h) becomes 71h, 01h.
      out[base + 2] = uint8_t(p.x & 0xFF);
      out[base + 3] = uint8_t(p.x >> 8);
      out[base + 4] = uint8_t(p.y & 0xFF);
      out[base + 5] = uint8_t(p.y >> 8);
      out[base + 6] = uint8_t(p.scale);
      PutCounted(out, base + 7, AsBytes(p.pictureName), 12);
    }
    std::copy(p.text.begin(), p.text.end(), out.begin() + long(base) + 20);
  }
  return out;
}

bool DecodeMenu(std::span<const uint8_t> bytes, MenuDocument& menu, std::string& error) {
  // Starting from an empty document means a refused file leaves nothing of an earlier one behind.
  menu = MenuDocument{};
  if (bytes.size() < 32) {
    error = "a menu of " + std::to_string(bytes.size()) + " bytes has no whole header";
    return false;
  }
  size_t count = bytes[0];
  if (count < 1 || count > kMenuPagesMax) {
    error = "a menu page count of " + std::to_string(count) + " (the format holds 1 to 10)";
    return false;
  }
  // The count is checked before the size and both before any page is read, so the offsets below
  // stay inside the data. Bytes after the last page are ignored.
  if (bytes.size() < 32 + count * kMenuPageBytes) {
    error = "the menu is shorter than its " + std::to_string(count) + " pages";
    return false;
  }
  menu.title = GetCounted(bytes, 1, kTitleMax);
  menu.pages.resize(count);
  for (size_t k = 0; k < count; ++k) {
    size_t base = 32 + kMenuPageBytes * k;
    for (size_t n = 0; n < kMenuEntries; ++n) {
      MenuEntry& e = menu.pages[k][n];
      e.text = GetCounted(bytes, base + 31 * n, kMenuColumns);
      // Any non-zero flag counts as a link, and encoding it again writes 1.
      e.link = bytes[base + 1550 + n] != 0;
      if (e.link) {
        auto name = GetCounted(bytes, base + 1600 + 13 * n, 12);
        e.target.assign(name.begin(), name.end());
      }
    }
  }
  return true;
}

bool DecodeArticle(std::span<const uint8_t> bytes, ArticleDocument& article, std::string& error) {
  article = ArticleDocument{};
  if (bytes.size() < 32) {
    error = "an article of " + std::to_string(bytes.size()) + " bytes has no whole header";
    return false;
  }
  size_t count = bytes[31];
  // The count is a single byte, so 255 is its natural upper limit and only zero needs refusing.
  if (count < 1) {
    error = "an article of 0 pages";
    return false;
  }
  if (bytes.size() < 32 + count * kArticlePageBytes) {
    error = "the article is shorter than its " + std::to_string(count) + " pages";
    return false;
  }
  article.title = GetCounted(bytes, 0, kTitleMax);
  article.pages.resize(count);
  for (size_t k = 0; k < count; ++k) {
    size_t base = 32 + kArticlePageBytes * k;
    ArticlePage& p = article.pages[k];
    p.picture = bytes[base + 1] != 0;
    if (p.picture) {
      p.x = bytes[base + 2] | bytes[base + 3] << 8;
      p.y = bytes[base + 4] | bytes[base + 5] << 8;
      p.scale = bytes[base + 6];
      auto name = GetCounted(bytes, base + 7, 12);
      p.pictureName.assign(name.begin(), name.end());
    }
    // The array's 1500 cells fill the page from byte 20 to its end at 1520.
    std::copy_n(bytes.begin() + long(base) + 20, p.text.size(), p.text.begin());
  }
  return true;
}

}  // namespace tools::make
