// klt93 in a browser page: the reader on the web host, on the magazine the page opens.
#include <filesystem>
#include <fstream>
#include <string>

#include "common/config_record.h"
#include "hosts/web/web_program.h"
#include "reader/shell/exit_reasons.h"
#include "reader/shell/reader.h"

namespace {

// A page that gives a library without a configuration plays the music on the Sound Blaster,
// as the demo magazine's KLT.CFG does.
void AddDefaultConfig(const std::filesystem::path& folder) {
  std::filesystem::path cfg = folder / "KLT.CFG";
  std::error_code ec;
  if (std::filesystem::exists(cfg, ec)) return;
  common::ConfigRecord record;
  record.configSignature = common::kConfigSignatureText;
  record.soundDevice = common::sound_device::kSoundBlaster;
  record.outputPort = common::DevicePorts[record.soundDevice];
  auto bytes = record.ToBytes();
  std::ofstream(cfg, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main() {
  hosts::WebProgram program;
  program.name = "klt93";
  program.run = [](platform::Machine& machine) {
    reader::Reader reader(machine);
    reader::RunReader(reader);
  };
  program.prepare = AddDefaultConfig;
  program.explain = [](int code) {
    // The page's folder is no place a reader of the page knows: the files go by their names.
    std::string reason = reader::ExitReason(code, hosts::kWebMagazineFolder);
    const std::string folder = std::string(hosts::kWebMagazineFolder) + "/";
    for (size_t at; (at = reason.find(folder)) != std::string::npos;) reason.erase(at, folder.size());
    return reason;
  };
  return hosts::RunWebProgram(program);
}
