// A palette for a background picture under additive text.
#include "tools/klt-make/palette.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "tools/klt-make/picture.h"

namespace tools::make {

namespace {

// Undoes the sRGB curve, giving 0 to 1. The straight part near black covers components up to 10
// (10 / 255 = 0.039); from 11 the power applies.
double Linear(uint8_t v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1.
double Luminance(const Rgb& c) { return 0.2126 * Linear(c[0]) + 0.7152 * Linear(c[1]) + 0.0722 * Linear(c[2]); }

// Rounds a colour to one the DAC can show: 128 becomes 32 in six bits and returns as 130.
Rgb Exact(const Rgb& c) { return {Full8(Dac6(c[0])), Full8(Dac6(c[1])), Full8(Dac6(c[2]))}; }

// Index 20 stays 20, 21 jumps to 56 and 43 ends at 78, so a base entry never meets a text entry 23
// above another.
int BaseSlot(int i) { return i <= 20 ? i : 56 + (i - 21); }

}  // namespace

double ContrastRatio(const Rgb& a, const Rgb& b) {
  double la = Luminance(a), lb = Luminance(b);
  // The 0.05 keeps the divisor above zero for black; the order of the arguments does not matter.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextPalette DesignTextPalette(const Image& image, bool dither, std::optional<Rgb> light, std::optional<Rgb> dark) {
  // Rounded before any comparison, so the contrast is measured on the colours that will be shown.
  Rgb lightText = Exact(light.value_or(Rgb{252, 248, 228})), darkText = Exact(dark.value_or(Rgb{12, 12, 20}));
  Quantised q = Quantise(image, kTextPaletteBases, dither);
  // Darkest first: the page area of most backgrounds is dark and lands in 0..20.
  std::vector<int> order(q.palette.size());
  std::iota(order.begin(), order.end(), 0);
  // A stable sort keeps equally bright colours in their old order, and with it the result
  // repeatable.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Luminance(q.palette[size_t(a)]) < Luminance(q.palette[size_t(b)]); });
  std::vector<uint8_t> slotOf(q.palette.size());
  std::vector<bool> used(q.palette.size(), false);
  // The reduced palette may hold colours that no pixel uses.
  for (uint8_t v : q.pixels) used[v] = true;
  TextPalette out;
  out.width = image.width;
  out.height = image.height;
  out.lowestContrast = 21;
  for (size_t k = 0; k < order.size(); ++k) {
    int slot = BaseSlot(int(k));
    const Rgb& base = q.palette[size_t(order[k])];
    slotOf[size_t(order[k])] = uint8_t(slot);
    out.palette[size_t(slot)] = base;
    double cl = ContrastRatio(base, lightText), cd = ContrastRatio(base, darkText);
    out.palette[size_t(slot + 23)] = cl >= cd ? lightText : darkText;
    double c = std::max(cl, cd);
    // Unused colours have their entries filled by now, but must not count or lower the reported
    // contrast.
    if (!used[size_t(order[k])]) continue;
    ++out.colours;
    if (c < out.lowestContrast) {
      out.lowestContrast = c;
      out.lowestEntry = slot;
    }
  }
  out.pixels.resize(q.pixels.size());
  for (size_t i = 0; i < q.pixels.size(); ++i) out.pixels[i] = slotOf[q.pixels[i]];
  // The key colour 52 shows around the main buttons: the bottom bar's commonest colour.
  std::map<uint8_t, size_t> bar;
  // A picture of 529 rows or fewer leaves the count empty, and entry 52 then stays black.
  for (int y = 529; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) ++bar[out.pixels[size_t(y) * size_t(out.width) + size_t(x)]];
  if (!bar.empty()) {
    // On a tie the lowest entry wins, as the map is in ascending order.
    auto most = std::max_element(bar.begin(), bar.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    out.palette[52] = out.palette[most->first];
  }
  out.palette[55] = {255, 255, 255};
  return out;
}

}  // namespace tools::make
