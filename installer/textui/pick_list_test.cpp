// Tests of the pick list: layout, selection walks, scrolling, scroll marks and ending keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "installer/textui/textui_test_support.h"

namespace installer {
namespace {

using testing::InputRanOut;
using testing::TestRig;

std::vector<std::string> Labels(int n) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "Item %02d", i);
    items.emplace_back(text);
  }
  return items;
}

// What a pick list shows, read back from the screen.
struct ListView {
  std::vector<std::string> shown;  // item texts of the visible lines, top to bottom
  int selectedLine = 0;            // 1-based line with the pointers, 0 when none
  uint8_t topMark = 0, bottomMark = 0;
};

class PickListTest : public ::testing::Test {
 protected:
  // The frame's corners: found from the top-left corner character on the top row.
  void Locate(int y1) {
    y1_ = y1;
    x1_ = x2_ = y2_ = 0;
    for (int c = 1; c <= 80 && !x1_; ++c)
      if (rig_.Char(c, y1) == 0xDA) x1_ = c;
    for (int c = 80; c >= 1 && !x2_; --c)
      if (rig_.Char(c, y1) == 0xBF) x2_ = c;
    for (int r = y1 + 1; r <= 25 && !y2_; ++r)
      if (rig_.Char(x1_, r) == 0xC0) y2_ = r;
  }
  ListView View(int y1 = 7) {
    Locate(y1);
    ListView v;
    for (int r = y1_ + 1; r < y2_; ++r) {
      std::string line = rig_.Text(r, x1_ + 1, x2_ - 1);
      if (uint8_t(line[0]) == 0x10) v.selectedLine = r - y1_;
      size_t end = line.find_last_not_of(" \x11");
      v.shown.push_back(line.substr(3, end == std::string::npos ? 0 : end - 2));
    }
    v.topMark = rig_.Char(x2_, y1_ + 1);
    v.bottomMark = rig_.Char(x2_, y2_ - 1);
    return v;
  }
  // Runs a list, looking at it after every key; returns the result.
  PickListResult Run(const std::vector<std::string>& items, const std::vector<KeyCode>& keys,
                     std::vector<ListView>* views = nullptr) {
    for (KeyCode k : keys) {
      rig_.Send(k);
      if (views) {
        // 50 ms later the key has been acted on and the list waits again.
        rig_.Probe([this, views](platform::Machine&) { views->push_back(View()); });
      }
    }
    std::vector<std::string_view> texts(items.begin(), items.end());
    return rig_.ui().PickList(std::span<const std::string_view>(texts));
  }

  TestRig rig_;
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

std::vector<std::string> Range(int first, int last) {
  std::vector<std::string> all = Labels(30), out;
  for (int i = first; i <= last; ++i) out.push_back(all[size_t(i - 1)]);
  return out;
}

TEST_F(PickListTest, FrameColumnsForTheInstallersWidths) {
  struct Case {
    uint8_t width;
    int items;
    int x1, x2, y2;
  };
  const Case cases[] = {{20, 5, 27, 52, 13}, {25, 5, 24, 54, 13}, {60, 30, 7, 72, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.width));
    rig_.ui().pickListSettings.itemWidth = c.width;
    rig_.FillScreen();
    EXPECT_THROW(Run(Labels(c.items), {}), InputRanOut);
    Locate(7);
    EXPECT_EQ(x1_, c.x1);
    EXPECT_EQ(x2_, c.x2);
    EXPECT_EQ(y2_, c.y2);
    EXPECT_EQ(rig_.Char(c.x1 - 1, 7), '*');
    EXPECT_EQ(rig_.Char(c.x2 + 1, 7), '*');
  }
}

TEST_F(PickListTest, FiveItemsShowAllRowsAndWrapWithTheKeysOnly) {
  rig_.ui().pickListSettings.itemWidth = 20;
  std::vector<ListView> views;
  const auto items = Labels(5);
  PickListResult r = Run(items,
                         {Up, Down, Down, MouseDown, MouseDown, MouseDown, MouseDown, Down,
                          MouseUp, Up, PgDn, PgUp, End, Home, Enter},
                         &views);
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(r.lastKey, Enter);
  const int expected[] = {5, 1, 2, 3, 4, 5, 5, 1, 1, 5, 5, 1, 5, 1};
  ASSERT_EQ(views.size(), 14u);  // none after the Enter that ends the list
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(views[i].selectedLine, expected[i]) << "after key " << i + 1;
    EXPECT_EQ(views[i].shown, items);
    EXPECT_EQ(views[i].topMark, 0xB3);  // no scroll marks
    EXPECT_EQ(views[i].bottomMark, 0xB3);
  }
  // Frame (27,7)-(52,13); the selected line in the highlight colours with its pointers.
  EXPECT_EQ(rig_.Text(7, 27, 28), "\xDA\xC4");
  EXPECT_EQ(rig_.Text(8, 28, 51), "\x10  Item 01" + std::string(13, ' ') + "\x11");
  EXPECT_EQ(rig_.Attr(28, 8), MakeAttribute(15, 4));
  EXPECT_EQ(rig_.Text(9, 28, 51), "   Item 02" + std::string(14, ' '));
  EXPECT_EQ(rig_.Attr(28, 9), MakeAttribute(7, 1));
  EXPECT_EQ(rig_.Attr(27, 9), MakeAttribute(14, 1));
}

TEST_F(PickListTest, ThirtyItemsScroll) {
  rig_.ui().pickListSettings.itemWidth = 60;
  std::vector<ListView> views;
  // Keys, each with the selected item and the first shown item after it.
  struct Step {
    KeyCode key;
    int selected, first;
  };
  const Step steps[] = {
      {Up, 1, 1},      {Down, 2, 1},   {Down, 3, 1},   {Down, 4, 1},   {Down, 5, 1},
      {PgDn, 15, 11},  {PgUp, 5, 1},   {Down, 6, 1},   {Down, 7, 1},   {Down, 8, 1},
      {Down, 9, 1},    {Down, 10, 1},  {Down, 11, 2},  {MouseUp, 10, 2}, {Up, 9, 2},
      {Up, 8, 2},      {Up, 7, 2},     {Up, 6, 2},     {Up, 5, 2},     {Up, 4, 2},
      {Up, 3, 2},      {Up, 2, 2},     {Up, 1, 1},     {End, 30, 21},  {Down, 30, 21},
      {MouseDown, 30, 21}, {Home, 1, 1}, {PgDn, 11, 11}, {PgDn, 21, 21}, {Up, 20, 20},
      {PgDn, 30, 21},  {PgUp, 20, 11}, {PgUp, 10, 1},  {PgUp, 1, 1},   {PgDn, 11, 11},
      {Up, 10, 10},    {Down, 11, 10}, {PgDn, 21, 20}, {PgDn, 30, 21}, {Up, 29, 21},
      {Up, 28, 21},    {Up, 27, 21},   {Up, 26, 21},   {Up, 25, 21},   {PgDn, 30, 21},
  };
  std::vector<KeyCode> keys;
  for (const Step& s : steps) keys.push_back(s.key);
  keys.push_back(Enter);
  PickListResult r = Run(Labels(30), keys, &views);
  EXPECT_EQ(r.index, 30);
  ASSERT_EQ(views.size(), keys.size() - 1);
  Locate(7);
  EXPECT_EQ(y2_, 18);  // rows 8 to 17
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(::testing::Message() << "step " << i + 1 << " key " << int(steps[i].key));
    const Step& s = steps[i];
    EXPECT_EQ(views[i].shown, Range(s.first, s.first + 9));
    EXPECT_EQ(views[i].selectedLine, s.selected - s.first + 1);
    EXPECT_EQ(views[i].topMark, s.first > 1 ? 0x18 : 0xB3);
    EXPECT_EQ(views[i].bottomMark, s.first + 9 < 30 ? 0x19 : 0xB3);
  }
  EXPECT_EQ(rig_.Attr(72, 8), MakeAttribute(14, 1));  // marks in the frame colours
}

TEST_F(PickListTest, EscAndRightClick) {
  struct Case {
    bool escAllowed;
    std::vector<KeyCode> keys;
    PickListResult expected;
  };
  const Case cases[] = {
      {true, {Down, Esc}, {2, Esc}},
      {true, {Down, Down, RightClick}, {3, RightClick}},
      {false, {Down, Esc, RightClick, LeftClick, 'x', Enter}, {2, Enter}},
      {true, {LeftClick, Down, Enter}, {2, Enter}},  // a click never selects
  };
  for (const Case& c : cases) {
    rig_.ui().pickListSettings.escAllowed = c.escAllowed;
    PickListResult r = Run(Labels(5), c.keys);
    EXPECT_EQ(r.index, c.expected.index);
    EXPECT_EQ(r.lastKey, c.expected.lastKey);
    EXPECT_EQ(rig_.pendingInput(), 0u);
  }
}

TEST_F(PickListTest, ExitKeysAndEveryCallStartsAtTheTop) {
  rig_.ui().pickListSettings.exitKeys = KeySet{Enter, ' '};
  PickListResult r = Run(Labels(5), {Down, Down, ' '});
  EXPECT_EQ(r.index, 3);
  EXPECT_EQ(r.lastKey, ' ');
  r = Run(Labels(5), {Enter});
  EXPECT_EQ(r.index, 1);
}

TEST_F(PickListTest, ItemsAsCountedStringsOfACapacity) {
  // Three counted strings of capacity 8; the middle one claims more than its places.
  std::vector<uint8_t> bytes = {3, 'O', 'n', 'e', 0, 0, 0, 0, 0,
                                200, 'T', 'w', 'o', 'T', 'w', 'o', 'T', 'w',
                                5, 'T', 'h', 'r', 'e', 'e', 0, 0, 0};
  rig_.Key(Down);
  rig_.Key(Enter);
  PickListResult r = rig_.ui().PickList(bytes, 8, 3);
  EXPECT_EQ(r.index, 2);
  Locate(7);
  EXPECT_EQ(x2_ - x1_ - 5, 9);  // width: the longest (8, cut to the capacity) + 1
  EXPECT_EQ(View().shown, (std::vector<std::string>{"One", "TwoTwoTw", "Three"}));

  // A count beyond the bytes given: the missing items read as empty.
  rig_.Key(End);
  rig_.Key(Enter);
  r = rig_.ui().PickList(bytes, 8, 5);
  EXPECT_EQ(r.index, 5);
}

TEST_F(PickListTest, CountedStringRanges) {
  std::array<common::CountedString<20>, 3> items = {common::CountedString<20>("Sound device"),
                                                    common::CountedString<20>("Video adapter"),
                                                    common::CountedString<20>("Exit")};
  rig_.Key(Up);
  rig_.Key(Enter);
  EXPECT_EQ(rig_.ui().PickList(items).index, 3);
}

TEST_F(PickListTest, ListsThatDoNotFitTheScreen) {
  // Top row 20 leaves rows 21 to 24 for ten rows: four are shown, with scroll marks.
  rig_.ui().pickListSettings.topRow = 20;
  rig_.Key(End);
  rig_.Key(Enter);
  EXPECT_EQ(Run(Labels(10), {}).index, 10);
  Locate(20);
  EXPECT_EQ(y2_, 25);
  EXPECT_EQ(View(20).shown, Range(7, 10));
  EXPECT_EQ(View(20).topMark, 0x18);

  // A top row at the bottom: the list keeps one row on the screen.
  rig_.ui().pickListSettings.topRow = 25;
  rig_.Key(Down);
  rig_.Key(Enter);
  EXPECT_EQ(Run(Labels(3), {}).index, 2);
  Locate(23);
  EXPECT_EQ(y2_, 25);

  // Items of 80 characters: the frame still fits the 80 columns.
  rig_.ui().pickListSettings = PickListSettings::AtStart(false);
  rig_.FillScreen();
  rig_.Key(Enter);
  EXPECT_EQ(Run({std::string(80, 'w'), "short"}, {}).index, 1);
  Locate(7);
  EXPECT_EQ(x1_, 1);
  EXPECT_EQ(x2_, 80);
  EXPECT_EQ(rig_.Char(1, 8), 0xB3);
  EXPECT_EQ(rig_.Char(1, 9), 0xB3);  // no line ran on into the next row

  // No items: an empty frame that ends on an exit key, with index 0.
  rig_.Key(Down);
  rig_.Key(Enter);
  PickListResult r = Run({}, {});
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(r.lastKey, Enter);
}

TEST_F(PickListTest, ATextIsUsedUpToEightyCharacters) {
  rig_.Key(Enter);
  Run({std::string(100, 'q')}, {});
  Locate(7);
  EXPECT_EQ(x2_ - x1_ + 1, 80);  // width 74: the longest item (cut to 80) + 1, then fitted
}

}  // namespace
}  // namespace installer
