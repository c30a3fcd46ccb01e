// TempFolder: a fresh host folder for a test's drives, removed with everything in it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Creates a uniquely named folder under the system's temporary directory and owns it until
// destruction, when it is deleted with its contents. Tests fill and inspect it through Write and
// Read, which take names relative to path_, and MakeReadOnly strips write permission from a file
// written earlier. The destructor therefore restores owner permissions throughout the tree before
// it removes it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "klt-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards pattern holds the name of the folder
    // that was made.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    // With links in the temporary path resolved, path() can be compared with other canonical
    // paths.
    path_ = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    // The error_code overloads report failure through ec instead of throwing, since an exception
    // leaving a destructor ends the process.
    std::error_code ec;
    // Read-only files inside must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add |
                                       std::filesystem::perm_options::nofollow,
                                   ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the same folder a second time, while the other object still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // An absolute name would replace path_ altogether, as the standard path operator does, so names
  // must be relative.
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes a host file (folders on the way are made).
  std::filesystem::path Write(std::string_view name, std::span<const uint8_t> bytes) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  std::filesystem::path Write(std::string_view name, std::string_view text) const {
    return Write(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  std::vector<uint8_t> Read(std::string_view name) const {
    // A file that cannot be opened yields an empty vector, the same result as an empty file.
    std::ifstream in(path_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Marks a host file read-only (no write bit for anyone).
  void MakeReadOnly(std::string_view name) const {
    std::filesystem::permissions(path_ / name,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace platform
