// TextUi line input: a framed prompt and a one-line field that edits its text in capitals.
#include <algorithm>

#include "installer/textui/text_ui.h"

namespace installer {

namespace {
std::string Capitalised(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}
}  // namespace

void TextUi::ReadUpperLine(int x, int y, int length, std::string_view prompt,
                           FrameStyle boxStyle, std::string& text) {
  const LineInputSettings& s = lineInputSettings;
  // 1. The caller's text in capitals, cut to 80, at once.
  text = Capitalised(std::string_view(text).substr(0, kMaxText));
  // A field is 1 to 80 cells wide, so that it fits the screen's width.
  length = std::clamp(length, 1, kColumns);

  // 2. Box and prompt.
  prompt = prompt.substr(0, kMaxText);
  const int p = int(prompt.size());
  if (y - 1 < 1 || y - 1 > screenRows_) y = 2;
  if (y + 1 > screenRows_) y = screenRows_ - 1;  // the bottom line of the box stays on screen
  if (x < 1) x = 2;
  const int w = length + p + 1;
  if (x + w > kColumns) x = std::max(1, kColumns - w);  // the right edge stays on screen
  DrawBox(x, y - 1, x + w, y + 1, s.boxForeground, s.boxBackground, boxStyle);
  if (p > 0) WriteColoured(x + 1, y, s.promptForeground, s.promptBackground, prompt);
  int fx = x + 1 + p;

  // 3. Edit buffer, cursor place, mode.
  std::string buffer = text.substr(0, size_t(length));
  if (fx + length - 1 > kColumns) fx = kColumns + 1 - length;
  int k = int(buffer.size()) < length ? int(buffer.size()) + 1 : length;
  bool insert = s.insertAtStart;
  const Cursor caller = GetCursor();
  SetCursorShape(insert ? s.insertCursor : s.overwriteCursor);

  const uint8_t fieldAttribute = MakeAttribute(s.fieldForeground, s.fieldBackground);
  auto show = [&](std::string_view shown) {
    std::string cells(shown.substr(0, size_t(length)));
    cells.resize(size_t(length), char(s.fillCharacter));
    WriteAt(fx, y, fieldAttribute, cells);
  };
  auto refuse = [&] {
    if (s.beepOnRefusedKey) Beep();
  };

  // 4. The field, then 5. the keys.
  show(buffer);
  while (true) {
    SetCursorPosition(fx + k - 1, y);
    KeyCode key = ReadKeyCode();
    if (key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');
    const int n = int(buffer.size());
    if (s.exitKeys.Contains(key)) {
      text = buffer;
      break;
    }
    if (key == Right || key == MouseRight) {
      if (k < length && k <= n) ++k;
    } else if (key == Left || key == MouseLeft) {
      if (k > 1) --k;
    } else if (key == Home) {
      k = 1;
    } else if (key == End) {
      if (k < length) k = n < length ? n + 1 : length;
    } else if (key == Ins) {
      insert = !insert;
      SetCursorShape(insert ? s.insertCursor : s.overwriteCursor);
    } else if (key == Del) {
      if (k <= n) {
        buffer.erase(size_t(k - 1), 1);
        show(buffer);
      }
    } else if (key == Backspace) {
      if (k >= 2) {
        --k;
        buffer.erase(size_t(k - 1), 1);
        show(buffer);
      }
    } else if (key == AltD) {
      buffer.clear();
      k = 1;
      show(buffer);
    } else if (key == Esc && s.escAllowed) {
      break;  // the caller's text stays as step 1 left it
    } else if (key >= 32 && key <= 126) {
      bool taken = false;
      if (!insert) {
        if (k <= n)
          buffer[size_t(k - 1)] = char(key);
        else
          buffer.push_back(char(key));
        taken = true;
      } else if (n < length) {
        buffer.insert(size_t(k - 1), 1, char(key));
        taken = true;
      }  // a full buffer in insert mode takes nothing, without a beep
      if (taken) {
        if (k < length) ++k;
        show(buffer);
      }
    } else if (key == MouseUp || key == MouseDown) {
      // ignored
    } else {
      refuse();
    }
  }

  // 6. The caller's text in the field; the caller's cursor back.
  show(text);
  SetCursorPosition(caller.column, caller.row);
  SetCursorShape(caller.shape);
}

}  // namespace installer
