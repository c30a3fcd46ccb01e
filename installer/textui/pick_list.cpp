// TextUi pick list: a framed, scrolling list of items; the keys move the selection.
#include <algorithm>

#include "installer/textui/text_ui.h"

namespace installer {

// Shows a framed list and turns keys and mouse moves into a selected item until an exit key, Esc
// or a right click ends it. One PickList overload unpacks length-prefixed items into views and
// calls the other, which fixes the layout once, draws, and then loops on ReadKeyCode. The layout
// struct carries the state between the loop and the drawing methods: item numbers count from 1,
// and c stays within f to f + R - 1 whenever a line is drawn.
struct TextUi::ListLayout {
  PickListSettings s;
  int N = 0;         // items
  int W = 0;         // item width
  int R = 0;         // visible rows
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool S = false;    // scrolling: fewer rows than items
  int c = 1, f = 1;  // selected and first visible item
};

namespace {
constexpr uint8_t kMarkUp = 0x18;    // ↑
constexpr uint8_t kMarkDown = 0x19;  // ↓
constexpr int kDefaultRows = 10;
constexpr int kDefaultTopRow = 7;
// The widest text column whose frame (text + 6 cells) fits the 80 columns.
constexpr int kMaxItemWidth = TextUi::kColumns - 6;

// The item text cut, or padded with blanks, to w columns.
std::string Fitted(std::string_view text, int w) {
  std::string out(text.substr(0, size_t(w)));
  out.resize(size_t(w), ' ');
  return out;
}
}  // namespace

// Item i must be in the window, since its row comes from its distance to f: with y1 = 7 and f = 3,
// item 5 goes to row 10. Both forms are W + 4 cells wide, so the plain one wipes the pointers as
// well.
void TextUi::DrawListLine(const ListLayout& l, std::span<const std::string_view> items, int i,
                          bool selected) {
  std::string line;
  if (selected) {
    line += char(l.s.leftPointer);
    line += "  ";
    line += Fitted(items[size_t(i - 1)], l.W);
    line += char(l.s.rightPointer);
    WriteAt(l.x1 + 1, l.y1 + 1 + (i - l.f),
            MakeAttribute(l.s.highlightForeground, l.s.highlightBackground), line);
  } else {
    line = "   " + Fitted(items[size_t(i - 1)], l.W) + " ";
    WriteAt(l.x1 + 1, l.y1 + 1 + (i - l.f), MakeAttribute(l.s.itemForeground, l.s.itemBackground),
            line);
  }
}

void TextUi::RedrawList(const ListLayout& l, std::span<const std::string_view> items) {
  for (int i = l.f; i <= l.f + l.R - 1; ++i) DrawListLine(l, items, i, false);
  DrawListLine(l, items, l.c, true);
  if (!l.S) return;
  // Where nothing is hidden on that side, the frame's own vertical is written back, which removes
  // a mark left by an earlier scroll position.
  const uint8_t vertical = FrameCharactersOf(l.s.frameStyle).vertical;
  const uint8_t a = MakeAttribute(l.s.frameForeground, l.s.frameBackground);
  WriteAt(l.x2, l.y1 + 1, a, std::string(1, char(l.f > 1 ? kMarkUp : vertical)));
  WriteAt(l.x2, l.y2 - 1, a, std::string(1, char(l.f + l.R - 1 < l.N ? kMarkDown : vertical)));
}

PickListResult TextUi::PickList(std::span<const uint8_t> items, uint8_t capacity,
                                uint16_t count) {
  // Item i starts (i - 1) x (capacity + 1) bytes after the first: a length byte, then the
  // places. Items the buffer does not hold read as empty.
  std::vector<std::string_view> texts;
  const size_t stride = size_t(capacity) + 1;
  const size_t n = std::min<size_t>(count, kMaxListItems);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = i * stride;
    if (at >= items.size()) {
      texts.emplace_back();
      continue;
    }
    // Three limits: the stored length, the item's places, and the bytes left in the buffer, so a
    // last item that is cut short stays inside it. With capacity 12, item 3 has its length byte at
    // offset 26.
    size_t length = std::min<size_t>({items[at], capacity, items.size() - at - 1});
    texts.emplace_back(reinterpret_cast<const char*>(items.data() + at + 1), length);
  }
  return PickList(std::span<const std::string_view>(texts));
}

PickListResult TextUi::PickList(std::span<const std::string_view> allItems) {
  std::span<const std::string_view> items =
      allItems.first(std::min<size_t>(allItems.size(), kMaxListItems));
  ListLayout l;
  l.s = pickListSettings;
  l.N = int(items.size());

  // 1. Layout.
  if (l.s.itemWidth != 0) {
    l.W = l.s.itemWidth;
  } else {
    size_t longest = 0;
    for (std::string_view item : items) longest = std::max(longest, std::min<size_t>(item.size(), kMaxText));
    l.W = int(longest) + 1;
  }
  l.W = std::min(l.W, kMaxItemWidth);
  l.R = l.s.rowCount != 0 ? l.s.rowCount : kDefaultRows;
  if (l.R > l.N) l.R = l.N;
  l.x1 = l.s.leftColumn == 0 ? std::max(1, (kColumns - (l.W + 6)) / 2) : l.s.leftColumn;
  // Narrows the items instead of moving the frame: left column 20 with W = 60 would end at 85, so
  // W becomes 55 and x2 is 80.
  if (l.x1 + l.W + 5 > kColumns) l.W = std::max(1, kColumns - 5 - l.x1);  // keep the right edge on screen
  l.x2 = l.x1 + l.W + 5;
  l.y1 = l.s.topRow != 0 ? l.s.topRow : kDefaultTopRow;
  // On 25 rows, a top row of 20 with 10 items would end at 31; y2 becomes 25 and R becomes 4,
  // which turns scrolling on below.
  if (l.y1 + l.R + 1 > screenRows_) {
    l.y2 = screenRows_;
    l.R = l.y2 - l.y1 - 1;
    if (l.R < 1 && l.N > 0) {  // a top row that leaves no room: the list keeps one row
      l.y1 = screenRows_ - 2;
      l.R = 1;
    }
  } else {
    l.y2 = l.y1 + l.R + 1;
  }
  l.S = l.R < l.N;

  // 2. Frame and inside.
  DrawFrame(l.x1, l.y1, l.x2, l.y2, l.s.frameForeground, l.s.frameBackground, l.s.frameStyle);
  ClearArea(l.x1 + 1, l.y1 + 1, l.x2 - 1, l.y2 - 1, l.s.itemForeground, l.s.itemBackground);

  // 3. First item selected and on top.
  if (l.N > 0) RedrawList(l, items);

  // 4. Keys.
  while (true) {
    const KeyCode key = ReadKeyCode();
    // Tested before anything else, so an exit key wins over its movement meaning, and over
    // escAllowed if it is Esc. An empty list returns item 0.
    if (l.s.exitKeys.Contains(key)) return {uint16_t(l.N > 0 ? l.c : 0), key};
    if (key == Esc || key == RightClick) {
      if (l.s.escAllowed) return {uint16_t(l.N > 0 ? l.c : 0), key};
      continue;
    }
    // The movements below index items by c, so an empty list must not reach them.
    if (l.N == 0) continue;
    switch (key) {
      case Down:
      case MouseDown:
        DrawListLine(l, items, l.c, false);
        // Only the Down key wraps, and only when all items are visible; a mouse move stops at the
        // last item.
        if (l.c < l.N)
          ++l.c;
        else if (!l.S && key == Down)
          l.c = 1;
        // c moved by at most one, so one step of f brings it back into view.
        if (l.c > l.f + l.R - 1) {
          ++l.f;
          RedrawList(l, items);
        } else {
          DrawListLine(l, items, l.c, true);
        }
        break;
      case Up:
      case MouseUp:
        DrawListLine(l, items, l.c, false);
        if (l.c > 1)
          --l.c;
        else if (!l.S && key == Up)
          l.c = l.N;
        if (l.c < l.f) {
          --l.f;
          RedrawList(l, items);
        } else {
          DrawListLine(l, items, l.c, true);
        }
        break;
      case Home:
        if (l.c != 1) {
          l.c = 1, l.f = 1;
          RedrawList(l, items);
        }
        break;
      case End:
        if (l.c != l.N) {
          l.c = l.N, l.f = l.N - l.R + 1;
          RedrawList(l, items);
        }
        break;
      case PgUp:
        if (l.S) {
          if (l.c > l.R) {
            l.c -= l.R;
            // Stops at the top: R = 10, c = 15, f = 8 gives c = 5, f = 1.
            l.f = l.f > l.R ? l.f - l.R : 1;
          } else {
            l.c = 1, l.f = 1;
          }
          RedrawList(l, items);
        } else if (l.c > 1) {
          DrawListLine(l, items, l.c, false);
          l.c = 1;
          DrawListLine(l, items, l.c, true);
        }
        break;
      case PgDn:
        if (l.S) {
          if (l.c + l.R <= l.N) {
            l.c += l.R;
            // The window moves a full page unless that would run past the end. With N = 30 and R =
            // 10, f = 5 becomes 15, but f = 15 becomes 21, showing 21 to 30.
            l.f = l.f + 2 * l.R - 1 > l.N ? l.N - l.R + 1 : l.f + l.R;
          } else {
            l.c = l.N, l.f = l.N - l.R + 1;
          }
          RedrawList(l, items);
        } else if (l.c < l.N) {
          DrawListLine(l, items, l.c, false);
          l.c = l.N;
          DrawListLine(l, items, l.c, true);
        }
        break;
      default:
        break;  // any other key is ignored
    }
  }
}

}  // namespace installer
