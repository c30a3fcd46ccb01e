// The module library the music benchmarks measure against: the same module rendered at the
// reader's 15 909 Hz, 8-bit mono, nearest neighbour, without effects. Include it only where
// the build found libxmp (KLT_HAVE_LIBXMP).
#pragma once

#include <xmp.h>

#include <cstdint>
#include <vector>

#include "reader/music/bench_module_test_support.h"
#include "tools/lib/module_fixtures.h"

namespace reader::testing {

struct XmpMusic {
  static constexpr int kRate = 15909;
  xmp_context ctx = xmp_create_context();
  std::vector<uint8_t> file = tools::BuildModule(BenchModule());
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kRate);
  bool ok = false;

  XmpMusic() {
    if (xmp_load_module_from_memory(ctx, file.data(), long(file.size())) != 0) return;
    if (xmp_start_player(ctx, kRate, XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED | XMP_FORMAT_MONO) != 0)
      return;
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    xmp_set_player(ctx, XMP_PLAYER_DSP, 0);
    ok = true;
  }
  ~XmpMusic() {
    if (ok) xmp_end_player(ctx);
    xmp_free_context(ctx);
  }
  XmpMusic(const XmpMusic&) = delete;
  XmpMusic& operator=(const XmpMusic&) = delete;
  void OneSecond() { xmp_play_buffer(ctx, buffer.data(), int(buffer.size()), 0); }
};

}  // namespace reader::testing
