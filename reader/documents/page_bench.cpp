// Benchmarks of the page viewer: a full page of text shown and hidden, with and without picture.
#include <benchmark/benchmark.h>

#include "reader/documents/article.h"
#include "reader/graphics/pcx.h"
#include "reader/text/scene_test_support.h"

namespace reader {
namespace {

using fixture::SolidFont;
using fixture::TestScene;

// 1500 inked glyphs of 7 x 12 pixels, optionally a 320 x 200 picture: one page turn's work.
void PageTurn(benchmark::State& state) {
  const bool picture = state.range(0) != 0;
  TestScene scene;
  tools::ArticlePageDescription page{std::nullopt,
                                     std::vector<std::string>(25, std::string(60, 'x'))};
  if (picture) page.picture = tools::PagePictureDescription{100, 360, 1, "PIC.PCX"};
  scene.OpenLibrary({{"SYSTEM.FNT", tools::BuildFontRecord(SolidFont(8, 12))},
                     {"A.ART", tools::BuildArticleFile({"Cikk", {page}, {}})},
                     {"PIC.PCX", fixture::MakePcx(
                                     320, 200, [](int c, int r) { return (c + r) % 100; },
                                     [](int i) {
                                       return std::array<int, 3>{i, i, i};
                                     })}});
  FontHandle font = scene.Font("SYSTEM.FNT");
  ArticleDocument article;
  LoadArticle(scene.library, scene.dos(), "A.ART", font, font, article);
  PcxLoader pcx(scene.display, scene.library);
  for (auto _ : state) {
    ShowPage(scene.display, pcx, article);
    HidePage(scene.display, article);
  }
  state.SetLabel(picture ? "text + picture" : "text");
}
BENCHMARK(PageTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace reader
