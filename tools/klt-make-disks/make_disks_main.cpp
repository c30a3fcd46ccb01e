// klt-make-disks: the two distribution disks: the programs, VESA.LIB with its stand-ins, and
// the two halves of the magazine's KLT.LIB.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "installer/video_adapters.h"
#include "tools/lib/library_writer.h"

namespace fs = std::filesystem;

namespace {

// Builds the two disk folders from the command line's input files and reports failure through the
// exit code. main checks the arguments and the target folder before it removes anything, then
// copies the programs, packs one generated text per adapter row into VESA.LIB and splits the last
// input in two. The helpers throw on failure, as the filesystem calls do, and main's single catch
// turns that into a message and exit code 1.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, std::span<const uint8_t> bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// The text that stands in VESA.LIB for the driver of a table row.
std::string DriverStandIn(int row) {
  // Rows count from 1; a row without an entry gives an empty text.
  const installer::VideoAdapterEntry* entry = installer::AdapterRow(row);
  if (!entry) return {};
  return std::string(entry->driver) +
         "\r\n\r\n"
         "A stand-in of the KLT port for the resident VESA driver that the maker of this card\r\n"
         "shipped (" + std::string(entry->label) + "). The makers' programs are not ours to\r\n"
         "ship. When the start batch runs this file on the port's emulated PC, the PC's own\r\n"
         "resident VESA driver is loaded in its place and answers the VESA calls.\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: klt-make-disks DIST INSTALLER READER PROBE KLT.LIB\n"
      "Makes DIST/disk1 (INSTALL.EXE, KLT93.EXE, VESA.LIB, VIDPROBE.EXE, KLT.001)\n"
      "and DIST/disk2 (KLT.002), the two halves of KLT.LIB.\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  // Five arguments plus the program name. A wrong count gives 64, which tells a usage mistake from
  // the 1 of a failed run.
  if (argc != 6) {
    std::cerr << kUsage;
    return 64;
  }
  try {
    const fs::path dist = argv[1];
    const fs::path disk1 = dist / "disk1", disk2 = dist / "disk2";
    // Only the two disk folders are made anew: a DIST that holds anything else is some other
    // folder given by mistake, and nothing in it is removed.
    std::error_code ec;
    if (fs::exists(dist, ec)) {
      if (!fs::is_directory(dist, ec))
        throw std::runtime_error(dist.string() + " is not a folder");
      for (const fs::directory_entry& entry : fs::directory_iterator(dist)) {
        const fs::path name = entry.path().filename();
        if (name != "disk1" && name != "disk2")
          throw std::runtime_error(dist.string() + " holds " + name.string() +
                                   ": give an empty folder or one with only disk1 and disk2");
      }
    }
    // Old disks go only after the check above has passed, so a refused DIST keeps its contents.
    // Removing them first also keeps files of an earlier run off the new disks.
    fs::remove_all(disk1);
    fs::remove_all(disk2);
    fs::create_directories(disk1);
    fs::create_directories(disk2);
    const auto copy = fs::copy_options::overwrite_existing;
    fs::copy_file(argv[2], disk1 / "INSTALL.EXE", copy);
    fs::copy_file(argv[3], disk1 / "KLT93.EXE", copy);
    fs::copy_file(argv[4], disk1 / "VIDPROBE.EXE", copy);

    tools::LibraryWriter vesa;
    // Each row from 1 to kVideoAdapters must have an entry, because its driver name is read
    // without a test for null.
    for (int row = 1; row <= installer::kVideoAdapters; ++row) {
      std::string text = DriverStandIn(row);
      vesa.Add(std::string(installer::AdapterRow(row)->driver),
               std::vector<uint8_t>(text.begin(), text.end()));
    }
    vesa.Write(disk1 / "VESA.LIB");

    std::vector<uint8_t> library = ReadFile(argv[5]);
    // Rounded up, so an odd byte goes to the first disk: 7 bytes give 4 in KLT.001 and 3 in
    // KLT.002. Joined in that order the two files give the library again.
    const size_t half = (library.size() + 1) / 2;
    WriteFile(disk1 / "KLT.001", std::span(library).first(half));
    WriteFile(disk2 / "KLT.002", std::span(library).subspan(half));
  } catch (const std::exception& e) {
    std::cerr << "klt-make-disks: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
