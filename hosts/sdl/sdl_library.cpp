// Opening SDL2 at run time.
#include "hosts/sdl/sdl_library.h"

#include <dlfcn.h>

namespace hosts::sdl {

std::variant<Functions, std::string> Open(const char* file) {
  // RTLD_NOW resolves the library's own function references here, so a failure shows as an open
  // error and not at some later call.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return std::string("cannot open ") + file + " (" + (why ? why : "unknown error") + ")";
  }
  Functions functions;
  std::string missing;
  // After the first miss the remaining lookups are skipped and their pointers set to null, so the
  // message names the first absent function in list order.
  auto find = [&](auto& pointer, const char* name) {
    void* address = missing.empty() ? dlsym(handle, name) : nullptr;
    if (!address && missing.empty()) missing = name;
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(address);
  };
#define KLT_SDL_FIND(name) find(functions.name, #name);
  KLT_SDL_FUNCTIONS(KLT_SDL_FIND)
#undef KLT_SDL_FIND
  if (!missing.empty()) {
    // Closing is possible because the table, whose pointers would dangle, is not returned on this
    // path.
    dlclose(handle);
    return std::string(file) + " has no " + missing + " (SDL 2.0.12 or later is needed)";
  }
  return functions;  // the library stays open for the rest of the run
}

namespace {

const std::variant<Functions, std::string>& Opened() {
  // Initialised once, even with several threads calling; a failure is kept too, so later calls
  // report it without trying again.
  static const std::variant<Functions, std::string> opened = Open(kLibraryFile);
  return opened;
}

}  // namespace

const Functions& Library() {
  const auto& opened = Opened();
  if (const auto* why = std::get_if<std::string>(&opened))
    throw std::runtime_error(*why +
                             "; a window needs SDL2 (Debian: libsdl2-2.0-0); without it run "
                             "with --headless --script FILE (see --help)");
  return std::get<Functions>(opened);
}

bool Available() { return std::holds_alternative<Functions>(Opened()); }

}  // namespace hosts::sdl
