// SdlVideo: the window, its renderer and the screen texture, scaled with the aspect kept.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace hosts {

class SdlVideo {
 public:
  // The window shows an 800x600 screen (text mode: 720x400 stretched to it, i.e. at 4:3),
  // initially at `scale`, resizable, letterboxed; with `integer_scaling` only whole factors.
  // Throws std::runtime_error when no window can be opened.
  SdlVideo(const std::string& title, int scale, bool integer_scaling, bool fullscreen);
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  void ToggleFullscreen();
  // Shows `pixels` (XRGB8888, width x height: 800x600 or 720x400).
  void Present(std::span<const uint32_t> pixels, int width, int height);
  // Shows the last frame again (after an expose or a resize).
  void Redraw();

 private:
  struct Deleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  SDL_Texture* TextureFor(int width, int height);

  // Declared in the order of creation: destroyed textures first, the window last.
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> graphics_;  // 800x600, nearest
  std::unique_ptr<SDL_Texture, Deleter> text_;      // 720x400, linear
  SDL_Texture* shown_ = nullptr;
};

}  // namespace hosts
