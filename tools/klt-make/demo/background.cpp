// The demo background, its palette designed for additive text, and the button pictures.
#include <algorithm>

#include "tools/klt-make/charset.h"
#include "tools/klt-make/demo/art.h"
#include "tools/klt-make/picture.h"

namespace demo {

namespace {

using tools::make::Full8;

Rgb C6(int r, int g, int b) { return {Full8(uint8_t(r)), Full8(uint8_t(g)), Full8(uint8_t(b))}; }

Rgb Mix6(std::array<int, 3> a, std::array<int, 3> b, double t) {
  auto m = [&](int i) { return int(std::lround(a[size_t(i)] + (b[size_t(i)] - a[size_t(i)]) * t)); };
  return C6(m(0), m(1), m(2));
}

// A 4 x 4 ordered dither threshold, 0..1.
double Bayer(int x, int y) {
  static constexpr int kM[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kM[y & 3][x & 3] + 0.5) / 16.0;
}

std::u32string U(const char* utf8) { return tools::make::DecodeUtf8(utf8).value_or(U""); }

}  // namespace

std::array<Rgb, 256> BackgroundPalette() {
  std::array<Rgb, 256> p{};
  p[pal::kBlack] = C6(0, 0, 0);
  // The page area: night blue, darker at the top. Text over entry i shows entry i + 23.
  for (int i = pal::kBaseFirst; i <= pal::kBaseLast; ++i) {
    double t = double(i - 1) / 19.0;
    p[size_t(i)] = Mix6({2, 3, 9}, {11, 13, 24}, t);
    p[size_t(i + 23)] = Mix6({58, 58, 50}, {63, 62, 54}, t);  // cream text
  }
  p[21] = C6(4, 4, 6);
  p[22] = C6(8, 8, 10);
  p[pal::kTitleInk] = C6(63, 54, 26);  // titles on the black band: gold
  for (int i = 0; i < 8; ++i) p[size_t(pal::kGold + i)] = Mix6({26, 15, 2}, {63, 58, 30}, i / 7.0);
  p[pal::kKey] = C6(12, 14, 21);
  p[pal::kBarLight] = C6(22, 25, 34);
  p[pal::kBarDark] = C6(6, 7, 11);
  p[pal::kPointer] = C6(63, 63, 63);
  for (int i = 0; i < 8; ++i) p[size_t(pal::kFace + i)] = Mix6({5, 12, 15}, {30, 47, 50}, i / 7.0);
  p[pal::kLabelDark] = C6(3, 6, 8);
  p[pal::kLabelLight] = C6(60, 62, 58);
  p[66] = C6(40, 44, 44);
  p[67] = C6(18, 22, 24);
  p[pal::kLedOff] = C6(16, 5, 5);
  p[pal::kLedRed] = C6(48, 10, 8);
  p[pal::kLedOn] = C6(14, 58, 22);
  p[pal::kLedGlow] = C6(40, 63, 44);
  for (int i = 0; i < 8; ++i) p[size_t(pal::kLine + i)] = Mix6({20, 14, 4}, {54, 44, 18}, i / 7.0);
  for (int i = 0; i < 16; ++i) p[size_t(pal::kLogo + i)] = Mix6({58, 30, 4}, {63, 61, 40}, 1.0 - i / 15.0);
  p[pal::kShadow] = C6(2, 2, 4);
  p[97] = C6(30, 34, 46);
  p[98] = C6(46, 50, 58);
  for (int i = 0; i < 9; ++i) p[size_t(pal::kFrame + i)] = Mix6({8, 10, 18}, {34, 38, 52}, i / 8.0);
  // Entries 125..250 belong to the page pictures; the background leaves them unused.
  for (int i = 125; i <= 250; ++i) p[size_t(i)] = C6((i - 125) / 2, (i - 125) / 2, (i - 125) / 2);
  return p;
}

Canvas Background(const tools::make::BitmapFont& text, const tools::make::BitmapFont& title, bool logo) {
  Canvas c(800, 600, pal::kBlack);
  // The page area: a soft vertical gradient with a glow towards the lower middle.
  for (int y = 58; y < 528; ++y) {
    for (int x = 8; x < 792; ++x) {
      double dx = (x - 400) / 520.0, dy = (y - 420) / 420.0;
      double glow = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
      double v = 0.15 + 0.55 * (y - 58) / 470.0 * 0.6 + 0.55 * glow;
      v = std::clamp(v, 0.0, 1.0) * 19.0;
      int level = int(v) + (v - int(v) > Bayer(x, y) ? 1 : 0);
      c.At(x, y) = uint8_t(pal::kBaseFirst + std::clamp(level, 0, 19));
    }
  }
  // Faint stars in the margins, away from the text.
  uint32_t seed = 12345;
  for (int i = 0; i < 90; ++i) {
    seed = seed * 1103515245u + 12345u;
    int x = int(seed >> 8) % 784 + 8;
    seed = seed * 1103515245u + 12345u;
    int y = int(seed >> 8) % 460 + 62;
    if (x >= 60 && x < 732) continue;
    c.Put(x, y, pal::kBaseLast);
  }
  // The frame of the page area and the gold hairline under the title bar.
  for (int x = 8; x < 792; ++x) {
    c.Put(x, 56, uint8_t(pal::kLine + 5));
    c.Put(x, 57, uint8_t(pal::kLine + 2));
    c.Put(x, 58, pal::kFrame + 7);
    c.Put(x, 527, pal::kFrame + 2);
  }
  for (int y = 58; y < 528; ++y) {
    c.Put(8, y, pal::kFrame + 6);
    c.Put(9, y, pal::kFrame + 3);
    c.Put(790, y, pal::kFrame + 1);
    c.Put(791, y, pal::kFrame + 0);
  }
  // Corner ornaments of the title bar.
  for (int i = 0; i < 8; ++i) {
    c.Put(90 - i, 8 + i, uint8_t(pal::kLine + 7 - i));
    c.Put(709 + i, 8 + i, uint8_t(pal::kLine + 7 - i));
  }
  // The bottom bar: key colour, a light edge on top and a dark one below.
  c.Fill(0, 528, 800, 600, pal::kKey);
  c.Fill(0, 528, 800, 529, pal::kBarLight);
  c.Fill(0, 599, 800, 600, pal::kBarDark);
  for (int x = 310; x < 312; ++x)
    for (int y = 534; y < 594; ++y) c.Put(x, y, x == 310 ? pal::kBarDark : pal::kBarLight);
  // Tune numbers beside the music buttons.
  const char* tunes[] = {"1", "2", "3"};
  for (int i = 0; i < 3; ++i)
    DrawText(text, U(tunes[i]), 414, 529 + 20 * i, 1, [&](int x, int y) { c.Put(x, y, pal::kLabelLight); });
  if (!logo) return c;
  // The logo: the magazine's name twice enlarged, a gold gradient over a shadow.
  std::u32string name = U("KILÁTÓ");
  int lx = 446, ly = 532 - 2;
  DrawText(title, name, lx + 3, ly + 3, 2, [&](int x, int y) {
    if (y >= 529 && y < 598) c.Put(x, y, pal::kShadow);
  });
  DrawText(title, name, lx, ly, 2, [&](int x, int y) {
    if (y < 529 || y >= 598) return;
    int level = std::clamp((y - 540) * 16 / 50, 0, 15);
    c.Put(x, y, uint8_t(pal::kLogo + level));
  });
  DrawText(text, U("lemezmagazin"), 640, 540, 1, [&](int x, int y) { c.Put(x, y, uint8_t(pal::kGold + 6)); });
  DrawText(text, U("1993 / 1. szám"), 640, 562, 1, [&](int x, int y) { c.Put(x, y, pal::kLabelLight); });
  return c;
}

namespace {

// A bevelled, round-cornered button with a label; `pressed` sinks it.
Canvas ButtonFace(const tools::make::BitmapFont& text, int w, int h, const std::u32string& label, int arrow, bool pressed) {
  Canvas c(w, h, pal::kKey);
  auto inside = [&](int x, int y) {
    int r = 6;
    int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y)) continue;
      bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      bool edge2 = !inside(x - 2, y) || !inside(x, y - 2);
      bool low = !inside(x + 2, y) || !inside(x, y + 2);
      int shade = pressed ? 2 + (y * 2) / h : 5 - (y * 3) / h;
      uint8_t v = uint8_t(pal::kFace + std::clamp(shade, 0, 7));
      if (edge) v = pal::kLabelDark;
      else if (edge2 && !low) v = pressed ? uint8_t(pal::kFace) : uint8_t(pal::kFace + 7);
      else if (low) v = pressed ? uint8_t(pal::kFace + 4) : uint8_t(pal::kFace + 1);
      c.At(x, y) = v;
    }
  }
  int shift = pressed ? 1 : 0;
  int labelWidth = int(label.size()) * 10;
  int total = labelWidth + (arrow ? 16 : 0);
  int x0 = (w - total) / 2 + shift, y0 = (h - 18) / 2 + shift;
  if (arrow) {
    // A small triangle: up (1), down (-1), or pointing left for the exit (2).
    uint8_t ink = pressed ? pal::kLabelLight : uint8_t(pal::kGold + 7);
    for (int r = 0; r < 8; ++r) {
      for (int k = -r; k <= r; ++k) {
        if (arrow == 1) c.Put(x0 + 6 + k, y0 + 5 + r, ink);
        else if (arrow == -1) c.Put(x0 + 6 + k, y0 + 12 - r, ink);
        else c.Put(x0 + 3 + r, y0 + 9 + k / 1, ink);
      }
    }
    x0 += 16;
  }
  DrawText(text, label, x0, y0, 1, [&](int x, int y) { c.Put(x, y, pressed ? pal::kLabelLight : pal::kLabelDark); });
  return c;
}

Canvas Radio(const tools::make::BitmapFont& text, bool on) {
  Canvas c(84, 18, pal::kKey);
  for (int y = 1; y < 17; ++y)
    for (int x = 1; x < 83; ++x) {
      bool border = y == 1 || y == 16 || x == 1 || x == 82;
      c.At(x, y) = border ? pal::kBarDark : uint8_t(on ? pal::kFace + 3 : pal::kFace + 1);
    }
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      int dx = x - 9, dy = y - 9, d = dx * dx + dy * dy;
      if (d <= 25) c.At(x + 2, y) = on ? (d <= 6 ? pal::kLedGlow : pal::kLedOn) : (d <= 6 ? pal::kLedRed : pal::kLedOff);
      else if (d <= 36) c.At(x + 2, y) = pal::kLabelDark;
    }
  DrawText(text, U("ZENE"), 28, 0, 1, [&](int x, int y) { c.Put(x, y, on ? pal::kLabelLight : uint8_t(66)); });
  return c;
}

// The page indicators on black: a gold arrow when there is a page that way, a dim outline
// when there is none.
Canvas Indicator(bool next, bool lit) {
  Canvas c(64, 34, pal::kBlack);
  for (int y = 0; y < 34; ++y) {
    for (int x = 0; x < 64; ++x) {
      int ax = next ? x : 63 - x;
      // A thick arrow: a shaft 6..38 and a head 38..58.
      bool shaft = ax >= 8 && ax < 38 && y >= 12 && y < 22;
      bool head = ax >= 36 && ax < 60 && std::abs(y - 17) <= (60 - ax) * 17 / 24;
      if (!(shaft || head)) continue;
      bool edge = false;
      for (int e = 0; e < 4 && !edge; ++e) {
        int nx = x + (e == 0) - (e == 1), ny = y + (e == 2) - (e == 3);
        int bx = next ? nx : 63 - nx;
        bool s = bx >= 8 && bx < 38 && ny >= 12 && ny < 22;
        bool h = bx >= 36 && bx < 60 && std::abs(ny - 17) <= (60 - bx) * 17 / 24;
        edge = !(s || h) || nx < 0 || nx > 63 || ny < 0 || ny > 33;
      }
      if (lit) c.At(x, y) = edge ? uint8_t(pal::kGold + 2) : uint8_t(pal::kGold + 7 - std::abs(y - 17) / 3);
      else if (edge) c.At(x, y) = uint8_t(pal::kLine + 1);
    }
  }
  return c;
}

}  // namespace

std::vector<Button> Buttons(const tools::make::BitmapFont& text) {
  std::vector<Button> out;
  out.push_back({"fel0.png", ButtonFace(text, 76, 44, U("FEL"), 1, false)});
  out.push_back({"fel1.png", ButtonFace(text, 76, 44, U("FEL"), 1, true)});
  out.push_back({"le0.png", ButtonFace(text, 76, 44, U("LE"), -1, false)});
  out.push_back({"le1.png", ButtonFace(text, 76, 44, U("LE"), -1, true)});
  out.push_back({"ki0.png", ButtonFace(text, 76, 44, U("KI"), 2, false)});
  out.push_back({"ki1.png", ButtonFace(text, 76, 44, U("KI"), 2, true)});
  out.push_back({"radio0.png", Radio(text, false)});
  out.push_back({"radio1.png", Radio(text, true)});
  out.push_back({"prew0.png", Indicator(false, false)});
  out.push_back({"prew1.png", Indicator(false, true)});
  out.push_back({"next0.png", Indicator(true, false)});
  out.push_back({"next1.png", Indicator(true, true)});
  return out;
}

}  // namespace demo
