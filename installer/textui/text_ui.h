// TextUi: the installer's text screen layer: cells, frames, windows, keys, list and field.
//
//   cell (c, r), c 1..80, r 1..25: the word at offset (r - 1) x 160 + (c - 1) x 2 of the
//   video segment (B800h, B000h in mode 7), character in the low byte, attribute high
#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/counted_string.h"
#include "installer/textui/frame_style.h"
#include "installer/textui/key_code.h"
#include "installer/textui/settings.h"
#include "installer/textui/window_stack.h"

namespace platform {
class Machine;
}

namespace installer {

// Foreground + 16 x background.
constexpr uint8_t MakeAttribute(uint8_t foreground, uint8_t background) {
  return uint8_t(foreground + 16 * background);
}

struct PickListResult {
  uint16_t index = 0;  // 1-based; 0 only for a list of no items
  KeyCode lastKey = 0;
};

// Coloured cells go straight into video memory; windows put back what they covered; the key
// reader folds keys, mouse moves and clicks into key codes. Every store is checked against
// the screen: cells before it or past its last row are skipped, so nothing is written
// outside the screen's bytes.
class TextUi {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRowBytes = 160;
  static constexpr uint16_t kColourSegment = 0xB800;
  static constexpr uint16_t kMonoSegment = 0xB000;
  static constexpr int kMaxText = 80;        // texts are cut to this many characters
  static constexpr int kMaxListItems = 1000;  // a pick list holds at most this many

  // Starts the layer in its order: the screen (video segment from the BIOS mode, SnowGuard
  // from the adapter tests), the key reader (mouse presence), the window stack (empty;
  // screen rows), then the settings blocks, whose colours depend on the segment.
  explicit TextUi(platform::Machine& machine);
  ~TextUi();  // gives the cells of windows still open back to the heap
  TextUi(const TextUi&) = delete;
  TextUi& operator=(const TextUi&) = delete;

  platform::Machine& machine() { return machine_; }
  uint16_t videoSegment() const { return videoSegment_; }
  bool monochrome() const { return videoSegment_ == kMonoSegment; }
  bool SnowGuard() const { return snowGuard_; }
  int screenRows() const { return screenRows_; }
  bool mousePresent() const { return mousePresent_; }
  const WindowStack& windowStack() const { return windowStack_; }

  // --- Screen
  void WriteAt(int column, int row, uint8_t attribute, std::string_view text);
  void WriteColoured(int column, int row, uint8_t foreground, uint8_t background,
                     std::string_view text);
  void FillArea(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
                uint8_t character);
  void ClearArea(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background);
  void DrawFrame(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
                 FrameStyle style);
  void DrawBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
               FrameStyle style);

  // The platform's clear-screen: every cell a blank in 07h, the cursor home.
  void ClearScreen();

  // --- Cursor (int 10h on the active page)
  struct Cursor {
    int column = 1, row = 1;  // 1-based
    CursorShape shape{0, 0};
  };
  Cursor GetCursor();
  void SetCursorPosition(int column, int row);
  void SetCursorShape(CursorShape shape);

  // --- Windows
  // Saves the rectangle's cells and the cursor, then draws the box. An eleventh window, a
  // rectangle turned inside out, or cells the heap cannot hold are refused: nothing is
  // drawn, false is returned, and the matching CloseWindow does nothing.
  bool OpenWindow(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
                  FrameStyle style);
  void CloseWindow();
  KeyCode MessageBox(int column, int row, uint8_t foreground, uint8_t background,
                     FrameStyle style, std::string_view text);

  // --- Keys
  KeyCode ReadKeyCode();
  void Beep();  // 500 Hz for 50 ms on the PC speaker

  // --- Pick list and line input
  PickListSettings pickListSettings;
  LineInputSettings lineInputSettings;

  // `items`: `count` counted strings of `capacity` places, one after another.
  PickListResult PickList(std::span<const uint8_t> items, uint8_t capacity, uint16_t count);
  PickListResult PickList(std::span<const std::string_view> items);
  // Any range of counted strings (an array or vector of common::CountedString).
  template <class Items>
    requires requires(const Items& items) { std::begin(items)->view(); }
  PickListResult PickList(const Items& items) {
    std::vector<std::string_view> texts;
    for (const auto& item : items) texts.push_back(item.view());
    return PickList(std::span<const std::string_view>(texts));
  }

  // Framed prompt and input field; `text` is capitalised at once and replaced by the
  // edited text when the input ends with an exit key.
  void ReadUpperLine(int column, int row, int length, std::string_view prompt,
                     FrameStyle boxStyle, std::string& text);
  template <size_t C>
  void ReadUpperLine(int column, int row, int length, std::string_view prompt,
                     FrameStyle boxStyle, common::CountedString<C>& text) {
    std::string s = text.str();
    ReadUpperLine(column, row, length, prompt, boxStyle, s);
    text.Assign(s);
  }

 private:
  int screenBytes() const { return screenRows_ * kRowBytes; }
  static int CellOffset(int column, int row) { return (row - 1) * kRowBytes + (column - 1) * 2; }
  uint32_t Linear(int offset) const { return uint32_t(videoSegment_) * 16 + uint32_t(offset); }
  void WaitForSnowFreeMoment();
  // One access to video memory; with SnowGuard on, at a snow-free moment with interrupts off.
  template <class Access>
  auto VideoAccess(Access access);
  void StoreCell(int offset, uint16_t word);
  void StoreByte(int offset, uint8_t value);
  uint16_t LoadCell(int offset);
  void DetectScreen();
  void DetectMouse();
  uint8_t ActivePage();

  // Pick list pieces (pick_list.cpp).
  struct ListLayout;
  void DrawListLine(const ListLayout& l, std::span<const std::string_view> items, int i,
                    bool selected);
  void RedrawList(const ListLayout& l, std::span<const std::string_view> items);

  platform::Machine& machine_;
  uint16_t videoSegment_ = kColourSegment;
  bool snowGuard_ = false;
  int screenRows_ = 25;
  bool mousePresent_ = false;
  WindowStack windowStack_;
};

}  // namespace installer
