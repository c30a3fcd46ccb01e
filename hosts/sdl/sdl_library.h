// The SDL2 library, opened when the window host first needs it (dlopen), so that the
// programs start without it and the many libraries it brings when they run headless or in a
// terminal, and a system without it still runs them there.
//
// Every SDL function the host calls is in KLT_SDL_FUNCTIONS. For each, namespace hosts holds
// a caller object of the same name, so code in hosts calls `SDL_CreateWindow(...)` as usual
// and reaches the loaded library; since the name is an object there, the C declaration from
// SDL.h is hidden from unqualified calls. A function missing from the list is still declared
// by SDL.h, but nothing links SDL itself: the build fails at that call.
#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>
#include <variant>

// Declared in SDL_syswm.h, which brings the window systems' own headers along.
struct SDL_SysWMinfo;
extern "C" DECLSPEC SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

#define KLT_SDL_FUNCTIONS(X)                                                                   \
  X(SDL_Init) X(SDL_InitSubSystem) X(SDL_Quit) X(SDL_GetError)                                 \
  X(SDL_PumpEvents) X(SDL_PeepEvents) X(SDL_PushEvent) X(SDL_WaitEventTimeout)                 \
  X(SDL_RegisterEvents)                                                                        \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowFlags) X(SDL_GetWindowSize)          \
  X(SDL_SetWindowSize) X(SDL_SetWindowTitle) X(SDL_SetWindowFullscreen)                        \
  X(SDL_GetWindowWMInfo) X(SDL_GetDisplayUsableBounds) X(SDL_ShowSimpleMessageBox)             \
  X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_GetRendererInfo)                          \
  X(SDL_GetRendererOutputSize) X(SDL_SetRenderTarget) X(SDL_SetRenderDrawColor)                \
  X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_RenderReadPixels)            \
  X(SDL_CreateTexture) X(SDL_DestroyTexture) X(SDL_UpdateTexture) X(SDL_SetTextureScaleMode)   \
  X(SDL_ShowCursor) X(SDL_SetRelativeMouseMode) X(SDL_GetKeyName)                              \
  X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice)

namespace hosts::sdl {

// The shared object opened: the one the SDL2 runtime package installs.
inline constexpr const char* kLibraryFile = "libSDL2-2.0.so.0";

struct Functions {
#define KLT_SDL_POINTER(name) decltype(&::name) name = nullptr;
  KLT_SDL_FUNCTIONS(KLT_SDL_POINTER)
#undef KLT_SDL_POINTER
};

// Opens `file` and finds every function of the list in it: the table, or why not (the file
// cannot be opened, or lacks a function: an SDL older than the host needs).
std::variant<Functions, std::string> Open(const char* file);
// kLibraryFile's functions, opened on the first call. Throws std::runtime_error saying what
// is missing and how to run the program without a window.
const Functions& Library();
// Whether Library() can be had, without throwing.
bool Available();

// Calls the loaded library's function with the C function's own parameter types, so that
// arguments convert as they would in a direct call.
template <auto member, class Pointer = std::remove_reference_t<decltype(Functions{}.*member)>>
struct Caller;
template <auto member, class R, class... P>
struct Caller<member, R (*)(P...)> {
  R operator()(P... args) const { return (Library().*member)(args...); }
};

}  // namespace hosts::sdl

namespace hosts {
#define KLT_SDL_CALLER(name) inline constexpr sdl::Caller<&sdl::Functions::name> name{};
KLT_SDL_FUNCTIONS(KLT_SDL_CALLER)
#undef KLT_SDL_CALLER
}  // namespace hosts
