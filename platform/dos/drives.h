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
};

class Drives {
 public:
  // C: on `working_dir`, the current drive.
  explicit Drives(const std::filesystem::path& working_dir);

  void Mount(char drive, std::vector<std::filesystem::path> folders);
  bool InsertDisk(char drive, int disk);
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
    int disk = 0;                              // index of the disk that is in
    std::vector<std::string> cwd;              // current directory below the root
  };
  const Drive* Find(char drive) const;
  Drive* Find(char drive);

  std::array<Drive, 26> drives_;
  char current_ = 'C';
};

}  // namespace platform
