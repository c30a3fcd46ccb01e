// The demo magazine's page pictures, painted procedurally (320 x 200, full colour; the
// generator reduces each to 126 colours).
#include <algorithm>

#include "tools/klt-make/charset.h"
#include "tools/klt-make/demo/art.h"

namespace demo {

namespace {

using Col = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;
constexpr int W = 320, H = 200;

// Clamping t lets callers pass a ratio that runs past the end: in Tower, (y - hill) / 60 reaches
// about 1.48 for hill 110 and y 199 and simply stays at b.
Col Mix(Col a, Col b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Col Rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// Smooth value noise, 0..1, deterministic.
double Hash(int x, int y, int seed) {
  // Unsigned arithmetic wraps by definition, so the products may overflow and negative coordinates
  // still give a repeatable value.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Folds the high bits into the low 16 and keeps those. Dividing by 65535 makes 1.0 itself
  // possible, so Hash * W can equal W; Blend drops such a point.
  return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
// Blends the hashed values of the four surrounding lattice points. floor, unlike a cast, rounds
// negatives down, which keeps fx and fy within 0..1; the curve s has zero slope at both ends, so
// cell borders do not show as creases.
double Noise(double x, double y, int seed) {
  int xi = int(std::floor(x)), yi = int(std::floor(y));
  double fx = x - xi, fy = y - yi;
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  double a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed), c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
  return (a + (b - a) * s(fx)) + ((c + (d - c) * s(fx)) - (a + (b - a) * s(fx))) * s(fy);
}
double Fbm(double x, double y, int seed, int octaves = 4) {
  double v = 0, amp = 0.5, f = 1;
  for (int i = 0; i < octaves; ++i, amp *= 0.5, f *= 2) v += amp * Noise(x * f, y * f, seed + i);
  return v;
}

// The edge is softened by distance: with r = 8.5 a pixel 8 away gets full alpha, one 8.5 away
// half, and one 9 away nothing. The box is a pixel larger than the disc to include that rim, and
// Blend clips whatever leaves the canvas.
void Disc(ColourCanvas& c, double cx, double cy, double r, Col col, double alpha = 1) {
  for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
    for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
      double d = std::hypot(x - cx, y - cy);
      if (d < r + 0.5) c.Blend(x, y, col, alpha * std::clamp(r + 0.5 - d, 0.0, 1.0));
    }
}
// x2 and y2 are exclusive, so rectangles sharing a coordinate touch without overlapping; an empty
// or reversed range paints nothing.
void Rect(ColourCanvas& c, int x1, int y1, int x2, int y2, Col col) {
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) c.Blend(x, y, col, 1);
}

// A winter sunset over a lake, hills and reeds.
ColourCanvas Lake() {
  ColourCanvas c(W, H);
  int horizon = 118;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (y < horizon) {
        double t = double(y) / horizon;
        // Both gradients meet in the same middle colour at t = 0.6, so the sky has no visible seam
        // there.
        Col sky = t < 0.6 ? Mix(Rgb8(38, 30, 84), Rgb8(196, 92, 110), t / 0.6) : Mix(Rgb8(196, 92, 110), Rgb8(250, 180, 96), (t - 0.6) / 0.4);
        double cloud = Fbm(x / 60.0, y / 14.0, 3);
        if (y < 80 && cloud > 0.55) sky = Mix(sky, Rgb8(120, 60, 96), (cloud - 0.55) * 3);
        c.At(x, y) = sky;
      } else {
        double t = double(y - horizon) / (H - horizon);
        Col water = Mix(Rgb8(150, 96, 110), Rgb8(20, 26, 60), std::sqrt(t));
        double ripple = std::sin(x * 0.25 + y * y * 0.02) * 0.5 + 0.5;
        // A bell-shaped column of light under the sun at x = 210, its spread growing from 10 at
        // the horizon to nearly 70 at the bottom; moving the sun means changing this 210 too.
        double glint = std::exp(-std::pow((x - 210) / (10.0 + 60 * t), 2)) * (ripple > 0.6 ? 1 : 0.3);
        c.At(x, y) = Mix(water, Rgb8(255, 210, 120), glint * (1 - t * 0.7));
      }
    }
  Disc(c, 210, horizon - 8, 17, Rgb8(255, 226, 150));
  // Hills on the far shore.
  for (int x = 0; x < W; ++x) {
    // The height ranges from about -2 to 34. Near x = 210 the sines give about -1.7 before noise,
    // so the ridge dips and leaves the sun in view. At zero or below the inner loop does not run,
    // so h is never a zero divisor.
    double h = 14 + 10 * std::sin(x * 0.018 + 1) + 6 * std::sin(x * 0.051) + 4 * Fbm(x / 20.0, 0, 9);
    for (int y = int(horizon - h); y < horizon; ++y) c.Blend(x, y, Mix(Rgb8(60, 40, 90), Rgb8(40, 28, 70), (horizon - y) / h), 1);
  }
  // Ice floes and reeds in front.
  for (int i = 0; i < 9; ++i) {
    // % binds tighter than +, so the offset 30 is added after the modulo. The last floe is centred
    // at 326 with half-width 34, and Blend cuts it at the right edge.
    double fx = 30 + i * 37 % 300, fy = 150 + (i * 53) % 40, fw = 18 + (i * 7) % 20;
    for (int y = int(fy); y < int(fy + 3 + fw / 8); ++y)
      for (int x = int(fx - fw); x < int(fx + fw); ++x) c.Blend(x, y, Rgb8(220, 200, 220), 0.85);
  }
  for (int i = 0; i < 40; ++i) {
    // The second Hash argument picks a separate random number for the same reed: 0 for position, 1
    // for height, 2 for lean. Reeds stay in the left part, x0 below 89.
    double x0 = 4 + i * 2.1 + Hash(i, 0, 5) * 3, h = 30 + Hash(i, 1, 5) * 45, lean = (Hash(i, 2, 5) - 0.5) * 12;
    // Grows from the bottom row upwards, the lean increasing with k, so the root stays at x0 and
    // the tip ends where the seed head is drawn.
    for (int k = 0; k < int(h); ++k) c.Blend(int(x0 + lean * k / h), H - 1 - k, Rgb8(24, 16, 30), 1);
    Rect(c, int(x0 + lean) - 1, int(H - h), int(x0 + lean) + 2, int(H - h + 7), Rgb8(60, 34, 30));
  }
  return c;
}

// Layered forest hills in morning fog.
ColourCanvas Forest() {
  ColourCanvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) c.At(x, y) = Mix(Rgb8(170, 200, 214), Rgb8(236, 226, 200), double(y) / H);
  Disc(c, 70, 40, 14, Rgb8(255, 244, 214), 0.9);
  // Far layers come first and each is filled down to the bottom edge, so the order is what lets
  // nearer, darker hills cover those behind.
  for (int layer = 0; layer < 5; ++layer) {
    double base = 70 + layer * 28;
    Col col = Mix(Rgb8(128, 156, 160), Rgb8(16, 44, 30), layer / 4.0);
    for (int x = 0; x < W; ++x) {
      double ridge = base - 18 * Fbm(x / (70.0 - layer * 8), layer, 20 + layer) - 6 * std::sin(x * 0.02 + layer);
      // Pines on the ridge.
      double tree = std::fmod(x + layer * 13, 9.0 - layer);
      // A triangle wave makes the trees: zero where tree is 0, highest in the middle of the
      // period. In layer 0 the period is 9, so tree = 4 gives 4 * (1 - 0.5 / 4.5), about 3.6
      // pixels.
      double spike = (4.0 + layer * 2) * (1 - std::abs(tree - (9.0 - layer) / 2) / ((9.0 - layer) / 2));
      for (int y = std::max(0, int(ridge - spike)); y < H; ++y) c.Blend(x, y, col, 1);
    }
    // Fog above the next layer.
    for (int y = int(base); y < std::min(H, int(base + 24)); ++y)
      for (int x = 0; x < W; ++x) c.Blend(x, y, Rgb8(220, 226, 224), 0.25 * (1 - (y - base) / 24));
  }
  return c;
}

// The Mandelbrot set with smooth colouring.
ColourCanvas Fractal() {
  ColourCanvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Both axes are scaled by W, which keeps the set undistorted: the real part starts at -2.17
      // and spans 3.1, the imaginary part covers about -0.97 to 0.97.
      double cr = -0.62 + (x - W / 2.0) * 3.1 / W, ci = (y - H / 2.0) * 3.1 / W;
      double zr = 0, zi = 0;
      int n = 0;
      const int kMax = 300;
      // A point with |z| above 2 already escapes; waiting until the squared length reaches 256
      // makes the fractional count below more even.
      while (n < kMax && zr * zr + zi * zi < 256) {
        double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++n;
      }
      // Points that never escaped count as inside the set and skip the logarithms, which need a
      // large |z|.
      if (n == kMax) {
        c.At(x, y) = Rgb8(4, 2, 12);
        continue;
      }
      // Turns the whole step count into a continuous one. Escaping with squared length 256 gives n
      // - 1, with 65536 n - 2, which equals the value of a point that escaped one step earlier at
      // 256, so bands join smoothly.
      double smooth = n + 1 - std::log2(std::log2(zr * zr + zi * zi) / 2);
      // One colour cycle lasts from 0 to 16 steps, the next from 16 to 64: the square root widens
      // the bands as counts rise near the set.
      double t = std::sqrt(smooth) / 4.0;
      c.At(x, y) = {0.5 + 0.5 * std::cos(2 * kPi * (t + 0.00)), 0.5 + 0.5 * std::cos(2 * kPi * (t + 0.15)),
                    0.5 + 0.5 * std::cos(2 * kPi * (t + 0.35))};
    }
  return c;
}

// The classic sine plasma.
ColourCanvas Plasma() {
  ColourCanvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 21.0) + std::sin(std::hypot(x - 160, y - 100) / 9.0);
      // Four sines sum to -4..4, so t covers 0..1, one full turn of the colour wheel; 2.1 and 4.2
      // shift green and blue by about a third each.
      double t = v / 8 + 0.5;
      c.At(x, y) = {0.5 + 0.5 * std::sin(2 * kPi * t), 0.5 + 0.5 * std::sin(2 * kPi * t + 2.1), 0.5 + 0.5 * std::sin(2 * kPi * t + 4.2)};
    }
  return c;
}

// A desktop computer with its monitor showing the magazine.
ColourCanvas Computer(const tools::make::BitmapFont& text) {
  // Painted back to front, since Rect overwrites what lies below: wall, desk, case, monitor,
  // screen, then the text on it.
  ColourCanvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) c.At(x, y) = Mix(Rgb8(60, 70, 96), Rgb8(28, 30, 44), double(y) / H);
  Rect(c, 0, 150, W, H, Rgb8(110, 82, 60));  // the desk
  for (int x = 0; x < W; x += 23) Rect(c, x, 150, x + 1, H, Rgb8(96, 70, 50));
  Rect(c, 70, 118, 250, 150, Rgb8(200, 194, 176));  // the case
  Rect(c, 70, 118, 250, 120, Rgb8(230, 226, 210));
  Rect(c, 180, 128, 230, 133, Rgb8(60, 60, 60));  // floppy slot
  Rect(c, 84, 128, 90, 132, Rgb8(60, 200, 90));   // power light
  Rect(c, 94, 10, 226, 112, Rgb8(196, 190, 172)); // monitor
  Rect(c, 104, 18, 216, 98, Rgb8(8, 10, 26));     // screen
  Rect(c, 146, 112, 174, 118, Rgb8(170, 164, 150));
  for (int y = 20; y < 96; y += 2) Rect(c, 106, y, 214, y + 1, Rgb8(14, 18, 40));
  DrawText(text, tools::make::DecodeUtf8("KILÁTÓ").value_or(U""), 130, 30, 1,
           [&](int x, int y) { c.Blend(x, y, Rgb8(250, 210, 90), 1); });
  for (int i = 0; i < 5; ++i) Rect(c, 112, 56 + i * 8, 112 + 30 + (i * 37) % 60, 60 + i * 8, Rgb8(200, 200, 190));
  // Keyboard in front.
  Rect(c, 60, 168, 260, 192, Rgb8(190, 184, 166));
  // Keys are 9 wide on a pitch of 12, so the sixteenth ends at x = 255, inside the keyboard's edge
  // at 260.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 16; ++k) Rect(c, 66 + k * 12, 171 + r * 7, 75 + k * 12, 176 + r * 7, Rgb8(230, 226, 212));
  // A mouse and its cable.
  Disc(c, 286, 178, 9, Rgb8(200, 196, 180));
  for (int x = 250; x < 284; ++x) c.Blend(x, 166 + int(4 * std::sin(x * 0.2)), Rgb8(40, 40, 40), 1);
  return c;
}

// An oscilloscope showing the three waveforms of a tracker tune.
ColourCanvas Waves() {
  ColourCanvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool grid = x % 32 == 0 || y % 25 == 0;
      c.At(x, y) = grid ? Rgb8(14, 60, 40) : Rgb8(4, 18, 12);
    }
  // f is a plain function pointer, so the waveforms passed in cannot capture anything. One unit of
  // t is 40 pixels, which puts eight periods across the picture.
  auto trace = [&](double (*f)(double), int mid, Col col) {
    double prev = mid - 18 * f(0);
    for (int x = 1; x < W; ++x) {
      double v = mid - 18 * f(x / 40.0);
      // Filling the column between the previous and current height keeps the line unbroken at
      // jumps, such as the square wave's drop from y = 20 to 56. The faint halo survives only at
      // the two ends, as full-strength pixels cover it in between.
      for (int y = int(std::min(prev, v)); y <= int(std::max(prev, v)); ++y) {
        c.Blend(x, y, col, 1);
        c.Blend(x, y - 1, col, 0.35);
        c.Blend(x, y + 1, col, 0.35);
      }
      prev = v;
    }
  };
  trace([](double t) { return std::fmod(t, 1.0) < 0.5 ? 1.0 : -1.0; }, 38, Rgb8(120, 255, 160));
  trace([](double t) { return 1 - 2 * std::fmod(t, 1.0); }, 100, Rgb8(255, 220, 120));
  // The decay restarts every 4 periods, where the sine is zero, so the trace does not jump.
  // Centres 62 apart with amplitude 18 keep the three traces from overlapping.
  trace([](double t) { return std::sin(2 * kPi * t) * std::exp(-std::fmod(t, 4.0) * 0.4); }, 162, Rgb8(140, 200, 255));
  return c;
}

// A chessboard with a few pieces, seen from above.
ColourCanvas Chess() {
  ColourCanvas c(W, H);
  // Noise sampled five times more finely in y than in x stretches into horizontal streaks like
  // wood grain.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) c.At(x, y) = Mix(Rgb8(70, 40, 24), Rgb8(40, 22, 14), Fbm(x / 30.0, y / 6.0, 40));
  // The board is 176 pixels square and centred, with its corner at (72, 12).
  int s = 22, ox = (W - 8 * s) / 2, oy = (H - 8 * s) / 2;
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 8; ++f) Rect(c, ox + f * s, oy + r * s, ox + f * s + s, oy + r * s + s, (r + f) % 2 ? Rgb8(120, 78, 44) : Rgb8(236, 214, 170));
  struct Piece {
    int file, rank;
    bool white;
    int kind;  // 0 pawn, 1 rook, 2 king, 3 queen
  };
  // White to move mates in two: 1. Re8+ Rxe8 2. Rxe8.
  const Piece pieces[] = {{6, 0, true, 2},  {5, 1, true, 0},  {6, 1, true, 0},  {7, 1, true, 0},
                          {4, 0, true, 1},  {4, 1, true, 1},  {6, 7, false, 2}, {5, 6, false, 0},
                          {6, 6, false, 0}, {7, 6, false, 0}, {2, 7, false, 1}, {0, 4, false, 3}};
  for (const Piece& p : pieces) {
    // Ranks count from 0 at the bottom while y grows downwards, hence 7 - rank. File 6, rank 0
    // lands at (215, 177), the middle of its square.
    double cx = ox + p.file * s + s / 2.0, cy = oy + (7 - p.rank) * s + s / 2.0;
    Col body = p.white ? Rgb8(250, 248, 240) : Rgb8(30, 28, 34);
    Col rim = p.white ? Rgb8(90, 80, 70) : Rgb8(170, 160, 150);
    // The body disc is one pixel smaller than the rim disc beneath it, which leaves a contrasting
    // ring on light and dark squares alike.
    Disc(c, cx, cy, 8.5, rim);
    Disc(c, cx, cy, 7.5, body);
    Col mark = rim;
    if (p.kind == 1) Rect(c, int(cx - 4), int(cy - 4), int(cx + 4), int(cy + 4), mark);
    if (p.kind == 2) {
      Rect(c, int(cx - 1), int(cy - 5), int(cx + 1), int(cy + 5), mark);
      Rect(c, int(cx - 5), int(cy - 1), int(cx + 5), int(cy + 1), mark);
    }
    if (p.kind == 3) Disc(c, cx, cy, 4, mark);
    if (p.kind == 0) Disc(c, cx, cy, 2, mark);
  }
  return c;
}

// A city at night with a suspension bridge over the river.
ColourCanvas Bridge() {
  ColourCanvas c(W, H);
  int water = 132;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) c.At(x, y) = y < water ? Mix(Rgb8(8, 10, 34), Rgb8(40, 34, 74), double(y) / water) : Mix(Rgb8(20, 22, 50), Rgb8(6, 8, 20), double(y - water) / (H - water));
  for (int i = 0; i < 60; ++i) c.Blend(int(Hash(i, 3, 1) * W), int(Hash(i, 4, 1) * 80), Rgb8(230, 230, 255), 0.5 + 0.5 * Hash(i, 5, 1));
  // Houses on both banks with lit windows.
  for (int x = 0; x < W; x += 14) {
    // Leaves the middle of the river free of houses for the bridge.
    if (x > 70 && x < 250) continue;
    int h = 20 + int(Hash(x, 7, 2) * 40);
    Rect(c, x, water - h, x + 13, water, Rgb8(20, 18, 30));
    // Whether a window is lit depends only on its position, so the same windows shine on every
    // run; roughly 45 percent pass the threshold.
    for (int wy = water - h + 4; wy < water - 4; wy += 7)
      for (int wx = x + 2; wx < x + 11; wx += 4)
        if (Hash(wx, wy, 3) > 0.55) Rect(c, wx, wy, wx + 2, wy + 3, Rgb8(255, 214, 120));
  }
  // Two towers and the chains between them.
  for (int tx : {110, 210}) {
    Rect(c, tx - 6, 50, tx + 6, water, Rgb8(54, 50, 64));
    Rect(c, tx - 3, 62, tx + 3, 80, Rgb8(20, 18, 34));
  }
  Rect(c, 40, water - 16, 280, water - 12, Rgb8(50, 46, 60));  // the deck
  auto chain = [&](double x1, double y1, double x2, double y2, double sag) {
    for (double t = 0; t <= 1; t += 0.002) {
      // 4t(1 - t) is 0 at both ends and 1 in the middle, so sag is the greatest drop in pixels:
      // the main chain hangs from 52 to 102, above the deck at 116.
      double x = x1 + (x2 - x1) * t, y = y1 + (y2 - y1) * t + sag * 4 * t * (1 - t);
      c.Blend(int(x), int(y), Rgb8(120, 110, 140), 1);
      // Several steps of t fall into one pixel column, about five in the main span, so the 0.6
      // blend repeats and the hangers turn nearly opaque. Changing the step of t changes their
      // strength.
      if (int(x) % 8 == 0) for (int yy = int(y); yy < water - 16; ++yy) c.Blend(int(x), yy, Rgb8(90, 84, 110), 0.6);
    }
  };
  chain(110, 52, 210, 52, 50);
  chain(40, water - 16, 110, 52, 10);
  chain(210, 52, 280, water - 16, 10);
  for (int x = 44; x < 280; x += 12) Disc(c, x, water - 19, 1.5, Rgb8(255, 230, 160));
  // Reflections on the water.
  for (int y = water; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Mirrors the row about the waterline with a small sine wobble; row 199 reads from about 65.
      // Sources lie above the water, which this loop does not alter, but everything to be
      // reflected must be painted before it.
      int my = 2 * water - y + int(3 * std::sin(y * 0.7 + x * 0.05));
      if (my < 0 || my >= water) continue;
      auto src = c.At(x, my);
      c.Blend(x, y, src, 0.45 * (1 - double(y - water) / (H - water)));
    }
  return c;
}

// A lookout tower on a hill under the night sky, its lamp lit.
ColourCanvas Tower() {
  ColourCanvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) c.At(x, y) = Mix(Rgb8(6, 8, 30), Rgb8(44, 52, 96), double(y) / H);
  for (int i = 0; i < 90; ++i) c.Blend(int(Hash(i, 1, 8) * W), int(Hash(i, 2, 8) * 130), Rgb8(240, 240, 255), 0.3 + 0.7 * Hash(i, 3, 8));
  Disc(c, 262, 38, 15, Rgb8(240, 236, 210));
  // Covers part of the moon with the sky's own colour; 0.18 matches the gradient at y = 36, close
  // to the moon's height.
  Disc(c, 268, 33, 13, Mix(Rgb8(6, 8, 30), Rgb8(44, 52, 96), 0.18));  // a crescent
  for (int x = 0; x < W; ++x) {
    // The bump peaks at x = 120, where the crest lies between about 104 and 110. The trunk,
    // painted later, reaches down to row 115, so no gap opens under it.
    double hill = 150 - 40 * std::exp(-std::pow((x - 120) / 80.0, 2)) - 6 * Fbm(x / 25.0, 1, 12);
    for (int y = int(hill); y < H; ++y) c.Blend(x, y, Mix(Rgb8(14, 26, 22), Rgb8(4, 10, 8), (y - hill) / 60), 1);
  }
  // The tower: a tapering trunk of stone, a roofed lookout, a warm window.
  for (int y = 40; y < 116; ++y) {
    double half = 7 + (y - 40) * 0.09;
    // Integer division moves the dark joints one pixel sideways every six rows.
    for (int x = int(120 - half); x <= int(120 + half); ++x) c.Blend(x, y, (x + y / 6) % 7 ? Rgb8(120, 110, 100) : Rgb8(90, 82, 76), 1);
  }
  Rect(c, 104, 34, 137, 42, Rgb8(70, 50, 40));
  for (int r = 0; r < 16; ++r) Rect(c, 106 + r, 18 + r, 135 - r, 19 + r, Rgb8(100, 40, 34));
  Rect(c, 114, 48, 126, 58, Rgb8(255, 210, 110));
  // The lamp's beams.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Measured from the centre of the lit window, (120, 53); moving the window means moving this
      // point as well.
      double dx = x - 120, dy = y - 53;
      double a = std::atan2(dy, dx);
      double beam = std::exp(-std::pow((a - (-0.25)) / 0.06, 2)) + std::exp(-std::pow((a - (kPi + 0.2)) / 0.06, 2));
      double fade = std::exp(-std::hypot(dx, dy) / 140);
      c.Blend(x, y, Rgb8(255, 236, 170), std::clamp(beam * fade * 0.7, 0.0, 0.7));
    }
  return c;
}

}  // namespace

// Each painter fills its own canvas from fixed seeds and shares no state, so entries can be
// reordered freely; only Computer needs the font.
std::vector<Picture> Pictures(const tools::make::BitmapFont& text) {
  std::vector<Picture> out;
  out.push_back({"balaton.png", Lake()});
  out.push_back({"bakony.png", Forest()});
  out.push_back({"fractal.png", Fractal()});
  out.push_back({"plasma.png", Plasma()});
  out.push_back({"computer.png", Computer(text)});
  out.push_back({"waves.png", Waves()});
  out.push_back({"chess.png", Chess()});
  out.push_back({"bridge.png", Bridge()});
  out.push_back({"tower.png", Tower()});
  return out;
}

}  // namespace demo
