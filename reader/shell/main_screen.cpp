// Main screen: the set-up that follows the start-up checks, and the shutdown that undoes it.
#include "reader/shell/main_screen.h"

#include <string_view>

#include "platform/machine.h"
#include "reader/shell/reader.h"
#include "reader/shell/startup.h"

namespace reader {

namespace {

constexpr std::string_view kBackground = "KLT.PCX";
constexpr std::string_view kSystemFont = "SYSTEM.FNT";
constexpr std::string_view kBigFont = "BIG.FNT";
constexpr std::string_view kMenu = "MENU.MNU";
constexpr uint16_t kMouseMaxX = 780, kMouseMaxY = 590;
constexpr uint8_t kKeepPalette = 255;  // LoadPcx: the picture's palette to TargetPalette only

// Step 12: the output port, module MusicChoice, the player, its button pressed.
void StartMusic(Reader& r) {
  if (r.config.SoundOff()) return;
  if (r.config.outputPort == MusicPlayer::kDspWritePort) r.player.InitSoundBlaster();
  r.player.SetOutputPort(r.config.outputPort);
  r.player.LoadModule(ModuleNames[r.MusicChoice - 1].view());
  r.player.StartPlayer();
  DrawButton(r.display, 2, r.MainButtons[r.MusicChoice + 2]);
}

}  // namespace

void SetUpMainScreen(Reader& r) {
  platform::Dos& dos = r.machine.dos();
  // A module that cannot be loaded ends the process: its message must not come over the
  // graphics screen, and no event routine may draw after the program is gone.
  r.player.OnLoadFailure([&r] { RestoreTextScreen(r); });

  // 5. The mode, under a black palette (entries 0..254).
  r.display.SetVesaMode();
  r.screen.graphics = true;
  r.display.ClearPalette(0, 255);
  r.display.UploadPalette();

  // 6. The background; its palette waits in TargetPalette.
  uint16_t result = 0;
  r.pcx.LoadPcx(result, kBackground, 0, 0, 0, 255, kKeepPalette, 0, 0, 0);

  // 7. The mouse ranges: the pointer's box stays (almost) on the screen.
  r.pointer.SetMouseRows(0, kMouseMaxY);
  r.pointer.SetMouseColumns(0, kMouseMaxX);

  // 8. The six buttons in state 1.
  for (uint8_t i = 0; i < kMainButtonCount; ++i) {
    const MainButtonRow& row = MainButtonTable[i];
    LoadButton(r.library, dos, row.image1, row.image2, row.x, row.y, row.keyColour,
               r.MainButtons[i]);
    DrawButton(r.display, 1, r.MainButtons[i]);
  }

  // 9. Background and buttons fade in together, one retrace a step.
  r.display.FadePalette(0, 255, 1);

  // 10., 11. The fonts, then the menu with its title and entries.
  LoadFont(r.library, dos, kSystemFont, r.SystemFont);
  LoadFont(r.library, dos, kBigFont, r.BigFont);
  LoadMenu(r.library, dos, kMenu, r.SystemFont, r.BigFont, r.menu);
  DrawMenuTitle(r.display, r.menu);
  DrawMenuEntries(r.display, r.menu);
  r.screen.menuEntriesShown = true;

  // 12. The music.
  StartMusic(r);

  // 13. The hidden panel.
  if (PanelWordGiven(dos))
    OpenPanel(r.display, kPanelX1, kPanelY1, kPanelX2, kPanelY2, TextColour, r.SystemFont,
              r.panel);

  // 14. From here on the pointer follows the mouse.
  r.pointer.ShowPointer();
}

void ShutDown(Reader& r) {
  platform::Dos& dos = r.machine.dos();
  // 1. The event routine off and the pointer away (only if it is shown: a second
  // HidePointer would put stale pixels back).
  if (r.pointer.shown()) r.pointer.HidePointer();
  // An article still open (the window was closed while it was shown) is closed first, its
  // picture's background and palette put back.
  if (r.screen.articleOpen) {
    HidePage(r.display, r.article);
    FreeArticle(dos, r.article);
    r.screen.articleOpen = false;
  }
  // 2. The menu entries, when they are on the screen.
  if (r.screen.menuEntriesShown) {
    EraseMenuEntries(r.display, r.menu);
    r.screen.menuEntriesShown = false;
  }
  // 3.-5. Buttons, the library's directory (the file stays open), the menu.
  for (ImageButton& button : r.MainButtons) FreeButton(dos, button);
  r.library.DoneLibrary();
  FreeMenu(dos, r.menu);
  // 6. The player gives the timer and keyboard interrupts back, then the module goes (if
  // one was loaded: FreeModule gives back only the blocks it holds).
  if (!r.config.SoundOff()) {
    r.player.StopPlayer();
    r.player.FreeModule();
  }
  // 7., 8. The fonts, then text mode.
  FreeFont(dos, r.SystemFont);
  FreeFont(dos, r.BigFont);
  if (r.screen.graphics) {
    r.display.SetTextMode();
    r.screen.graphics = false;
  }
}

void RestoreTextScreen(Reader& r) {
  if (r.pointer.shown()) r.pointer.HidePointer();
  r.player.StopPlayer();  // nothing when it does not run
  if (r.screen.graphics) {
    r.display.SetTextMode();
    r.screen.graphics = false;
  }
}

}  // namespace reader
