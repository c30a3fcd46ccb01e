// InstallFromDisks: the target path dialog, the copy of the six distribution files with the
// disk prompt and the copy bar, then the configuration of the new directory.
#include <algorithm>
#include <filesystem>

#include "installer/installer.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace installer {

namespace {

// Installs the distribution into a directory the user types in, then configures it there.
// EnterTargetDirectory settles the full target path first; the current directory then goes back to
// the source, because the source names in the table carry no path. CopyDistributionFile runs once
// per table row, with one buffer shared by all rows. After the last copy the target becomes
// current and ApplyConfiguration works on a fresh record. A refused target returns false before
// anything is copied, while later DOS errors go to RunError.
constexpr uint8_t kWhite = 15, kGreen = 2;
constexpr FrameStyle kSingle = 1;
constexpr int kBarColumn = 29, kBarCells = 40;

char UpperDrive(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string Joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

}  // namespace

uint32_t CopyShare(uint64_t done, uint64_t total, uint32_t scale) {
  if (total == 0 || done >= total) return scale;
  // Doubling both sides brings in the half without fractions: 3 of 8 at scale 100 is (600 + 8) /
  // 16 = 38.
  return uint32_t((done * scale * 2 + total) / (total * 2));
}

bool Installer::EnterTargetDirectory(const std::string& path, const std::string& source,
                                     std::string& target_dir) {
  platform::Dos& d = dos();
  // The distribution drives are no target: installing onto a source disk would overwrite
  // the files being copied.
  char drive = path.size() >= 2 && path[1] == ':' ? UpperDrive(path[0]) : d.current_drive();
  if (drive == 'A' || drive == 'B') return false;
  if (d.ChDir(path) != 0) {
    if (d.MkDir(path) != 0) return false;
    if (d.ChDir(path) != 0) return false;
  }
  // Read back from DOS, so a relative path becomes a full one that still holds after the caller
  // returns to the source.
  target_dir = d.GetCurrentDir();
  // Nor is the source directory itself, whatever drive leads to it.
  auto target_host = d.HostPath(target_dir);
  auto source_host = d.HostPath(source);
  std::error_code ec;
  // Compares the folders behind the paths, so a second drive letter for the source is noticed;
  // with ec a failed comparison yields false instead of an exception.
  if (target_host && source_host && std::filesystem::equivalent(*target_host, *source_host, ec)) {
    d.ChDir(source);
    return false;
  }
  return true;
}

void Installer::CopyDistributionFile(const DistributionFile& row, const std::string& target_dir,
                                     std::span<uint8_t> buffer) {
  platform::Dos& d = dos();
  platform::DosFile source;
  // Read access alone, so write-protected disks and read-only folders install.
  const uint8_t mode = d.file_mode;
  // The mode belongs to the shared Dos object, so the old value is put back during each prompt and
  // before the target is opened.
  d.file_mode = 0;
  while (d.Reset(source, row.source, 1) != 0) {
    d.file_mode = mode;
    ui_.MessageBox(25, 15, kWhite, kGreen, kSingle,
                   "   INSERT DISK #" + std::to_string(row.disk) + "    ");
    d.file_mode = 0;
  }
  d.file_mode = mode;

  platform::DosFile target;
  std::string target_path = Joined(target_dir, row.target);
  if (row.append) {
    if (int e = d.Reset(target, target_path, 1)) d.RunError(e);
    // KLT.002 lands behind KLT.001 this way, so the order of the table rows matters.
    d.Seek(target, d.FileSize(target));
  } else if (int e = d.Rewrite(target, target_path, 1)) {
    d.RunError(e);
  }
  const uint64_t total = d.FileSize(source);

  ui_.OpenWindow(5, 20, 75, 22, kWhite, kGreen, kSingle);
  ui_.WriteColoured(7, 21, kWhite, kGreen, "Copying : " + std::string(row.target));
  ui_.WriteColoured(kBarColumn, 21, kWhite, kGreen, std::string(kBarCells + 1, '\xB1'));
  uint64_t copied = 0;
  uint16_t got = 0;
  // Ends on a read of 0 bytes and so runs at least once: an empty file still shows a full bar and
  // 100%.
  do {
    d.BlockRead(source, buffer, uint16_t(buffer.size()), &got);
    d.BlockWrite(target, buffer.first(got), got);
    copied += got;
    uint32_t cells = CopyShare(copied, total, kBarCells);
    ui_.WriteColoured(kBarColumn, 21, kWhite, kGreen, std::string(cells + 1, '\xDB'));
    std::string percent = std::to_string(CopyShare(copied, total, 100));
    percent.insert(0, 3 - std::min<size_t>(percent.size(), 3), ' ');
    ui_.WriteColoured(71, 21, kWhite, kGreen, percent + "%");
  } while (got != 0);
  ui_.CloseWindow();
  d.Close(source);
  d.Close(target);
}

bool Installer::InstallFromDisks() {
  platform::Dos& d = dos();
  ShowTitleBar();
  common::CountedString<80> target(kTargetPreset);
  ui_.ReadUpperLine(5, 11, 60, "Path : ", kSingle, target);
  const std::string source = d.GetCurrentDir();

  std::string target_dir;
  if (!EnterTargetDirectory(target.str(), source, target_dir)) {
    ui_.MessageBox(15, 15, kWhite, kGreen, kSingle, "Cannot create directory!");
    return false;
  }
  if (int e = d.ChDir(source)) d.RunError(e);

  platform::HeapBlock copy_buffer = d.GetMem(kCopyBufferBytes);
  ShowTitleBar();
  for (const DistributionFile& row : DistributionFiles)
    CopyDistributionFile(row, target_dir, d.Bytes(copy_buffer));
  d.FreeMem(copy_buffer, kCopyBufferBytes);
  if (int e = d.ChDir(target_dir)) d.RunError(e);

  common::ConfigRecord fresh;
  fresh.configSignature.Assign(common::kConfigSignatureText);
  fresh.videoAdapter = 0;
  ApplyConfiguration(fresh);
  return true;
}

}  // namespace installer
