// Colour reduction for palette pictures: median cut in the DAC's 6-bit colour space, and
// libimagequant with its colours rounded to the same precision; the result nearer to the
// picture is kept.
#include <dlfcn.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tools/klt-make/picture.h"

namespace tools::make {

namespace {

// Reduces a picture to a small palette of 6-bit colours. Keys packs each pixel into an 18-bit key,
// and both reducers, MedianCut and LibImageQuant, start from those keys. Quantise runs MedianCut
// first and returns its result at once if the colours already fit; otherwise it also tries
// libimagequant and keeps the result with the smaller Error. QuantiseMedianCut goes without that
// comparison. Both reducers return palettes widened to 8 bits by Full8, with one palette index per
// pixel.
struct Colour {
  uint32_t key;  // r << 12 | g << 6 | b, 6 bits each
  uint32_t count;
  // Axis 0 shifts by 12 for red, 1 by 6 for green, 2 by 0 for blue.
  int C(int axis) const { return int((key >> (12 - 6 * axis)) & 63); }
};

// Pixels with alpha below 128 share key 0 with opaque black, so transparency is not kept. The
// 6-bit colour (63, 0, 1) packs to 258049.
uint32_t KeyOf(std::array<uint8_t, 4> rgba) {
  if (rgba[3] < 128) return 0;
  return uint32_t(Dac6(rgba[0])) << 12 | uint32_t(Dac6(rgba[1])) << 6 | uint32_t(Dac6(rgba[2]));
}

// Covers colours[begin] up to but not including colours[end]. count is in pixels, not colours;
// range is the widest channel spread and axis the channel that has it.
struct Box {
  size_t begin, end;
  uint64_t count;
  int range, axis;
};

Box MakeBox(const std::vector<Colour>& colours, size_t begin, size_t end) {
  Box box{begin, end, 0, 0, 0};
  int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.count += colours[i].count;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], colours[i].C(a));
      hi[a] = std::max(hi[a], colours[i].C(a));
    }
  }
  for (int a = 0; a < 3; ++a) {
    // The strict comparison settles ties in the order red, green, blue. A box with one colour
    // keeps range 0.
    if (hi[a] - lo[a] > box.range) {
      box.range = hi[a] - lo[a];
      box.axis = a;
    }
  }
  return box;
}

// Weighted squared distance, used to choose palette entries: a difference of 2 costs 16 in green,
// 12 in blue and 8 in red.
int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// The squared error of a reduction against the picture, in the DAC's 6-bit units.
uint64_t Error(const std::vector<uint32_t>& keys, const Quantised& q) {
  uint64_t sum = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const Rgb& c = q.palette[q.pixels[i]];
    // The palette is brought back to 6 bits to compare like with like. Unlike Distance, the three
    // channels count equally here.
    int d[3] = {int(keys[i] >> 12) - Dac6(c[0]), int((keys[i] >> 6) & 63) - Dac6(c[1]), int(keys[i] & 63) - Dac6(c[2])};
    for (int v : d) sum += uint64_t(v * v);
  }
  return sum;
}

// libimagequant on the picture's 6-bit colours (transparent pixels as black, as median cut
// takes them), its palette rounded to the DAC. Empty when it fails.
Quantised LibImageQuant(const Image& image, const std::vector<uint32_t>& keys, int maxColours, bool dither) {
  Quantised out;
  std::vector<uint8_t> rgba(keys.size() * 4);
  for (size_t i = 0; i < keys.size(); ++i) {
    rgba[4 * i] = Full8(uint8_t(keys[i] >> 12));
    rgba[4 * i + 1] = Full8(uint8_t((keys[i] >> 6) & 63));
    rgba[4 * i + 2] = Full8(uint8_t(keys[i] & 63));
    rgba[4 * i + 3] = 255;
  }
  // One thread: the library's parallel sums would otherwise depend on the number of cores,
  // and the same sources must give the same library on every machine. The OpenMP runtime
  // comes with libimagequant when it was built with it; it is found at run time, so
  // nothing here needs OpenMP's headers or the compiler's own runtime.
  using SetThreads = void (*)(int);
  using GetThreads = int (*)();
  auto setThreads = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  auto getThreads = reinterpret_cast<GetThreads>(::dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
  // 0 means no OpenMP runtime was found, so there is no setting to change or put back.
  int threads = setThreads && getThreads ? getThreads() : 0;
  if (threads) setThreads(1);
  liq_attr* attr = liq_attr_create();
  liq_image* img = nullptr;
  liq_result* result = nullptr;
  // A minimum posterization of 2 tells the library to ignore the two lowest bits, matching 6-bit
  // output.
  if (attr && liq_set_max_colors(attr, maxColours) == LIQ_OK && liq_set_min_posterization(attr, 2) == LIQ_OK) {
    // The library does not copy these pixels, so rgba must stay alive and unchanged until img is
    // destroyed.
    img = liq_image_create_rgba(attr, rgba.data(), image.width, image.height, 0);
    if (img && liq_image_quantize(img, attr, &result) == LIQ_OK) {
      liq_set_dithering_level(result, dither ? 1.0f : 0.0f);
      out.pixels.resize(keys.size());
      if (liq_write_remapped_image(result, img, out.pixels.data(), out.pixels.size()) == LIQ_OK) {
        // Fetched after remapping, because that step can still adjust the palette. Rounding may
        // make two entries equal; both are kept, so the indices stay valid.
        const liq_palette* palette = liq_get_palette(result);
        for (unsigned i = 0; i < palette->count; ++i)
          out.palette.push_back({Full8(Dac6(palette->entries[i].r)), Full8(Dac6(palette->entries[i].g)),
                                 Full8(Dac6(palette->entries[i].b))});
        out.reduced = true;
      } else {
        // Empty pixels are the failure sign that Quantise looks for.
        out.pixels.clear();
      }
    }
  }
  if (result) liq_result_destroy(result);
  if (img) liq_image_destroy(img);
  if (attr) liq_attr_destroy(attr);
  // The setting outlives this call, so the earlier count is put back; no path above returns before
  // reaching this point.
  if (threads) setThreads(threads);
  return out;
}

Quantised MedianCut(const Image& image, const std::vector<uint32_t>& keys, int maxColours, bool dither);

std::vector<uint32_t> Keys(const Image& image) {
  std::vector<uint32_t> keys(size_t(image.width) * size_t(image.height));
  // Rgba resolves palette indices, so indexed and RGBA pictures are treated alike from here on.
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = KeyOf(image.Rgba(i));
  return keys;
}

}  // namespace

Quantised QuantiseMedianCut(const Image& image, int maxColours, bool dither) {
  return MedianCut(image, Keys(image), maxColours, dither);
}

Quantised Quantise(const Image& image, int maxColours, bool dither) {
  std::vector<uint32_t> keys = Keys(image);
  Quantised median = MedianCut(image, keys, maxColours, dither);
  // Here the palette is exact, so no other result could be nearer.
  if (!median.reduced) return median;
  Quantised liq = LibImageQuant(image, keys, maxColours, dither);
  // The empty test comes first because Error reads one index for every key. A tie goes to median
  // cut.
  if (liq.pixels.empty() || Error(keys, liq) >= Error(keys, median)) return median;
  return liq;
}

namespace {

// Keeps the colours exactly when there are no more than maxColours. Otherwise it splits them into
// boxes, averages each box to a palette entry and maps the pixels to the nearest entry. Indices
// are stored in a uint8_t, so maxColours must not exceed 256.
Quantised MedianCut(const Image& image, const std::vector<uint32_t>& keys, int maxColours, bool dither) {
  Quantised out;
  size_t n = keys.size();
  std::unordered_map<uint32_t, uint32_t> counts;
  std::vector<uint32_t> firstSeen;
  // Records colours in picture order, so the exact palette does not depend on the hash map: keys
  // A, B, A, C give indices 0, 1, 0, 2.
  for (size_t i = 0; i < n; ++i)
    if (counts[keys[i]]++ == 0) firstSeen.push_back(keys[i]);
  auto toRgb = [](const std::array<int, 3>& c) {
    return Rgb{Full8(uint8_t(c[0])), Full8(uint8_t(c[1])), Full8(uint8_t(c[2]))};
  };
  std::vector<std::array<int, 3>> palette6;
  if (firstSeen.size() <= size_t(maxColours)) {
    std::unordered_map<uint32_t, uint8_t> index;
    for (uint32_t k : firstSeen) {
      index[k] = uint8_t(palette6.size());
      palette6.push_back({int(k >> 12), int((k >> 6) & 63), int(k & 63)});
    }
    out.pixels.resize(n);
    for (size_t i = 0; i < n; ++i) out.pixels[i] = index[keys[i]];
    for (const auto& c : palette6) out.palette.push_back(toRgb(c));
    return out;
  }

  out.reduced = true;
  std::vector<Colour> colours;
  colours.reserve(counts.size());
  for (const auto& [k, c] : counts) colours.push_back({k, c});
  // The map's iteration order is unspecified; sorting by key gives every run the same starting
  // order.
  std::sort(colours.begin(), colours.end(), [](const Colour& a, const Colour& b) { return a.key < b.key; });
  std::vector<Box> boxes{MakeBox(colours, 0, colours.size())};
  while (boxes.size() < size_t(maxColours)) {
    size_t pick = boxes.size();
    uint64_t best = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      // Favours boxes that are both wide and populous: range 10 with 300 pixels scores 3000 and
      // beats range 40 with 50 pixels at 2000.
      uint64_t score = uint64_t(boxes[b].range) * boxes[b].count;
      if (boxes[b].end - boxes[b].begin > 1 && score > best) {
        best = score;
        pick = b;
      }
    }
    // No box holds two colours any more, so the palette ends up smaller than maxColours.
    if (pick == boxes.size()) break;
    // A copy, because its slot is overwritten below and push_back may move the vector.
    Box box = boxes[pick];
    int axis = box.axis;
    // Colours equal on the axis are ordered by key, as std::sort alone leaves the order of equals
    // open and the split could then vary.
    std::sort(colours.begin() + long(box.begin), colours.begin() + long(box.end), [axis](const Colour& a, const Colour& b) {
      return a.C(axis) != b.C(axis) ? a.C(axis) < b.C(axis) : a.key < b.key;
    });
    uint64_t half = box.count / 2, run = 0;
    size_t split = box.begin + 1;
    // Splits where the running pixel count reaches half. Stopping before the last colour leaves at
    // least one on each side: counts 1, 1, 8 have half 5 and split as {1, 1} and {8}.
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      run += colours[i].count;
      split = i + 1;
      if (run >= half) break;
    }
    boxes[pick] = MakeBox(colours, box.begin, split);
    boxes.push_back(MakeBox(colours, split, box.end));
  }
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i)
      for (int a = 0; a < 3; ++a) sum[a] += uint64_t(colours[i].C(a)) * colours[i].count;
    std::array<int, 3> c{};
    // The pixel-weighted mean, rounded: three pixels at 10 and one at 13 give (43 + 2) / 4 = 11.
    // Boxes are never empty here, so the divisor is not zero.
    for (int a = 0; a < 3; ++a) c[size_t(a)] = int((sum[a] + box.count / 2) / box.count);
    palette6.push_back(c);
  }
  // Searches the whole palette; on equal distance the lower index wins.
  auto nearest = [&](const std::array<int, 3>& c) {
    size_t best = 0;
    int bestD = Distance(c, palette6[0]);
    for (size_t p = 1; p < palette6.size(); ++p) {
      int d = Distance(c, palette6[p]);
      if (d < bestD) {
        bestD = d;
        best = p;
      }
    }
    return uint8_t(best);
  };
  out.pixels.resize(n);
  if (!dither) {
    // Without dithering the answer depends on the key alone, so each distinct colour is searched
    // once.
    std::unordered_map<uint32_t, uint8_t> cache;
    for (size_t i = 0; i < n; ++i) {
      auto it = cache.find(keys[i]);
      if (it == cache.end())
        it = cache.emplace(keys[i], nearest({int(keys[i] >> 12), int((keys[i] >> 6) & 63), int(keys[i] & 63)})).first;
      out.pixels[i] = it->second;
    }
  } else {
    size_t w = size_t(image.width);
    // Two rows of carried error, used in turn. Cell x + 1 belongs to pixel x, and the spare cell
    // at each end takes what spills over the edge, so no edge tests are needed.
    std::vector<std::array<float, 3>> err(2 * (w + 2), {0, 0, 0});
    for (size_t y = 0; y < size_t(image.height); ++y) {
      auto* cur = &err[(y & 1) * (w + 2)];
      auto* next = &err[((y + 1) & 1) * (w + 2)];
      // This row still holds the errors of an earlier line and must be cleared before new ones are
      // added.
      std::fill(next, next + w + 2, std::array<float, 3>{0, 0, 0});
      for (size_t x = 0; x < w; ++x) {
        uint32_t k = keys[y * w + x];
        std::array<int, 3> want{};
        float exact[3];
        int base[3] = {int(k >> 12), int((k >> 6) & 63), int(k & 63)};
        for (int a = 0; a < 3; ++a) {
          exact[a] = float(base[a]) + cur[x + 1][size_t(a)];
          // Only the lookup colour is clamped; the error below is taken from the unclamped value.
          // 62 with 3.4 carried in is looked up as 63 but passes on the error of 65.4.
          want[size_t(a)] = std::clamp(int(std::lround(exact[a])), 0, 63);
        }
        uint8_t p = nearest(want);
        out.pixels[y * w + x] = p;
        for (int a = 0; a < 3; ++a) {
          // Floyd-Steinberg diffusion: the shares add up to 16/16, so an error of 1.6 sends 0.7
          // right, 0.3 below left, 0.5 below and 0.1 below right.
          float e = exact[a] - float(palette6[p][size_t(a)]);
          cur[x + 2][size_t(a)] += e * 7 / 16;
          next[x][size_t(a)] += e * 3 / 16;
          next[x + 1][size_t(a)] += e * 5 / 16;
          next[x + 2][size_t(a)] += e * 1 / 16;
        }
      }
    }
  }
  // Same order as palette6, which the stored indices refer to.
  for (const auto& c : palette6) out.palette.push_back(toRgb(c));
  return out;
}

}  // namespace

}  // namespace tools::make
