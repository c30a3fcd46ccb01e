// Installer: INSTALL's state and flows: the main menu and the hardware menus, the video card's
// recognition, the configuration and start batch it writes, the installation from the disks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "common/counted_string.h"
#include "installer/textui/text_ui.h"

namespace platform {
class Machine;
class Dos;
}  // namespace platform

namespace installer {

inline constexpr int kSoundDevices = 5;
inline constexpr std::array<std::string_view, kSoundDevices> SoundDeviceLabels = {
    "No sound", "PC Speaker (shit!)", "Covox on LPT1", "Covox on LPT2", "Sound Blaster on 220H"};

inline constexpr std::array<std::string_view, 5> MainMenuItems = {
    "Sound device", "Video adapter", "Controll device", "Install KLT", "Exit"};
inline constexpr std::string_view kSaveItem = "Exit & Save";  // item 4 when not installing

// The main menu's choices.
enum MainChoice : uint16_t { kChooseSound = 1, kChooseVideo, kChooseControl, kInstallOrSave, kExit };

inline constexpr std::string_view kProgramTitle = "Morvane Installation Program v1.01";
// 32 characters from column 47, so the notice ends at column 78.
inline constexpr std::string_view kMakersNotice = "Written by the KLT crew, (c)1993";

inline constexpr std::string_view kStartAdvice = "Type KLT to start !";
inline constexpr std::string_view kNothingInstalled = "Nothing was installed.";

struct DistributionFile {
  std::string_view source;  // looked up in the source directory
  std::string_view target;  // created in the target directory
  bool append;              // add to the end of the target instead of creating it anew
  uint8_t disk;             // the disk that holds the source
};

inline constexpr std::array<DistributionFile, 6> DistributionFiles = {{
    {"INSTALL.EXE", "SETUP.EXE", false, 1},
    {"KLT93.EXE", "KLT93.EXE", false, 1},
    {"VESA.LIB", "VESA.LIB", false, 1},
    {"VIDPROBE.EXE", "VIDPROBE.EXE", false, 1},
    {"KLT.001", "KLT.LIB", false, 1},
    {"KLT.002", "KLT.LIB", true, 2},
}};

inline constexpr uint32_t kCopyBufferBytes = 64000;
inline constexpr uint16_t kDriverBufferBytes = 4096;
inline constexpr std::string_view kTargetPreset = "c:\\klt";

// The copy bar's arithmetic: done x scale / total, rounded to the nearest whole number (a
// half up) in 64 bits; a file of 0 bytes, or one that grew while it was copied, counts as
// complete (scale).
uint32_t CopyShare(uint64_t done, uint64_t total, uint32_t scale);

// The start batch for a driver file name: 37 lines, each ended by CR LF, no end-of-file byte.
std::string StartBatchText(std::string_view driver);

class Installer {
 public:
  // The text layer must have been started on the same machine.
  explicit Installer(TextUi& ui);

  uint8_t ChosenVideo = 1;  // row of VideoAdapterTable, 1..30
  uint8_t ChosenSound = 1;  // sound device, 1..5
  bool FullInstall = false;
  common::ConfigRecord CurrentConfig;

  // --- Screens and menus
  void ShowTitleBar();
  void ShowStatusBox();
  uint16_t MainMenu();
  void SoundMenu();
  void VideoMenu();
  bool CheckVga();

  // --- Video card and configuration
  bool FindInVideoBios(std::string_view text);
  void DetectVideoAdapter();
  void ApplyConfiguration(common::ConfigRecord& record);
  void WriteStartBatch();

  // --- Installation from the disks. False when the target directory was refused and nothing
  // was installed.
  bool InstallFromDisks();

  // Reads KLT.CFG into CurrentConfig and takes its choices (numbers outside the tables fall
  // back to 1); without one, detects the card and signs the record. Then FullInstall.
  void LoadConfiguration();

 private:
  platform::Dos& dos();
  bool EnterTargetDirectory(const std::string& path, const std::string& source,
                            std::string& target_dir);
  void CopyDistributionFile(const DistributionFile& row, const std::string& target_dir,
                            std::span<uint8_t> buffer);
  bool CopyDriverOut(std::string_view driver);
  void WriteReplacing(std::string_view name, std::string_view temp_name,
                      std::span<const uint8_t> bytes);

  TextUi& ui_;
  platform::Machine& machine_;
};

// The program: the main flow from the VGA check to the end.
void RunInstaller(platform::Machine& machine);

}  // namespace installer
