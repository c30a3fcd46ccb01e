// TextUi windows: OpenWindow saves what a box covers, CloseWindow puts it back; MessageBox.
#include "installer/textui/text_ui.h"
#include "platform/machine.h"

namespace installer {

// Lays boxes over the text screen and takes them away in reverse order. OpenWindow copies the
// covered cells and the cursor into a record on windowStack_ before it draws the frame;
// CloseWindow pops a record, writes both back and frees the cells. A failed open still leaves a
// record or a count behind, so callers pair every OpenWindow with one CloseWindow, whatever it
// returned, as MessageBox does.
bool TextUi::OpenWindow(int x1, int y1, int x2, int y2, uint8_t foreground,
                        uint8_t background, FrameStyle style) {
  if (windowStack_.full()) {
    windowStack_.CountOverflow();
    return false;
  }
  WindowRecord record;
  record.x1 = x1, record.y1 = y1, record.x2 = x2, record.y2 = y2;
  platform::Dos& dos = machine_.dos();
  if (x2 < x1 || y2 < y1 || x1 < 0 || y1 < 0 || x2 > 255 || y2 > 255) {
    windowStack_.Push(record);  // refused: no cells
    return false;
  }
  // Computed after the range check, since a negative extent would wrap to a huge unsigned size.
  // Example: (5,20)-(75,22) is 71 x 3 cells, so 426 bytes.
  const uint32_t bytes = uint32_t(x2 - x1 + 1) * uint32_t(y2 - y1 + 1) * 2;
  if (dos.MaxAvail() < bytes) {
    windowStack_.Push(record);
    return false;
  }
  record.cells = dos.GetMem(bytes);
  std::span<uint8_t> saved = dos.Bytes(record.cells);
  size_t i = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x, i += 2) {
      uint16_t word = LoadCell(CellOffset(x, y));
      saved[i] = uint8_t(word);
      saved[i + 1] = uint8_t(word >> 8);
    }
  }
  Cursor cursor = GetCursor();
  record.cursorColumn = uint8_t(cursor.column);
  record.cursorRow = uint8_t(cursor.row);
  record.cursorStart = cursor.shape.start & 0x0F;
  record.cursorEnd = cursor.shape.end & 0x0F;
  windowStack_.Push(record);
  DrawBox(x1, y1, x2, y2, foreground, background, style);
  return true;
}

void TextUi::CloseWindow() {
  WindowRecord record;
  // A refused record has already been popped here, so returning early keeps opens and closes in
  // step without touching the screen.
  if (!windowStack_.Pop(record) || record.refused()) return;
  platform::Dos& dos = machine_.dos();
  std::span<const uint8_t> saved = dos.Bytes(record.cells);
  size_t i = 0;
  for (int y = record.y1; y <= record.y2; ++y) {
    for (int x = record.x1; x <= record.x2 && i + 1 < saved.size(); ++x, i += 2)
      StoreCell(CellOffset(x, y), uint16_t(saved[i] | saved[i + 1] << 8));
  }
  SetCursorPosition(record.cursorColumn, record.cursorRow);
  SetCursorShape(CursorShape{record.cursorStart, record.cursorEnd});
  dos.FreeMem(record.cells, record.cells.size);
}

KeyCode TextUi::MessageBox(int column, int row, uint8_t foreground, uint8_t background,
                           FrameStyle style, std::string_view text) {
  text = text.substr(0, kMaxText);
  const int n = int(text.size());
  if (OpenWindow(column, row, column + n + 1, row + 2, foreground, background, style))
    WriteColoured(column + 1, row + 1, foreground, background, text);
  // Waits even when the window was refused, so the caller still gets a key.
  KeyCode key = ReadKeyCode();
  CloseWindow();
  return key;
}

}  // namespace installer
