// Drives: DOS drive letters on host folders, current directories and confined path lookup.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a DOS path leads on the host. Lookup is case-insensitive; names that do not exist
// yet are given in capitals, as DOS stores them.
struct ResolvedPath {
  int error = 0;               // DOS error number; 0 = the path is well-formed and confined
  char drive = 'C';
  std::vector<std::string> components;  // DOS names below the root, in capitals
  std::filesystem::path host;  // meaningful when error == 0
  bool exists = false;         // the last component exists (file or folder)
  bool parent_exists = false;  // every folder above the last component exists
  bool is_directory = false;
  bool other_object = false;   // the host holds something there that is no file or folder
  // Off an overlay: the permissions of the last component as the lookup found them.
  std::filesystem::perms permissions = std::filesystem::perms::unknown;
  // On a drive with an overlay: `host` is the upper copy when there is one, else the lower
  // file; a new name lies in the upper tree. `lower_only` says the last component exists
  // only below, so a write must copy it up to `upper` first.
  bool overlaid = false;
  bool lower_only = false;
  std::filesystem::path upper;   // where the last component lives (or would) in the overlay
  std::filesystem::path erased;  // the marker that hides a lower file the program erased
};

// Makes room in the overlay for the path's last component: its folders above in the upper
// tree, and no marker hiding it. False when a folder cannot be made.
bool PrepareUpper(const ResolvedPath& r);

class Drives {
 public:
  // C: on `working_dir`, the current drive.
  explicit Drives(const std::filesystem::path& working_dir);

  void Mount(char drive, std::vector<std::filesystem::path> folders);
  // Puts a copy-on-write overlay over disk `disk` (1-based) of `drive`: reads see the
  // overlay's files over the folder's, writes, new files and erasures land in `overlay`
  // (made when first needed) and never reach the folder. False when there is no such disk.
  bool SetOverlay(char drive, int disk, const std::filesystem::path& overlay);
  bool InsertDisk(char drive, int disk);
  int DiskCount(char drive) const;    // 0 when the drive is not mounted
  int CurrentDisk(char drive) const;  // from 1; 0 when the drive is not mounted
  bool IsMounted(char drive) const;
  void SetCurrentDrive(char drive);
  char current_drive() const { return current_; }

  // Resolves a DOS path ("C:\KLT\KLT.LIB", "..\X", "KLT.CFG"). Never leads outside the
  // drive's folder: ".." past the root, characters DOS refuses and links that lead out all
  // give an error.
  ResolvedPath Resolve(std::string_view dos_path) const;

  int ChDir(std::string_view path);  // also makes a drive given in the path current
  int MkDir(std::string_view path);
  std::string GetCurrentDir(char drive) const;

 private:
  struct Drive {
    std::vector<std::filesystem::path> disks;  // canonical host folders
    std::vector<std::filesystem::path> overlays;  // per disk; empty = none
    int disk = 0;                              // index of the disk that is in
    std::vector<std::string> cwd;              // current directory below the root
  };
  const Drive* Find(char drive) const;
  Drive* Find(char drive);

  std::array<Drive, 26> drives_;
  char current_ = 'C';
};

}  // namespace platform
