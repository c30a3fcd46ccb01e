// klt-textui-demo: the installer's pick list and input field, for trying a host and its tests.
#include <array>
#include <string>

#include "hosts/launcher/run_program.h"
#include "installer/textui/text_ui.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace {

// Shows a pick list of sixteen colours on the text screen, opens the chosen entry's text in an
// input field, and reports the outcome on screen and on standard output. The entry point only
// describes the program and hands RunDemo to the launcher, which supplies the machine. Within
// RunDemo the list's result links the two steps: its index selects the text to edit and is printed
// with the edited text at the end.
constexpr std::array<const char*, 16> kColours = {
    "Black",     "Blue",       "Green",       "Cyan",       "Red",      "Magenta",
    "Brown",     "Light grey", "Dark grey",   "Light blue", "Light green", "Light cyan",
    "Light red", "Light magenta", "Yellow",   "White",
};

void Background(installer::TextUi& ui) {
  ui.FillArea(1, 4, 80, 25, 7, 1, 0xB0);
  ui.DrawBox(1, 1, 80, 3, 15, 1, 1);
  ui.WriteAt(3, 2, 0x1F, "Text screen demo");
  ui.WriteAt(47, 2, 0x1F, "Arrows, PgUp/PgDn, Home/End");
}

void RunDemo(platform::Machine& machine) {
  platform::Registers r;
  r.ax = 0x0003;  // 80x25 colour text, cleared
  // Setting the mode clears the screen, so it has to come before any drawing.
  machine.Int(0x10, r);
  installer::TextUi ui(machine);
  Background(ui);

  std::array<common::CountedString<25>, kColours.size()> items;
  for (size_t i = 0; i < kColours.size(); ++i) items[i].Assign(kColours[i]);
  installer::PickListSettings& list = ui.pickListSettings;
  // Matches the 25-character capacity of the items; the longest name, "Light magenta", takes 13.
  list.itemWidth = 25;
  list.frameForeground = 15, list.frameBackground = 2;
  list.itemForeground = 15, list.itemBackground = 2;
  list.highlightForeground = 2, list.highlightBackground = 7;
  const installer::PickListResult chosen = ui.PickList(items);

  Background(ui);
  // The index counts from 1, and 0 means no choice: 1 gives items[0], "Black", and 16 gives
  // items[15], "White". Without the test, 0 - 1 would index outside the array.
  std::string name = chosen.index ? items[chosen.index - 1].str() : "";
  ui.ReadUpperLine(5, 11, 40, "Name : ", 1, name);

  ui.DrawBox(5, 20, 75, 24, 15, 2, 1);
  ui.WriteColoured(6, 21, 15, 2, "Colour   : " + std::to_string(chosen.index));
  ui.WriteColoured(6, 22, 15, 2, "Name     : " + name);
  ui.WriteColoured(6, 23, 15, 2, "Last key : " + std::to_string(chosen.lastKey));
  // The returned key is dropped: the box only holds the summary on screen until the user responds.
  ui.MessageBox(25, 15, 15, 2, 1, " Press any key to end ");
  machine.dos().WriteStdout("Chose " + std::to_string(chosen.index) + ": " + name + "\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  hosts::ProgramInfo info;
  info.name = "klt-textui-demo";
  info.summary = "the installer's pick list and input field on the text screen";
  info.details =
      "Pick a colour from the list (the arrow keys, PgUp/PgDn, Home/End, or the mouse; Enter\n"
      "chooses, Esc or a right click leaves), then edit its name in the field (Ins, Del,\n"
      "Backspace, Alt+D, Home/End). Prints the choice when it ends.";
  info.default_host = hosts::HostKind::Terminal;
  return hosts::RunProgram(argc, argv, info, [](platform::Machine& m) { RunDemo(m); });
}
