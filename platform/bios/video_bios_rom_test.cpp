// Tests of the video BIOS ROM at C000h: header, checksum, identification text, host ROM file.
#include "platform/bios/video_bios_rom.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "platform/bios/video_bios_test_support.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"

namespace platform {
namespace {

using namespace testing_video;

// The installer's match texts, shortest of each row (a longer one contains it).
const char* const kMatchTexts[] = {
    "Ahead", "Appian", "ATI Tech", "Boca",    "Chips", "Diamond", "Everex",  "Genoa",
    "Iris",  "Oak",    "Orchid",   "90C11",   "90C30", "90C31",   "90C00",   "PVGA1",
    "Paradise", "Perfect", "Sigma", "Trident", "Tseng", "Tseg Lab", "Video Seven"};

// Whether `text` lies, letters folded to capitals, within the ROM's first 2000 bytes.
bool InFirst2000Bytes(const Memory& mem, std::string text) {
  // The text is folded here and each ROM byte as it is compared, so case does not matter; the
  // uint8_t cast keeps a negative char away from toupper.
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  // The whole text must end inside the limit: five letters are last tried at 1995, covering 1995
  // to 1999.
  for (uint32_t p = 0; p + text.size() <= video_rom::kIdLimit; ++p) {
    size_t i = 0;
    while (i < text.size() &&
           std::toupper(mem.Read8(video_rom::kLinear + p + uint32_t(i))) == uint8_t(text[i]))
      ++i;
    if (i == text.size()) return true;
  }
  return false;
}

std::vector<uint8_t> RomBytes(const Memory& mem) {
  std::vector<uint8_t> rom(video_rom::kSize);
  mem.ReadBlock(video_rom::kLinear, rom);
  return rom;
}

TEST(VideoBiosRom, GeneratedRomsCarryTheSignatureAChecksumAndAnIdOfOurOwn) {
  for (const char* name : {"vga-vesa", "vga-novesa", "ega"}) {
    SCOPED_TRACE(name);
    MachineProfile p = *MachineProfile::Named(name);
    Machine m(p);
    std::vector<uint8_t> rom = RomBytes(m.memory());
    EXPECT_EQ(rom[0], 0x55);
    EXPECT_EQ(rom[1], 0xAA);
    // The size byte 80h stands for 128 blocks of 512 bytes, the full 64 KB over which the sum is
    // taken.
    EXPECT_EQ(rom[2] * 512u, video_rom::kSize);
    EXPECT_EQ(std::accumulate(rom.begin(), rom.end(), 0u) % 256, 0u);
    std::string id = ReadText(m.memory(), FarPtr{video_rom::kIdOffset, video_rom::kSegment});
    EXPECT_EQ(id, video_rom::DefaultId(p));
    EXPECT_TRUE(InFirst2000Bytes(m.memory(), id));
    for (const char* text : kMatchTexts) EXPECT_FALSE(InFirst2000Bytes(m.memory(), text)) << text;
  }
}

TEST(VideoBiosRom, CgaAndMdaHaveNoRomUnlessTheProfileGivesOne) {
  for (const char* name : {"cga", "mda"}) {
    SCOPED_TRACE(name);
    Machine plain(*MachineProfile::Named(name));
    std::vector<uint8_t> rom = RomBytes(plain.memory());
    EXPECT_EQ(std::count(rom.begin(), rom.end(), 0xFF), ptrdiff_t(rom.size()));
    MachineProfile p = *MachineProfile::Named(name);
    // An id alone makes HasRom true, so the same card now gets a generated ROM; its first word
    // reads AA55h because the low byte 55h comes first.
    p.video_bios_id = "Tseng";
    Machine tagged(p);
    EXPECT_EQ(tagged.memory().Read16(video_rom::kLinear), 0xAA55);
    EXPECT_TRUE(InFirst2000Bytes(tagged.memory(), "TSENG"));
  }
}

TEST(VideoBiosRom, TheProfilesIdIsPlacedWithinTheFirst2000Bytes) {
  MachineProfile p;
  p.video_bios_id = "ATI Technologies Inc";
  Machine m(p);
  EXPECT_EQ(ReadText(m.memory(), FarPtr{video_rom::kIdOffset, video_rom::kSegment}),
            "ATI Technologies Inc");
  EXPECT_TRUE(InFirst2000Bytes(m.memory(), "ati technologies inc"));
  EXPECT_FALSE(InFirst2000Bytes(m.memory(), "KLT-PC"));  // ours gives way

  // 2000 - 64 - 5 gives 1931 dots, and with the five letters 1936 characters, the most PlaceId
  // takes. One more makes the end 2001 and the constructor throws.
  p.video_bios_id = std::string(video_rom::kIdLimit - video_rom::kIdOffset - 5, '.') + "Tseng";
  Machine longest(p);  // ends at offset 1999 exactly
  EXPECT_TRUE(InFirst2000Bytes(longest.memory(), "Tseng"));
  p.video_bios_id += "!";
  // Caught by hand, not with a throw macro, so that the message can be checked for the limit as
  // well.
  try {
    Machine too_long(p);
    ADD_FAILURE() << "an id ending beyond 2000 bytes was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("2000"), std::string::npos) << e.what();
  }
}

TEST(VideoBiosRom, AHostRomFileBecomesTheRomAndTheTablesStayInTheUpperHalf) {
  TempFolder folder;
  // 24 KB leaves a gap below the 32 KB limit, where the FFh fill must still show. Neighbouring
  // bytes of the pattern differ by 7, so a copy shifted by one would not match.
  std::vector<uint8_t> file(0x6000);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + 1);
  file[0] = 0x55;
  file[1] = 0xAA;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the machine reads it.
  std::ofstream(folder / "vga.rom", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

  MachineProfile p;
  p.video_bios_rom = (folder / "vga.rom").string();
  Machine m(p);
  std::vector<uint8_t> rom = RomBytes(m.memory());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), rom.begin()));
  EXPECT_EQ(rom[file.size()], 0xFF);  // an empty EPROM beyond the file
  EXPECT_EQ(rom[video_rom::kFileMax - 1], 0xFF);
  FillBuffer(m);
  // Function 1Bh and the VESA call work from tables above the file's area, so they must answer as
  // with a generated ROM. ASSERT stops here because the pointer below is read from the block this
  // call fills.
  ASSERT_EQ(Int10(m, 0x1B0D).al(), 0x1B);
  FarPtr table = m.memory().ReadFarPtr(kBuffer.Linear());
  EXPECT_EQ(m.memory().Read8(table.Linear() + 2) & 0x08, 0x08);
  EXPECT_EQ(Int10(m, 0x4F00).ax, 0x004F);

  p.video_bios_id = "Video Seven Inc";  // given as well: placed over the file at 0040h
  Machine both(p);
  EXPECT_EQ(ReadText(both.memory(), FarPtr{video_rom::kIdOffset, video_rom::kSegment}),
            "Video Seven Inc");
  // file[2] is 2 * 7 + 1 = 15, where a generated header has 80h: the header stays the file's when
  // an id is given as well.
  EXPECT_EQ(both.memory().Read8(video_rom::kLinear + 2), file[2]);
}

TEST(VideoBiosRom, AnUnusableRomFileIsRefusedNamingIt) {
  TempFolder folder;
  auto write = [&](const char* name, size_t size) {
    std::ofstream out(folder / name, std::ios::binary);
    out << std::string(size, 'x');
    return (folder / name).string();
  };
  std::filesystem::create_directory(folder / "dir.rom");
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {(folder / "missing.rom").string(), "no such file"},
      {(folder / "dir.rom").string(), "not a regular file"},
      {write("empty.rom", 0), "empty"},
      {write("big.rom", video_rom::kFileMax + 1), "at most 32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MachineProfile p;
    p.video_bios_rom = c.path;
    try {
      Machine m(p);
      ADD_FAILURE() << "machine built";
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(c.path), std::string::npos) << what;
      EXPECT_NE(what.find(c.why), std::string::npos) << what;
    }
  }
  // Exactly 32768 bytes is the largest size accepted, one less than big.rom. Its bytes are all
  // 'x', so no 55h AAh signature is asked of a file.
  MachineProfile full;
  full.video_bios_rom = write("full.rom", video_rom::kFileMax);
  Machine m(full);
  EXPECT_EQ(m.memory().Read8(video_rom::kLinear + video_rom::kFileMax - 1), 'x');
}

}  // namespace
}  // namespace platform
