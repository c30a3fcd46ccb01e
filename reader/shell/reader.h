// Reader: the reader program's context (one instance of each subsystem's state) and its entry.
#pragma once

#include <array>
#include <cstdint>

#include "common/config_record.h"
#include "common/counted_string.h"
#include "common/library.h"
#include "platform/dos/dos.h"
#include "reader/documents/article.h"
#include "reader/documents/menu.h"
#include "reader/graphics/display.h"
#include "reader/graphics/image_button.h"
#include "reader/graphics/pcx.h"
#include "reader/graphics/pointer.h"
#include "reader/music/music_player.h"
#include "reader/shell/info_panel.h"
#include "reader/shell/vesa_detection.h"
#include "reader/text/font.h"

namespace platform {
class Machine;
}

namespace reader {

inline constexpr uint8_t kMainButtonCount = 6;

// What the main loop keeps between its steps.
struct MainLoopState {
  uint8_t menuCode = 0;     // the last menu-loop code
  uint8_t articleCode = 0;  // the last article-loop code
  uint16_t x = 0, y = 0;    // the mouse position read for MenuHit
  common::CountedString<255> articleName;  // the chosen article
};

// How far the main screen stands, so that ShutDown (or the restore before an error's exit)
// undoes exactly what was built, from any point of the start-up or the main loop.
struct ScreenState {
  bool graphics = false;        // SetVesaMode done and text mode not yet back
  bool menuEntriesShown = false;  // the menu entries are on the screen (not erased)
  bool articleOpen = false;     // LoadArticle succeeded and FreeArticle has not run
};

// Everything the reader keeps for the whole run, built in main (or fresh in a test).
struct Reader {
  explicit Reader(platform::Machine& machine);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  platform::Machine& machine;
  VesaState vesa;                  // VesaPresent, BankFactor, VesaInfoBuffer
  common::Library library;         // KLT.LIB, open from the checks to the end
  common::ConfigRecord config;     // read once by the checks, never written
  platform::DosFile config_file;   // KLT.CFG stays open until the process ends

  Display display;                 // banks through vesa.BankFactor
  Pointer pointer;
  PcxLoader pcx;
  MusicPlayer player;

  FontHandle SystemFont, BigFont;
  MenuDocument menu;
  std::array<ImageButton, kMainButtonCount> MainButtons;  // button n at index n - 1
  uint8_t MusicChoice = 1;         // the module that plays, 1..3
  InfoPanel panel;
  ArticleDocument article;         // filled while an article is open

  MainLoopState loop;
  ScreenState screen;
};

// The program entry: StartUp, MainLoop, ShutDown, then exit code 0 (RunReader returns).
// The checks end the process with 1, 2, 3 or 4 (100 for a KLT.CFG shorter than one record);
// a module that cannot be loaded ends it with 1 in text mode. Closing the window or Ctrl+C
// (platform::QuitRequested at a wait point) runs the same ShutDown and ends with 0; any
// other end of the process on the way gives the text screen and the timer back first.
void RunReader(Reader& reader);

}  // namespace reader
