// SdlVideo: the window, its renderer and the screen textures, drawn by the chosen scaler.
#pragma once

#include "hosts/sdl/sdl_library.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hosts/captures/scaler.h"

namespace hosts {

struct WindowSettings {
  // Window size in 800x600 steps; 0 = the largest that fits the screen's usable area. A
  // factor that does not fit is lowered to one that does, with a note on stderr.
  int scale = 0;
  int width = 0, height = 0;  // the window's size in pixels, over `scale` when given
  ScalerKind scaler = ScalerKind::Sharp;
  bool integer_scaling = false;
  bool fullscreen = false;
  std::string program;  // the name the note starts with
};

class SdlVideo {
 public:
  // The window shows an 800x600 screen (text mode: 720x400 stretched to it, i.e. at 4:3),
  // resizable, letterboxed. Throws std::runtime_error when no window can be opened.
  SdlVideo(const std::string& title, const WindowSettings& settings);
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  void ToggleFullscreen();
  // Shows `pixels` (XRGB8888, width x height: 800x600 or 720x400). Only rows [first, last)
  // changed since the last Present of the same size; the others are not uploaded again.
  void Present(std::span<const uint32_t> pixels, int width, int height, int first_row = 0,
               int last_row = -1);
  // Shows the last frame again (after an expose or a resize).
  void Redraw();
  void SetTitle(const std::string& title);
  // A window position (SDL's mouse coordinates) as a pixel of the shown screen, clamped to it.
  std::pair<int, int> ScreenPixel(int window_x, int window_y) const;
  // The window's picture as drawn now (XRGB8888) and its size, for tests.
  std::vector<uint32_t> ReadBack(int& width, int& height);
  SDL_Window* window() const { return window_.get(); }
  int shown_width() const { return shown_w_; }
  int shown_height() const { return shown_h_; }

 private:
  struct Deleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  SDL_Texture* TextureFor(int width, int height);
  void Draw();
  // The nearest-neighbour stage of `sharp` at the factors the destination needs, or null
  // when the renderer cannot draw into textures (then linear is used alone).
  SDL_Texture* Prescaled(const Rect& dst);

  ScalerKind scaler_;
  bool integer_scaling_;
  // Declared in the order of creation: destroyed textures first, the window last.
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> graphics_;  // 800x600
  std::unique_ptr<SDL_Texture, Deleter> text_;      // 720x400
  std::unique_ptr<SDL_Texture, Deleter> prescaled_;
  int prescaled_w_ = 0, prescaled_h_ = 0;
  bool targets_ = false;  // the renderer can draw into textures
  int max_side_ = 8192;
  SDL_Texture* shown_ = nullptr;
  int shown_w_ = 800, shown_h_ = 600;
};

}  // namespace hosts
