// Tests: SDL2 opened at run time: every function of the list found, the calls reaching it,
// and a clear reason when the library is missing or too old.
#include "hosts/sdl/sdl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace hosts {
namespace {

TEST(SdlLibrary, FindsEveryFunctionAndTheCallsReachIt) {
  auto opened = sdl::Open(sdl::kLibraryFile);
  ASSERT_TRUE(std::holds_alternative<sdl::Functions>(opened)) << std::get<std::string>(opened);
  const auto& functions = std::get<sdl::Functions>(opened);
#define KLT_SDL_CHECK(name) EXPECT_NE(functions.name, nullptr) << #name;
  KLT_SDL_FUNCTIONS(KLT_SDL_CHECK)
#undef KLT_SDL_CHECK
  ASSERT_TRUE(sdl::Available());
  EXPECT_STREQ(SDL_GetKeyName(SDLK_a), "A");  // the caller in namespace hosts
}

TEST(SdlLibrary, SaysWhyItCannotBeOpened) {
  const std::pair<const char*, const char*> cases[] = {
      {"libklt-no-such-library.so.0", "cannot open libklt-no-such-library.so.0 ("},
      {"libc.so.6", "libc.so.6 has no SDL_Init (SDL 2.0.12 or later is needed)"},
  };
  for (auto [file, reason] : cases) {
    auto opened = sdl::Open(file);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << file;
    EXPECT_EQ(std::get<std::string>(opened).rfind(reason, 0), 0u) << std::get<std::string>(opened);
  }
}

}  // namespace
}  // namespace hosts
