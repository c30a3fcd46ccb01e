// SdlVideo: window, renderer, streaming textures, the scalers, fullscreen toggle.
#include "hosts/sdl/sdl_video.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "hosts/captures/frame.h"
#include "hosts/captures/text_renderer.h"

namespace hosts {
namespace {

// Room left for the window's frame and title bar when choosing its size.
constexpr int kDecorationWidth = 16;
constexpr int kDecorationHeight = 64;

// Picks the factor for a window whose size was not given. Without usable bounds for display 0 the
// requested factor is taken as it is, raised to 1 when it is 0.
int WindowScale(const WindowSettings& s) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    return std::max(1, s.scale);
  // The window's frame must fit as well: a usable area of 1920x1040 leaves 1904x976 for the
  // picture.
  int fits = LargestFittingScale(usable.w - kDecorationWidth, usable.h - kDecorationHeight);
  if (s.scale == 0) return fits;
  // Fullscreen keeps a factor that is too large, since the desktop's size then replaces the
  // window's.
  if (s.scale > fits && !s.fullscreen) {
    std::fprintf(stderr, "%s: --scale %d does not fit the screen (%dx%d usable); using %d\n",
                 s.program.c_str(), s.scale, usable.w, usable.h, fits);
    return fits;
  }
  return s.scale;
}

}  // namespace

SdlVideo::SdlVideo(const std::string& title, const WindowSettings& settings)
    : scaler_(settings.scaler), integer_scaling_(settings.integer_scaling) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int width = settings.width, height = settings.height;
  // Width and height count only as a pair; if either is missing, both come from the scale.
  if (width <= 0 || height <= 0) {
    int scale = WindowScale(settings);
    width = kScreenWidth * scale;
    height = kScreenHeight * scale;
  }
  window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width, height, flags));
  if (!window_)
    throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() + ")");
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_)
    throw std::runtime_error(std::string("cannot draw in the window (") + SDL_GetError() + ")");
  SDL_RendererInfo info{};
  // If this query fails, targets_ stays false and Sharp is drawn with linear filtering alone.
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    // A limit of 0 means the renderer reports none, so 16384 stands in for it.
    int side = std::min(info.max_texture_width ? info.max_texture_width : 16384,
                        info.max_texture_height ? info.max_texture_height : 16384);
    max_side_ = std::max(side, kScreenWidth);
  }
  // Both textures live as long as the window. They keep their pixels between frames, which lets
  // Present upload only the changed rows.
  graphics_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  text_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                SDL_TEXTUREACCESS_STREAMING, kTextPixelWidth, kTextPixelHeight));
  if (!graphics_ || !text_)
    throw std::runtime_error(std::string("cannot create the screen texture (") + SDL_GetError() +
                             ")");
  SDL_ShowCursor(SDL_DISABLE);  // over the window only: the program draws its own pointer
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  // shown_ is still null here, so this paints the window black until the first Present.
  Redraw();
}

void SdlVideo::ToggleFullscreen() {
  // The flag is made of more than one bit, and any of them set counts as fullscreen.
  bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

void SdlVideo::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_.get(), title.c_str()); }

// Only the two exact sizes have a texture; null makes Present ignore the frame.
SDL_Texture* SdlVideo::TextureFor(int width, int height) {
  if (width == kScreenWidth && height == kScreenHeight) return graphics_.get();
  if (width == kTextPixelWidth && height == kTextPixelHeight) return text_.get();
  return nullptr;
}

void SdlVideo::Present(std::span<const uint32_t> pixels, int width, int height, int first_row,
                       int last_row) {
  SDL_Texture* texture = TextureFor(width, height);
  // A frame of another size, or with too few pixels, is dropped and the previous picture stays.
  if (!texture || pixels.size() < size_t(width) * size_t(height)) return;
  // After a switch between graphics and text, the other texture still holds the picture from its
  // last use, so the row range cannot be relied on and everything is uploaded.
  if (texture != shown_ || last_row < 0) {
    first_row = 0;
    last_row = height;
  }
  // The second clamp starts at first_row, so the range cannot turn negative: rows 590 to 700 of
  // 600 become 590 to 600. An empty range uploads nothing but still redraws.
  first_row = std::clamp(first_row, 0, height);
  last_row = std::clamp(last_row, first_row, height);
  if (last_row > first_row) {
    SDL_Rect rows{0, first_row, width, last_row - first_row};
    // The source must start at the first changed row: row 10 at width 800 begins at pixel 8000.
    SDL_UpdateTexture(texture, &rows, pixels.data() + size_t(first_row) * size_t(width), width * 4);
  }
  shown_ = texture;
  shown_w_ = width;
  shown_h_ = height;
  Redraw();
}

// Returns the cached texture without filling it; Draw paints it anew each time. It is replaced
// only when its size changes, so window sizes that need the same factors share it. Factors of 2 on
// 800x600 give 1600x1200.
SDL_Texture* SdlVideo::Prescaled(const Rect& dst) {
  if (!targets_) return nullptr;
  Factors f = SharpFactors(shown_w_, shown_h_, dst.w, dst.h, max_side_);
  int w = shown_w_ * f.x, h = shown_h_ * f.y;
  if (!prescaled_ || w != prescaled_w_ || h != prescaled_h_) {
    prescaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_TARGET, w, h));
    prescaled_w_ = w;
    prescaled_h_ = h;
    if (!prescaled_) {
      // One failure turns this stage off for the life of the window, so creation is not tried
      // again at each redraw.
      targets_ = false;
      return nullptr;
    }
    SDL_SetTextureScaleMode(prescaled_.get(), SDL_ScaleModeLinear);
  }
  return prescaled_.get();
}

// Paints without presenting, so that ReadBack can fetch the pixels first.
void SdlVideo::Draw() {
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  SDL_RenderClear(renderer_.get());
  if (!shown_) return;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
  Rect r = PictureRect(out_w, out_h, integer_scaling_);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  // 800x600 shown at 1600x1200 is whole; at 1000x750 it is not, as 1000 % 800 leaves 200. Whole
  // factors need no blending, so Sharp can then skip its intermediate texture.
  bool whole = r.w % shown_w_ == 0 && r.h % shown_h_ == 0;
  if (scaler_ == ScalerKind::Sharp && !whole) {
    if (SDL_Texture* big = Prescaled(r)) {
      SDL_SetTextureScaleMode(shown_, SDL_ScaleModeNearest);
      SDL_SetRenderTarget(renderer_.get(), big);
      SDL_RenderCopy(renderer_.get(), shown_, nullptr, nullptr);
      // The target must be the window again before the enlarged texture is copied, or it would be
      // drawn into itself.
      SDL_SetRenderTarget(renderer_.get(), nullptr);
      SDL_RenderCopy(renderer_.get(), big, nullptr, &dst);
      return;
    }
  }
  // Sharp at a fractional size gets here only when there is no intermediate texture, and then uses
  // linear.
  bool nearest = scaler_ == ScalerKind::Nearest || (scaler_ == ScalerKind::Sharp && whole);
  SDL_SetTextureScaleMode(shown_, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_RenderCopy(renderer_.get(), shown_, nullptr, &dst);
}

void SdlVideo::Redraw() {
  Draw();
  SDL_RenderPresent(renderer_.get());
}

std::vector<uint32_t> SdlVideo::ReadBack(int& width, int& height) {
  Draw();
  SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  // Read before presenting, because the back buffer's content is undefined afterwards. A failed
  // read returns an empty vector, though width and height are still set.
  if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                           width * 4) != 0)
    pixels.clear();
  SDL_RenderPresent(renderer_.get());
  return pixels;
}

std::pair<int, int> SdlVideo::ScreenPixel(int window_x, int window_y) const {
  int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
  SDL_GetWindowSize(window_.get(), &win_w, &win_h);
  SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
  Rect r = PictureRect(out_w, out_h, integer_scaling_);
  // Window points to output pixels (they differ on a high-density display), then into the
  // picture.
  double px = (window_x + 0.5) * out_w / std::max(win_w, 1) - r.x;
  // The added half aims at the middle of the window point. With 800x600 centred in a 1000x600
  // window, x 500 gives 500.5 - 100 = 400.5, which is pixel 400.
  double py = (window_y + 0.5) * out_h / std::max(win_h, 1) - r.y;
  int x = int(px * kScreenWidth / std::max(r.w, 1));
  int y = int(py * kScreenHeight / std::max(r.h, 1));
  if (px < 0) x = 0;
  if (py < 0) y = 0;
  // Positions in the black bars land on the nearest edge pixel: in that same window x 50 gives 0
  // and x 999 gives 799.
  return {std::clamp(x, 0, kScreenWidth - 1), std::clamp(y, 0, kScreenHeight - 1)};
}

}  // namespace hosts
