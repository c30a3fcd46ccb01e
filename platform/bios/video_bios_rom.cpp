// The video BIOS ROM at C000h: header, identification text or host ROM file, checksum.
#include "platform/bios/video_bios_rom.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <system_error>

namespace platform::video_rom {
namespace {

// The bytes of the host ROM file, refused with a message naming it.
std::vector<uint8_t> ReadRomFile(const std::string& path) {
  auto fail = [&](const std::string& why) {
    return std::runtime_error("video BIOS ROM file '" + path + "': " + why);
  };
  std::error_code ec;
  // The error_code overloads report through ec instead of throwing, so a failure leaves here as
  // the runtime_error that fail builds, with the path in it.
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) throw fail("cannot be opened (no such file)");
  if (!std::filesystem::is_regular_file(status)) throw fail("is not a regular file");
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) throw fail("cannot be read (" + ec.message() + ")");
  if (size == 0) throw fail("is empty");
  // Tested before the buffer is allocated. The limit of 8000h equals kStaticTable, so a file
  // copied to the start of the ROM cannot reach the tables in the upper half.
  if (size > kFileMax)
    throw fail("is " + std::to_string(size) + " bytes; a video BIOS ROM holds at most " +
               std::to_string(kFileMax));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size_t(size), 0);
  // A short read sets the stream's fail state, so a file that shrank since its size was taken is
  // refused, not padded with zeros.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
    throw fail("cannot be read");
  return bytes;
}

void PlaceId(std::span<uint8_t> rom, const std::string& id) {
  // The ending zero is not counted: from 40h (64) the longest id has 1936 characters, the last at
  // offset 1999 and the zero at 2000.
  if (kIdOffset + id.size() > kIdLimit)
    throw std::runtime_error("video BIOS id of " + std::to_string(id.size()) +
                             " characters does not fit in the ROM's first " +
                             std::to_string(kIdLimit) + " bytes");
  std::copy(id.begin(), id.end(), rom.begin() + kIdOffset);
  rom[kIdOffset + id.size()] = 0;
}

}  // namespace

std::string DefaultId(const MachineProfile& profile) {
  std::string card;
  switch (profile.video) {
    case VideoCard::Vga: card = "VGA"; break;
    case VideoCard::Ega: card = "EGA"; break;
    case VideoCard::Cga: card = "CGA"; break;
    case VideoCard::Mda: card = "MDA"; break;
  }
  std::string id = "KLT-PC " + card + " BIOS 1.0";
  if (profile.vesa_in_rom) id += ", VESA BIOS Extension 1.2";
  return id;
}

bool HasRom(const MachineProfile& profile) {
  return profile.video == VideoCard::Vga || profile.video == VideoCard::Ega ||
         profile.vesa_in_rom || !profile.video_bios_id.empty() ||
         !profile.video_bios_rom.empty();
}

bool LayOut(std::span<uint8_t> rom, const MachineProfile& profile) {
  // Filled before the HasRom test, so that a card without a ROM reads FFh throughout, and so do
  // the bytes behind a short host file.
  std::fill(rom.begin(), rom.end(), uint8_t(0xFF));
  if (!HasRom(profile)) return false;
  if (!profile.video_bios_rom.empty()) {
    std::vector<uint8_t> file = ReadRomFile(profile.video_bios_rom);
    std::copy(file.begin(), file.end(), rom.begin());
    // The id goes in after the copy, or the file would overwrite it. Returning false then keeps
    // the caller from sealing, which would change the last byte.
    if (!profile.video_bios_id.empty()) PlaceId(rom, profile.video_bios_id);
    return false;
  }
  std::fill(rom.begin(), rom.begin() + kStaticTable, uint8_t(0));
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = uint8_t(kSize / 512);
  rom[3] = 0xCB;  // RETF
  PlaceId(rom, profile.video_bios_id.empty() ? DefaultId(profile) : profile.video_bios_id);
  return true;
}

void WriteStaticFunctionalityTable(std::span<uint8_t> table) {
  //  00h modes 00h-07h   01h modes 08h-0Fh   02h modes 10h-13h (bit 3: 13h)
  //  07h scan lines: 200, 350, 400          08h/09h character blocks: all / active
  //  0Ah/0Bh other BIOS capabilities        0Eh save pointer functions
  static constexpr uint8_t kTable[16] = {0xFF, 0xE0, 0x0F, 0, 0, 0, 0, 0x07,
                                         0x08, 0x02, 0xFF, 0x0E, 0, 0, 0x3F, 0};
  std::copy(std::begin(kTable), std::end(kTable), table.begin());
}

void Seal(std::span<uint8_t> rom) {
  // Zeroed first so that its old value stays out of the sum: a sum ending in 34h gives CCh, and
  // 34h + CCh = 100h. Any later write to the ROM would spoil the total, so sealing comes last.
  rom.back() = 0;
  unsigned sum = std::accumulate(rom.begin(), rom.end(), 0u);
  rom.back() = uint8_t(-sum);
}

}  // namespace platform::video_rom
