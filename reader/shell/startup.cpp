// StartUp: the reader's start-up, beginning with its four checks; the panel word and the
// mouse check.
#include "reader/shell/startup.h"

#include <array>

#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "reader/shell/main_screen.h"
#include "reader/shell/reader.h"

namespace reader {

namespace {
constexpr std::string_view kPanelWord = "TRELBIX";
}  // namespace

bool MouseMissing(platform::Machine& machine) {
  platform::Registers r;
  // AX = 0 asks for the reset and is also not a valid answer, so a handler that leaves the
  // registers alone reads as no mouse.
  r.ax = 0;
  machine.Int(0x33, r);
  return r.ax != 0xFFFF;
}

bool PanelWordGiven(const platform::Dos& dos) {
  return dos.ParamCount() >= 1 && dos.ParamStr(1) == kPanelWord;
}

void StartUpChecks(Reader& reader) {
  platform::Dos& dos = reader.machine.dos();

  // DetectVesa writes VesaPresent only on success, so the test below relies on the 0 that a fresh
  // VesaState starts with.
  DetectVesa(reader.machine, reader.vesa);
  if (reader.vesa.VesaPresent == 0) dos.Halt(exit_code::kNoVesa);

  if (MouseMissing(reader.machine)) dos.Halt(exit_code::kNoMouse);

  reader.library.InitLibrary();
  if (!reader.library.OpenLibrary("KLT.LIB")) dos.Halt(exit_code::kNoLibrary);

  // The record size given here is the unit of BlockRead's count, so the 1 below means one whole
  // record.
  if (dos.Reset(reader.config_file, "KLT.CFG", common::ConfigRecord::kBytes) != 0)
    dos.Halt(exit_code::kNoConfig);
  std::array<uint8_t, common::ConfigRecord::kBytes> record{};
  dos.BlockRead(reader.config_file, record, 1);  // short: run-time error 100
  reader.config = common::ConfigRecord::FromBytes(record);
}

void StartUp(Reader& reader) {
  StartUpChecks(reader);
  SetUpMainScreen(reader);
}

}  // namespace reader
