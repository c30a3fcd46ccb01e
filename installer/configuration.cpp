// ApplyConfiguration and WriteStartBatch: the driver copied out of VESA.LIB, KLT.BAT, KLT.CFG.
#include <array>
#include <vector>

#include "common/library.h"
#include "installer/installer.h"
#include "installer/video_adapters.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace installer {

namespace {

// Files are first written under these names and then renamed over the real ones, so a write
// that fails never leaves a truncated file where a good one was.
constexpr std::string_view kBatchTemp = "KLTBAT.$$$";
constexpr std::string_view kConfigTemp = "KLTCFG.$$$";
constexpr std::string_view kDriverTemp = "KLTDRV.$$$";

// Lead-in of a library file: the words at 2 (bytes in the last page) and 4 (pages). The
// library reader stops the program on a file too short for them or on lead-in arithmetic out
// of range; a VESA.LIB like that only means that no driver can be taken out of it.
bool LibraryHeadUsable(platform::Dos& dos, std::string_view name) {
  platform::DosFile file;
  if (dos.Reset(file, name, 1) != 0) return false;
  std::array<uint8_t, 6> head{};
  uint16_t got = 0;
  dos.BlockRead(file, head, 6, &got);
  dos.Close(file);
  if (got < 6) return false;
  uint32_t last_page = uint32_t(head[2] | head[3] << 8);
  uint32_t pages = uint32_t(head[4] | head[5] << 8);
  return pages >= 1 && pages <= 128 && (pages - 1) * 512 + last_page <= 0xFFFF;
}

}  // namespace

std::string StartBatchText(std::string_view driver) {
  const std::array<std::string_view, 37> lines = {
      "@Echo off",
      "REM ***",
      "REM *** Quenlith V2.0 - by the KLT crew",
      "REM ***",
      "",
      "VIDPROBE",
      "IF ERRORLEVEL 2 GOTO VESAOK",
      "",
      driver,
      "",
      ":VESAOK",
      "KLT93.EXE",
      "",
      "IF ERRORLEVEL 4 GOTO CFGFILE",
      "IF ERRORLEVEL 3 GOTO LIBFILE",
      "IF ERRORLEVEL 2 GOTO MOUSE",
      "IF ERRORLEVEL 1 GOTO VESA",
      "GOTO END",
      "",
      ":VESA",
      "ECHO ERROR: Vesa driver not installed!",
      "GOTO END",
      "",
      ":MOUSE",
      "ECHO ERROR: Mouse driver not installed!",
      "GOTO END",
      "",
      ":LIBFILE",
      "ECHO ERROR: KLT.LIB file not found!",
      "GOTO END",
      "",
      ":CFGFILE",
      "ECHO ERROR: Config file not found!",
      "ECHO Please, run INSTALL.EXE!",
      "GOTO END",
      "",
      ":END",
  };
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void Installer::WriteReplacing(std::string_view name, std::string_view temp_name,
                               std::span<const uint8_t> bytes) {
  platform::Dos& d = dos();
  platform::DosFile file;
  if (int e = d.Rewrite(file, temp_name, 1)) d.RunError(e);
  for (size_t at = 0; at < bytes.size();) {
    uint16_t n = uint16_t(std::min<size_t>(bytes.size() - at, 0xFFFF));
    d.BlockWrite(file, bytes.subspan(at, n), n);  // a short write: run-time error 101
    at += n;
  }
  d.Close(file);
  int e = d.Erase(name);
  if (e != 0 && e != platform::dos_error::kFileNotFound) d.RunError(e);
  if (int r = d.Rename(temp_name, name)) d.RunError(r);
}

void Installer::WriteStartBatch() {
  const VideoAdapterEntry* row = AdapterRow(ChosenVideo);
  std::string text = StartBatchText(row ? row->driver : std::string_view());
  WriteReplacing("KLT.BAT", kBatchTemp,
                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool Installer::CopyDriverOut(std::string_view driver) {
  platform::Dos& d = dos();
  common::Library library(machine_);
  library.checked_arithmetic = true;
  library.InitLibrary();
  bool copied = false;
  if (LibraryHeadUsable(d, "VESA.LIB") && library.OpenLibrary("VESA.LIB") &&
      library.SelectEntry(driver)) {
    // The entry goes to a temporary name first: the working driver is replaced only by a
    // complete copy.
    std::vector<uint8_t> bytes;
    std::array<uint8_t, kDriverBufferBytes> buffer{};
    uint16_t got = 0;
    do {
      library.ReadEntry(buffer, kDriverBufferBytes, got);
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    } while (got != 0);
    WriteReplacing(driver, kDriverTemp, bytes);
    copied = true;
  }
  library.DoneLibrary();
  return copied;
}

void Installer::ApplyConfiguration(common::ConfigRecord& record) {
  if (record.videoAdapter == ChosenVideo && record.soundDevice == ChosenSound) return;
  if (record.videoAdapter != ChosenVideo) {
    const VideoAdapterEntry* chosen = AdapterRow(ChosenVideo);
    const VideoAdapterEntry* old = AdapterRow(record.videoAdapter);  // none for 0 or out of range
    // The old driver goes only once the new one is in place.
    if (chosen && CopyDriverOut(chosen->driver) && old && old->driver != chosen->driver) {
      platform::DosFile file;
      if (dos().Reset(file, old->driver, 1) == 0) {
        dos().Close(file);
        if (int e = dos().Erase(old->driver)) dos().RunError(e);
      }
    }
  }
  record.videoAdapter = ChosenVideo;
  record.soundDevice = ChosenSound;
  record.outputPort = ChosenSound < common::DevicePorts.size() ? common::DevicePorts[ChosenSound] : 0;
  // The batch first: a run that stops between the two leaves the record with the old
  // choices, so the next save writes both again.
  WriteStartBatch();
  auto bytes = record.ToBytes();
  WriteReplacing("KLT.CFG", kConfigTemp, bytes);
}

}  // namespace installer
