// The skeleton of klt-make init, written out.
#include "tools/klt-make/skeleton.h"

#include "common/config_record.h"
#include "tools/lib/replace_file.h"

namespace tools::make {

bool WriteSkeleton(const std::filesystem::path& folder, std::vector<std::string>& written, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(folder, ec) && (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec))) {
    error = folder.string() + " exists and is not an empty folder: name a new one";
    return false;
  }
  auto put = [&](const std::string& path, const uint8_t* bytes, size_t size) {
    fs::path target = folder / path;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      error = "cannot make " + target.parent_path().string() + ": " + ec.message();
      return false;
    }
    error = ReplaceFile(target, {bytes, size});
    if (!error.empty()) return false;
    written.push_back(path);
    return true;
  };
  for (size_t i = 0; i < kSkeletonFileCount; ++i)
    if (!put(kSkeletonFiles[i].path, kSkeletonFiles[i].bytes, kSkeletonFiles[i].size)) return false;
  // The reader will not start without its configuration: the installer's choice of a Sound
  // Blaster at 220h, as `klt-make config` writes it.
  common::ConfigRecord record;
  record.configSignature = common::kConfigSignatureText;
  record.soundDevice = common::sound_device::kSoundBlaster;
  record.outputPort = common::DevicePorts[common::sound_device::kSoundBlaster];
  auto cfg = record.ToBytes();
  return put("KLT.CFG", cfg.data(), cfg.size());
}

}  // namespace tools::make
