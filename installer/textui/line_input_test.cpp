// Tests of the input field: layout, editing keys, modes, beeps and the caller's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/textui/textui_test_support.h"

namespace installer {
namespace {

using testing::TestRig;

constexpr KeyCode Tab = 9;
constexpr KeyCode F1 = 187;

TEST(LineInput, ThePathDialogLayout) {
  TestRig rig;
  rig.FillScreen();
  rig.ui().SetCursorPosition(1, 25);
  rig.ui().SetCursorShape({6, 7});
  std::string path = "c:\\klt";
  TextUi::Cursor during;
  std::string field;
  rig.Probe([&](platform::Machine&) {
    during = rig.Cursor();
    field = rig.Text(11, 13, 72);
  });
  rig.Key(Ins);
  CursorShape insertShape{};
  rig.Probe([&](platform::Machine&) { insertShape = rig.Cursor().shape; });
  rig.Key(Esc);
  rig.ui().ReadUpperLine(5, 11, 60, "Path : ", 1, path);

  EXPECT_EQ(path, "C:\\KLT");  // Esc keeps the text, in capitals
  EXPECT_EQ(field, "C:\\KLT" + std::string(54, '\xFA'));
  EXPECT_EQ(during.column, 19);
  EXPECT_EQ(during.row, 11);
  EXPECT_EQ(during.shape, (CursorShape{6, 7}));
  EXPECT_EQ(insertShape, (CursorShape{4, 7}));
  // Frame (5,10)-(73,12) in 15 on 0, the prompt at (6,11), the field in 0 on 7.
  EXPECT_EQ(rig.Text(10, 4, 6), "*\xDA\xC4");
  EXPECT_EQ(rig.Text(10, 73, 74), "\xBF*");
  EXPECT_EQ(rig.Text(12, 5, 5), "\xC0");
  EXPECT_EQ(rig.Text(11, 5, 12), "\xB3Path : ");
  EXPECT_EQ(rig.Text(11, 73, 73), "\xB3");
  EXPECT_EQ(rig.Attr(5, 10), 0x0F);
  EXPECT_EQ(rig.Attr(6, 11), 0x0F);
  EXPECT_EQ(rig.Attr(13, 11), 0x70);
  EXPECT_EQ(rig.Attr(72, 11), 0x70);
  // The caller's cursor is given back.
  TextUi::Cursor after = rig.Cursor();
  EXPECT_EQ(after.column, 1);
  EXPECT_EQ(after.row, 25);
  EXPECT_EQ(after.shape, (CursorShape{6, 7}));
}

TEST(LineInput, EditingKeys) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<KeyCode> keys;
    std::string expected;
    int beeps;
  };
  const Case cases[] = {
      {"typing appends", "abc", {'x', Enter}, "ABCX", 0},
      {"letters become capitals", "", {'a', 'b', '1', '.', Enter}, "AB1.", 0},
      {"overwrite from Home", "abc", {Home, 'x', 'y', Enter}, "XYC", 0},
      {"insert from Home", "abc", {Home, Ins, 'x', Enter}, "XABC", 0},
      {"Ins twice is overwrite", "abc", {Home, Ins, Ins, 'x', Enter}, "XBC", 0},
      {"a full buffer in insert mode takes nothing", "abcdef", {Ins, Home, 'x', Enter}, "ABCDEF", 0},
      {"overwrite on the last cell stays there", "abcdef", {'x', 'y', Enter}, "ABCDEY", 0},
      {"appending fills the last cell, then replaces it", "abcd", {'x', 'y', 'z', Enter}, "ABCDXZ", 0},
      {"Del", "abcdef", {Home, Del, Del, Enter}, "CDEF", 0},
      {"Del after the text", "abc", {Del, Enter}, "ABC", 0},
      {"Backspace", "abc", {Backspace, Backspace, Enter}, "A", 0},
      {"Backspace at the start", "abc", {Home, Backspace, Enter}, "ABC", 0},
      // A full field has its cursor on the last character: Backspace takes the one before.
      {"Backspace in a full buffer", "abcdef", {Backspace, Enter}, "ABCDF", 0},
      {"Alt+D empties", "abc", {AltD, 'q', Enter}, "Q", 0},
      {"End", "abc", {Home, End, 'd', Enter}, "ABCD", 0},
      {"End on a full buffer", "abcdef", {Home, End, 'z', Enter}, "ABCDEZ", 0},
      {"Right stops after the text", "ab", {Home, Right, Right, Right, 'z', Enter}, "ABZ", 0},
      {"Left stops at the start", "ab", {Home, Left, 'z', Enter}, "ZB", 0},
      {"mouse moves move the cursor", "abc", {MouseLeft, MouseLeft, 'z', MouseRight, 'y', Enter}, "AZCY", 0},
      {"mouse up and down are ignored", "abc", {MouseUp, MouseDown, Enter}, "ABC", 0},
      {"Esc keeps the text", "abc", {'x', AltD, Esc}, "ABC", 0},
      {"refused keys beep", "abc", {Tab, F1, PgUp, Down, Enter}, "ABC", 4},
      {"clicks beep", "abc", {LeftClick, RightClick, 'd', Enter}, "ABCD", 2},
      {"a text longer than the field", "abcdefghij", {Enter}, "ABCDEF", 0},
      {"Esc keeps a longer text whole", "abcdefghij", {Esc}, "ABCDEFGHIJ", 0},
      {"a text is cut to 80 at once", std::string(90, 'k'), {Esc}, std::string(80, 'K'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRig rig;
    for (KeyCode k : c.keys) rig.Send(k);
    std::string text = c.text;
    rig.TakeBeeps();
    rig.ui().ReadUpperLine(10, 5, 6, "P: ", 1, text);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(rig.TakeBeeps(), c.beeps);
    EXPECT_EQ(rig.pendingInput(), 0u);
    // The field shows the caller's text, cut to the field and filled up.
    std::string shown = c.expected.substr(0, 6);
    shown.resize(6, '\xFA');
    EXPECT_EQ(rig.Text(5, 14, 19), shown);
  }
}

TEST(LineInput, TheCursorFollowsTheEditingPlace) {
  TestRig rig;
  std::vector<int> columns;
  auto look = [&] { rig.Probe([&](platform::Machine&) { columns.push_back(rig.Cursor().column); }); };
  look();                  // "AB": after the text, column 14 + 2
  rig.Key(Home), look();   // 14
  rig.Key(End), look();    // 16
  rig.Type("cdef"), look();  // full: the last cell, 19
  rig.Key(Left), look();   // 18
  rig.Key(Enter);
  std::string text = "ab";
  rig.ui().ReadUpperLine(10, 5, 6, "P: ", 1, text);
  EXPECT_EQ(text, "ABCDEF");
  EXPECT_EQ(columns, (std::vector<int>{16, 14, 16, 19, 18}));
}

TEST(LineInput, SettingsAndPlacement) {
  {
    // Esc not allowed: refused like any other key.
    TestRig rig;
    rig.ui().lineInputSettings.escAllowed = false;
    rig.Key(Esc);
    rig.Key('z');
    rig.Key(Enter);
    std::string text = "ab";
    rig.TakeBeeps();
    rig.ui().ReadUpperLine(10, 5, 6, "P: ", 1, text);
    EXPECT_EQ(text, "ABZ");
    EXPECT_EQ(rig.TakeBeeps(), 1);
  }
  {
    // A field that would run past column 80 moves left; the box keeps its right edge on
    // the screen; a row whose box would leave the screen moves onto it.
    TestRig rig;
    rig.FillScreen();
    rig.Key(Enter);
    std::string text = "x";
    rig.ui().ReadUpperLine(60, 25, 30, "Name: ", 1, text);
    EXPECT_EQ(rig.Text(23, 42, 43), "*\xDA");  // w = 37: x = 80 - 37 = 43, box 43..80
    EXPECT_EQ(rig.Text(23, 80, 80), "\xBF");
    EXPECT_EQ(rig.Text(24, 44, 51), "Name: X\xFA");
    EXPECT_EQ(rig.Text(25, 80, 80), "\xD9");
  }
  {
    // Insert mode at the start, when the settings ask for it.
    TestRig rig;
    rig.ui().lineInputSettings.insertAtStart = true;
    rig.Key(Home);
    rig.Key('q');
    rig.Key(Enter);
    std::string text = "ab";
    rig.ui().ReadUpperLine(10, 5, 6, "P: ", 1, text);
    EXPECT_EQ(text, "QAB");
  }
}

TEST(LineInput, CountedStringText) {
  TestRig rig;
  rig.Type("def");
  rig.Key(Enter);
  common::CountedString<80> path("c:\\");
  rig.ui().ReadUpperLine(5, 11, 60, "Path : ", 1, path);
  EXPECT_EQ(path.view(), "C:\\DEF");
}

}  // namespace
}  // namespace installer
