// Fuzzes menus and articles with their fonts: parts 1..6 are the menu, the article, the text
// font, the title font, the page picture and the indicator picture, all library entries.
// Every menu page is drawn and hit over a grid; article pages are shown and hidden.
#include <cstdint>

#include "fuzz/fuzz_rig.h"
#include "reader/documents/article.h"
#include "reader/documents/menu.h"
#include "reader/graphics/pcx.h"
#include "reader/text/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Parts parts(data, size);
  fuzz::FuzzRig rig(parts.Param(2) >> 5);
  platform::Dos& dos = rig.machine.dos();
  rig.OpenLibrary({{"MENU.MNU", parts[1]},
                   {"ART.TXT", parts[2]},
                   {"SYSTEM.FNT", parts[3]},
                   {"BIG.FNT", parts[4]},
                   {"PIC.PCX", parts[5]},
                   {"PREW0.GFX", parts[6]},
                   {"PREW1.GFX", parts[6]},
                   {"NEXT0.GFX", parts[6]},
                   {"NEXT1.GFX", parts[6]}});
  reader::PcxLoader pcx(rig.display, rig.library);
  reader::FontHandle systemFont, bigFont;
  reader::MenuDocument menu;
  reader::ArticleDocument article;
  try {
    reader::LoadFont(rig.library, dos, "SYSTEM.FNT", systemFont);
    reader::LoadFont(rig.library, dos, "BIG.FNT", bigFont);
    systemFont.columnMargin = parts.Param(0);
    systemFont.rowMargin = parts.Param(1);

    reader::LoadMenu(rig.library, dos, "MENU.MNU", systemFont, bigFont, menu);
    for (uint8_t page = 1; page <= menu.pageCount; ++page) {
      menu.currentPage = page;
      reader::DrawMenuTitle(rig.display, menu);
      reader::DrawMenuEntries(rig.display, menu);
      for (uint32_t y = 0; y < 640; y += 9)
        for (uint32_t x = 0; x < 840; x += 17) reader::MenuHit(dos, uint16_t(x), uint16_t(y), menu);
      reader::MenuHit(dos, 65535, 65535, menu);
      reader::EraseMenuEntries(rig.display, menu);
    }
    reader::FreeMenu(dos, menu);

    if (reader::LoadArticle(rig.library, dos, "ART.TXT", systemFont, bigFont, article)) {
      reader::DrawArticleTitle(rig.display, article);
      // The first pages and the last: every page costs 1500 glyphs, and pages differ only
      // in their bytes, which the mutator reaches through the first ones as well.
      for (uint16_t page = 1; page <= article.pageCount; ++page) {
        if (page > 4 && page != article.pageCount) continue;
        article.currentPage = uint8_t(page);
        reader::ShowPage(rig.display, pcx, article);
        reader::HidePage(rig.display, article);
      }
      reader::FreeArticle(dos, article);
    }
    reader::FreeFont(dos, systemFont);
    reader::FreeFont(dos, bigFont);
  } catch (const platform::ProcessExit&) {
  }
  return 0;
}
