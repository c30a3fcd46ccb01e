// Installer: the main flow, the title bar and status box, the three menus and the VGA check.
#include "installer/installer.h"

#include "installer/video_adapters.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace installer {

namespace {

// Drives the installer from the VGA check to the closing advice. RunInstaller loads or detects the
// configuration, then repeats the main menu and redraws the status box after each choice, until
// saving, installing or leaving is picked. The menus share pickListSettings in the text layer and
// leave their results in ChosenSound and ChosenVideo, which ShowStatusBox reads. LoadConfiguration
// has to come before the first menu, since it sets both of these and also FullInstall, which
// decides the text and the action of item 4.
constexpr uint8_t kWhite = 15, kGreen = 2, kBlue = 1, kGrey = 7;
constexpr FrameStyle kSingle = 1;

// The settings every menu sets before its call.
void MenuSettings(PickListSettings& s, uint8_t width, bool esc_allowed) {
  s.itemWidth = width;
  s.frameForeground = kWhite, s.frameBackground = kGreen;
  s.itemForeground = kWhite, s.itemBackground = kGreen;
  s.highlightForeground = kGreen, s.highlightBackground = kGrey;
  s.escAllowed = esc_allowed;
}

}  // namespace

Installer::Installer(TextUi& ui) : ui_(ui), machine_(ui.machine()) {}

platform::Dos& Installer::dos() { return machine_.dos(); }

void Installer::ShowTitleBar() {
  ui_.FillArea(1, 4, 80, 25, kGrey, kBlue, 0xB0);
  ui_.DrawBox(1, 1, 80, 3, kWhite, kBlue, kSingle);
  ui_.WriteAt(3, 2, 0x1F, kProgramTitle);
  ui_.WriteAt(47, 2, 0x1F, kMakersNotice);
}

void Installer::ShowStatusBox() {
  ui_.DrawBox(5, 20, 75, 24, kWhite, kGreen, kSingle);
  // A number without a row gives null, and the label is then left empty.
  const VideoAdapterEntry* video = AdapterRow(ChosenVideo);
  std::string label = video ? std::string(video->label) : "";
  ui_.WriteColoured(6, 21, kWhite, kGreen, "Video adapter  : " + label);
  std::string sound =
      ChosenSound >= 1 && ChosenSound <= kSoundDevices ? std::string(SoundDeviceLabels[ChosenSound - 1]) : "";
  ui_.WriteColoured(6, 22, kWhite, kGreen, "Sound device   : " + sound);
  ui_.WriteColoured(6, 23, kWhite, kGreen, "Control device : Microsoft Mouse");
}

uint16_t Installer::MainMenu() {
  MenuSettings(ui_.pickListSettings, 20, false);
  // MenuSettings leaves exitKeys alone, and the sub-menus set none of their own before they test
  // the last key against them.
  ui_.pickListSettings.exitKeys = KeySet{Enter};
  std::array<common::CountedString<20>, MainMenuItems.size()> items;
  for (size_t i = 0; i < items.size(); ++i) items[i].Assign(MainMenuItems[i]);
  // Choices count from 1 and the array from 0, so choice 4 is items[3].
  if (!FullInstall) items[kInstallOrSave - 1].Assign(kSaveItem);
  return ui_.PickList(items).index;
}

void Installer::SoundMenu() {
  MenuSettings(ui_.pickListSettings, 25, true);
  std::array<common::CountedString<25>, kSoundDevices> items;
  for (size_t i = 0; i < items.size(); ++i) items[i].Assign(SoundDeviceLabels[i]);
  PickListResult r = ui_.PickList(items);
  // Esc may end the list but is not an exit key, so the earlier choice stays; the range check
  // keeps SoundDeviceLabels[ChosenSound - 1] valid.
  if (ui_.pickListSettings.exitKeys.Contains(r.lastKey) && r.index >= 1 && r.index <= kSoundDevices)
    ChosenSound = uint8_t(r.index);
}

// Works like SoundMenu, and offers row 30 too, which detection never tries.
void Installer::VideoMenu() {
  MenuSettings(ui_.pickListSettings, 60, true);
  std::array<common::CountedString<60>, kVideoAdapters> items;
  for (size_t i = 0; i < items.size(); ++i) items[i].Assign(VideoAdapterTable[i].label);
  PickListResult r = ui_.PickList(items);
  if (ui_.pickListSettings.exitKeys.Contains(r.lastKey) && r.index >= 1 && r.index <= kVideoAdapters)
    ChosenVideo = uint8_t(r.index);
}

bool Installer::CheckVga() {
  platform::FarPtr buffer = dos().TakeData(64);  // the installer's own; nothing reads it
  platform::Registers r;
  // AH = 0x1B asks the video BIOS for its state information, written to the 64 bytes at ES:DI. AL
  // goes in as 0x0D, so a BIOS that leaves AX untouched fails the test below.
  r.ax = 0x1B0D;
  r.bx = 0;
  r.es = buffer.segment;
  r.di = buffer.offset;
  machine_.Int(0x10, r);
  return r.al() == 0x1B || r.al() == 0;
}

bool Installer::FindInVideoBios(std::string_view text) {
  constexpr uint32_t kVideoBiosLinear = 0xC0000;
  return FindInBytes(machine_.memory().Ram(kVideoBiosLinear, kVideoBiosSearchBytes), text);
}

void Installer::DetectVideoAdapter() {
  // Three passes, from the most to the least specific texts; row 30 is never tested.
  bool found = false;
  // Each pass tries one text of rows 1 to 29, so a first text in row 20 beats a second text in row
  // 2. Without a match ChosenVideo keeps its value.
  for (size_t pass = 0; pass < 3 && !found; ++pass) {
    ui_.OpenWindow(5, 20, 75, 22, kWhite, kGreen, kSingle);
    ui_.WriteColoured(7, 21, kWhite, kGreen, "Working :");
    for (int row = 1; row < kVideoAdapters && !found; ++row) {
      // One mark for each row tried: rows 1 to 29 take columns 18 to 46.
      ui_.WriteColoured(row + 17, 21, kWhite, kGreen, "\xB1");
      if (FindInVideoBios(VideoAdapterTable[size_t(row - 1)].match[pass])) {
        ChosenVideo = uint8_t(row);
        found = true;
      }
    }
    ui_.CloseWindow();
  }
}

void Installer::LoadConfiguration() {
  platform::DosFile file;
  // Any failure to open the file, not only its absence, leads to detection.
  if (dos().Reset(file, "KLT.CFG", common::ConfigRecord::kBytes) == 0) {
    std::array<uint8_t, common::ConfigRecord::kBytes> bytes{};
    dos().BlockRead(file, bytes, 1);  // fewer than 83 bytes: run-time error 100
    dos().Close(file);
    CurrentConfig = common::ConfigRecord::FromBytes(bytes);
    // A number no table has falls back to row 1; the record keeps it, so saving rewrites it.
    ChosenVideo = AdapterRow(CurrentConfig.videoAdapter) ? CurrentConfig.videoAdapter : 1;
    ChosenSound = CurrentConfig.soundDevice >= 1 && CurrentConfig.soundDevice <= kSoundDevices
                      ? CurrentConfig.soundDevice
                      : 1;
  } else {
    DetectVideoAdapter();
    CurrentConfig.configSignature.Assign(common::kConfigSignatureText);
  }
  std::string dir = dos().GetCurrentDir();
  FullInstall = !dir.empty() && (dir[0] == 'A' || dir[0] == 'B');
}

void RunInstaller(platform::Machine& machine) {
  TextUi ui(machine);
  Installer in(ui);
  if (!in.CheckVga()) {
    in.ShowTitleBar();
    ui.DrawBox(15, 10, 65, 12, kWhite, kGreen, kSingle);
    ui.WriteColoured(30, 11, kWhite, kGreen, "VGA card not found !!!");
    machine.Delay(1500);
    return;
  }
  in.ShowTitleBar();
  in.LoadConfiguration();
  in.ShowStatusBox();
  uint16_t choice = 0;
  // Choice 3 matches neither sub-menu and only redraws; 4 and 5 end the loop.
  do {
    choice = in.MainMenu();
    if (choice == kChooseSound) in.SoundMenu();
    if (choice == kChooseVideo) in.VideoMenu();
    in.ShowTitleBar();
    in.ShowStatusBox();
  } while (choice < kInstallOrSave);

  if (choice == kInstallOrSave) {
    // Stays true when only the configuration is saved, so the start advice is printed then too.
    bool done = true;
    if (in.FullInstall)
      done = in.InstallFromDisks();
    else
      in.ApplyConfiguration(in.CurrentConfig);
    ui.ClearScreen();
    machine.dos().WriteStdout(std::string(done ? kStartAdvice : kNothingInstalled) + "\r\n");
  } else {
    ui.ClearScreen();
  }
}

}  // namespace installer
