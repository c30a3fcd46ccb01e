// SdlVideo: window, renderer, streaming textures, fullscreen toggle.
#include "hosts/sdl/sdl_video.h"

#include <stdexcept>

#include "hosts/captures/frame.h"
#include "hosts/captures/text_renderer.h"

namespace hosts {

SdlVideo::SdlVideo(const std::string& title, int scale, bool integer_scaling, bool fullscreen) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kScreenWidth * scale, kScreenHeight * scale, flags));
  if (!window_)
    throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() + ")");
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_)
    throw std::runtime_error(std::string("cannot draw in the window (") + SDL_GetError() + ")");
  SDL_RenderSetLogicalSize(renderer_.get(), kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer_.get(), integer_scaling ? SDL_TRUE : SDL_FALSE);
  graphics_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  text_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                SDL_TEXTUREACCESS_STREAMING, kTextPixelWidth, kTextPixelHeight));
  if (!graphics_ || !text_)
    throw std::runtime_error(std::string("cannot create the screen texture (") + SDL_GetError() +
                             ")");
  SDL_SetTextureScaleMode(graphics_.get(), SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(text_.get(), SDL_ScaleModeLinear);
  SDL_ShowCursor(SDL_DISABLE);  // over the window only: the program draws its own pointer
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  Redraw();
}

void SdlVideo::ToggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

SDL_Texture* SdlVideo::TextureFor(int width, int height) {
  if (width == kScreenWidth && height == kScreenHeight) return graphics_.get();
  if (width == kTextPixelWidth && height == kTextPixelHeight) return text_.get();
  return nullptr;
}

void SdlVideo::Present(std::span<const uint32_t> pixels, int width, int height) {
  SDL_Texture* texture = TextureFor(width, height);
  if (!texture || pixels.size() < size_t(width) * size_t(height)) return;
  SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4);
  shown_ = texture;
  Redraw();
}

void SdlVideo::Redraw() {
  SDL_RenderClear(renderer_.get());
  if (shown_) SDL_RenderCopy(renderer_.get(), shown_, nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}

}  // namespace hosts
