// PortPrograms: the reader, the probe, the installer and the resident VESA driver stand-ins.
#include "klt/port_programs.h"

#include "installer/installer.h"
#include "installer/video_adapters.h"
#include "platform/bios/video_bios.h"
#include "platform/machine.h"
#include "probe/vidprobe.h"
#include "reader/shell/reader.h"

namespace klt {

// Builds a new table on each call, pairing program names with callables that take the machine;
// both setup names share one installer, and each reader start constructs its own Reader.
platform::ProgramTable PortPrograms() {
  platform::ProgramTable table;
  table.Add("KLT93", [](platform::Machine& m) {
    reader::Reader reader(m);
    reader::RunReader(reader);
  });
  table.Add("VIDPROBE", [](platform::Machine& m) { probe::RunProbe(m); });
  table.Add("SETUP", installer::RunInstaller);
  table.Add("INSTALL", installer::RunInstaller);
  for (const installer::VideoAdapterEntry& row : installer::VideoAdapterTable) {
    // Cuts the extension, so AHEAD.EXE is added as AHEAD; a name without a dot stays whole.
    std::string_view name = row.driver.substr(0, row.driver.find('.'));
    table.Add(name, [](platform::Machine& m) { m.video_bios().LoadResidentVesa(); });
  }
  return table;
}

}  // namespace klt
