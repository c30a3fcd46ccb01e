// MainLoop: menu and article navigation, driven by mouse presses on the buttons and the menu.
#include "reader/shell/main_loop.h"

#include "platform/machine.h"
#include "reader/shell/main_screen.h"
#include "reader/shell/reader.h"

namespace reader {

namespace {

ImageButton& Button(Reader& r, uint8_t number) { return r.MainButtons[number - 1u]; }

// Press feedback of the page and exit buttons, with the pointer hidden: the pressed look
// until the release, then the released look again.
void PressFeedback(Reader& r, uint8_t number) {
  DrawButton(r.display, 2, Button(r, number));
  WaitRelease(r);
  DrawButton(r.display, 1, Button(r, number));
}

// A page button's press: its feedback, then the page `delta` away.
void TurnPage(Reader& r, uint8_t number, int delta) {
  r.pointer.HidePointer();
  PressFeedback(r, number);
  HidePage(r.display, r.article);
  r.article.currentPage = uint8_t(r.article.currentPage + delta);
  ShowPage(r.display, r.pcx, r.article);
  r.pointer.ShowPointer();
}

// Code 0 on the menu screen: the entry under the mouse opens its article, if it has one.
void OpenFromMenu(Reader& r) {
  platform::Dos& dos = r.machine.dos();
  r.pointer.ReadMousePos(r.loop.x, r.loop.y);
  r.loop.articleName = MenuHit(dos, r.loop.x, r.loop.y, r.menu).view();
  if (r.loop.articleName.empty()) return;

  r.pointer.HidePointer();
  EraseMenuEntries(r.display, r.menu);
  r.screen.menuEntriesShown = false;
  if (LoadArticle(r.library, dos, r.loop.articleName.view(), r.SystemFont, r.BigFont, r.article)) {
    r.screen.articleOpen = true;
    DrawArticleTitle(r.display, r.article);
    ShowPage(r.display, r.pcx, r.article);
    r.pointer.ShowPointer();

    ArticleLoop(r);

    // Back to the menu once the exit button is released.
    SetPanelLine(2, {}, r.panel);
    SetPanelLine(3, {}, r.panel);
    r.pointer.HidePointer();
    PressFeedback(r, main_button::kExit);
    HidePage(r.display, r.article);
    FreeArticle(dos, r.article);
    r.screen.articleOpen = false;
    DrawMenuEntries(r.display, r.menu);
    r.screen.menuEntriesShown = true;
    DrawMenuTitle(r.display, r.menu);
  } else {
    // The article cannot be loaded: the entries come back at once, so the menu never stays
    // blank.
    DrawMenuEntries(r.display, r.menu);
    r.screen.menuEntriesShown = true;
  }
  r.pointer.ShowPointer();
}

}  // namespace

uint8_t PollButtons(Reader& r) {
  while (r.pointer.MouseButtons() == 0) {
  }
  uint16_t x = 0, y = 0;
  r.pointer.ReadMousePos(x, y);
  platform::Dos& dos = r.machine.dos();
  for (uint8_t i = kMainButtonCount; i >= 1; --i)
    if (ButtonHit(dos, r.pointer, x, y, Button(r, i))) return i;
  return 0;
}

void WaitRelease(Reader& r) {
  while (r.pointer.MouseButtons() != 0) {
  }
}

void SelectMusic(Reader& r, uint8_t n) {
  if (r.config.SoundOff() || n < 1 || n > ModuleNames.size()) return;
  r.player.StopPlayer();
  r.player.FreeModule();

  r.pointer.HidePointer();
  DrawButton(r.display, 1, Button(r, uint8_t(r.MusicChoice + 3)));
  r.MusicChoice = n;
  DrawButton(r.display, 2, Button(r, uint8_t(n + 3)));
  r.pointer.ShowPointer();

  // A held button restarts the tune once, on its release, not on every pass of the loop.
  WaitRelease(r);
  r.player.LoadModule(ModuleNames[n - 1u].view());
  r.player.StartPlayer();
}

void ArticleLoop(Reader& r) {
  platform::Dos& dos = r.machine.dos();
  do {
    ShowMemoryLine(dos, r.panel);
    ShowPageLines(dos, r.article, r.panel);
    RedrawPanel(r.display, r.pointer, r.panel);
    r.loop.articleCode = PollButtons(r);
    const uint8_t code = r.loop.articleCode;
    if (code == main_button::kPreviousPage && r.article.currentPage > 1) {
      TurnPage(r, code, -1);
    } else if (code == main_button::kNextPage && r.article.pageCount > r.article.currentPage) {
      TurnPage(r, code, +1);
    } else if (code >= main_button::kFirstMusic) {
      SelectMusic(r, uint8_t(code - 3));
    }
  } while (r.loop.articleCode != main_button::kExit);
}

void MainLoop(Reader& r) {
  platform::Dos& dos = r.machine.dos();
  do {
    ShowMemoryLine(dos, r.panel);
    RedrawPanel(r.display, r.pointer, r.panel);
    r.loop.menuCode = PollButtons(r);
    const uint8_t code = r.loop.menuCode;
    if (code == 0) {
      OpenFromMenu(r);
    } else if (code >= main_button::kFirstMusic) {
      SelectMusic(r, uint8_t(code - 3));
    }
    // Codes 1 and 2 do nothing here; code 3 ends the loop on the press.
  } while (r.loop.menuCode != main_button::kExit);
}

}  // namespace reader
