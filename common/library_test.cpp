// Tests of the library reader: opening, lookup, seeking and reading, and broken files.
#include "common/library.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "tools/lib/library_writer.h"

namespace common {
namespace {

using platform::ProcessExit;
using tools::LibraryLayout;
using tools::LibraryWriter;

// The step of 7 is odd, so the values repeat only after 256 bytes and a read that starts a few
// bytes off gives different data.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

// Stores the value low byte first, as the directory does. Negative numbers are passed in two's
// complement: 0xFFFFFFF0 becomes F0 FF FF FF, which the reader takes as -16.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The library keeps a reference to the machine, so lib is declared after it and destroyed before
// it. Changes to the profile count only until the first call of Lib() or Open().
struct LibraryTest : ::testing::Test {
  platform::TempFolder folder;
  platform::MachineProfile profile;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<Library> lib;

  // Builds the machine on first use, so that a test can set the heap size in the profile
  // beforehand. Later calls give the same Library, whose directory block is then used again by
  // each open.
  Library& Lib() {
    if (!machine) {
      machine = std::make_unique<platform::Machine>(profile);
      machine->dos().Mount('C', {folder.path()});
      lib = std::make_unique<Library>(*machine);
      lib->InitLibrary();
    }
    return *lib;
  }
  // Writes KLT.LIB and opens it.
  bool Open(const std::vector<uint8_t>& bytes) {
    folder.Write("KLT.LIB", bytes);
    return Lib().OpenLibrary("KLT.LIB");
  }
  // A buffer of 0 means one as large as the count; another value lets a test ask for more than the
  // buffer holds. It uses lib directly, so Lib() or Open() must have run before. The result is cut
  // to the bytes really read.
  std::vector<uint8_t> Read(uint16_t count, size_t buffer = 0) {
    std::vector<uint8_t> buf(buffer ? buffer : count);
    uint16_t got = 0;
    lib->ReadEntry(buf, count, got);
    buf.resize(got);
    return buf;
  }
};

// A run-time error of the emulated program arrives as a ProcessExit exception. This turns it into
// its exit code, and gives nullopt when the call returns normally, whatever its result was.
std::optional<int> ExitOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessExit& e) {
    return e.code;
  }
  return std::nullopt;
}

TEST_F(LibraryTest, OpensEveryValidLayoutAndRefusesBrokenOnes) {
  LibraryWriter w;
  w.Add("MENU.MNU", Pattern(300, 1));
  w.Add("KLT.001", Pattern(40, 2));
  LibraryLayout plain;
  LibraryLayout short_lead;
  short_lead.lead_in = 100;  // pages 1, lastPage 100
  LibraryLayout long_lead;
  long_lead.lead_in = 1024;  // pages 3, lastPage 0: a lastPage of 0 adds nothing
  LibraryLayout exe;
  exe.executable = std::vector<uint8_t>(700, 0x90);
  exe.executable[0] = 'M', exe.executable[1] = 'Z';
  // The reader finds the end of the executable from these fields: 700 % 512 = 188 fits in the low
  // byte, and with 2 pages L = (2 - 1) * 512 + 188 = 700.
  exe.executable[2] = 700 % 512, exe.executable[3] = 0;
  exe.executable[4] = 2, exe.executable[5] = 0;
  LibraryLayout spaced;
  spaced.gap = 33;
  spaced.trailing = 999;
  spaced.fill = 0xAA;

  auto with = [&](const LibraryLayout& layout, const std::function<void(std::vector<uint8_t>&)>& patch) {
    std::vector<uint8_t> b = w.Build(layout);
    if (patch) patch(b);
    return b;
  };
  // Offset of the signature's length byte; the text begins one byte later. The cases below damage
  // or cut the file relative to it and to the end of the directory.
  const uint32_t sig = LibraryWriter::LeadInLength(plain);
  const uint32_t dir_end = LibraryWriter::DirectoryOffset(plain) + kDirectoryBytes;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
    bool has_data = true;  // the entries' bytes are in the file
  } cases[] = {
      {"own header", w.Build(plain), true},
      {"lead-in of 100", w.Build(short_lead), true},
      {"lead-in of 1024", w.Build(long_lead), true},
      {"executable in front", w.Build(exe), true},
      {"gaps and extra bytes", w.Build(spaced), true},
      {"ends right after the directory", with(plain, [&](auto& b) { b.resize(dir_end); }), true, false},
      {"directory one byte short", with(plain, [&](auto& b) { b.resize(dir_end - 1); }), false},
      {"signature length 21", with(plain, [&](auto& b) { b[sig] = 21; }), false},
      {"signature length 23", with(plain, [&](auto& b) { b[sig] = 23; }), false},
      {"signature misspelt", with(plain, [&](auto& b) { b[sig + 1] = 'm'; }), false},
      {"file ends in the signature", with(plain, [&](auto& b) { b.resize(sig + 22); }), false},
      {"signature looked for at the wrong place", with(plain, [&](auto& b) { b[2] = 1; }), false},
  };
  // One Library opens all the files in turn, so a refused file that follows a good one also shows
  // that OpenLibrary clears the open state before it checks anything.
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.bytes), c.opens) << c.what;
    EXPECT_EQ(lib->LibraryIsOpen(), c.opens) << c.what;
    if (c.opens) {
      EXPECT_TRUE(lib->SelectEntry("KLT.001")) << c.what;
      // Asking for 100 bytes of a 40-byte entry must stop at its size. The file cut after its
      // directory still opens, because opening reads nothing behind it, but then the read gives no
      // bytes.
      EXPECT_EQ(Read(100), c.has_data ? Pattern(40, 2) : std::vector<uint8_t>{}) << c.what;
    }
  }
}

TEST_F(LibraryTest, MissingReadOnlyAndTinyFiles) {
  // This call also creates lib, which the lines below use directly. A missing file is an ordinary
  // false, not a run-time error.
  EXPECT_FALSE(Lib().OpenLibrary("KLT.LIB"));
  LibraryWriter w;
  folder.Write("RO.LIB", w.Build());
  folder.MakeReadOnly("RO.LIB");
  EXPECT_FALSE(lib->OpenLibrary("RO.LIB"));  // the default mode asks for write access
  // The explicit length 5 is needed because the text contains a zero byte. The file is one byte
  // short of the 6-byte header, and that read passes no count back, so it ends the program.
  folder.Write("TINY.LIB", std::string("MZ\x01\x00\x01", 5));
  EXPECT_EQ(ExitOf([&] { lib->OpenLibrary("TINY.LIB"); }), 100);
}

TEST_F(LibraryTest, LeadInArithmeticWrapsInSixteenBitsOrIsCheckedForTheInstaller) {
  LibraryWriter w;
  w.Add("A", {1, 2, 3});
  // pages 0, lastPage 10: L = (0 - 1) * 512 + 10 = 65034 modulo 65536.
  LibraryLayout wrapped;
  // The signature really lies at 65034; the header is then overwritten so that the reader gets
  // there only by wrapping.
  wrapped.lead_in = 65034;
  std::vector<uint8_t> b = w.Build(wrapped);
  b[2] = 10, b[3] = 0, b[4] = 0, b[5] = 0;
  EXPECT_TRUE(Open(b));
  lib->checked_arithmetic = true;
  EXPECT_EQ(ExitOf([&] { lib->OpenLibrary("KLT.LIB"); }), 215);

  struct Case {
    uint16_t last_page, pages;
    std::optional<int> checked_exit;
  } cases[] = {{10, 0, 215}, {0, 129, 215}, {512, 128, 215}, {511, 128, std::nullopt}, {6, 1, std::nullopt}};
  // Limits of the check: 129 pages exceed 128; 128 pages with 512 give 127 * 512 + 512 = 65536,
  // one too many, while 511 gives 65535 and passes. A nullopt row says only that the program goes
  // on, not that the library opens.
  for (const Case& c : cases) {
    std::vector<uint8_t> h = w.Build();
    h[2] = uint8_t(c.last_page), h[3] = uint8_t(c.last_page >> 8);
    h[4] = uint8_t(c.pages), h[5] = uint8_t(c.pages >> 8);
    folder.Write("KLT.LIB", h);
    EXPECT_EQ(ExitOf([&] { lib->OpenLibrary("KLT.LIB"); }), c.checked_exit) << c.pages;
  }
}

TEST_F(LibraryTest, LookupFoldsTheAskedNameToCapitalsOnly) {
  LibraryWriter w;
  w.Add("MENU.MNU", {1});
  w.Add("menu.mnu", {2});   // stored in small letters: found by no name at all
  w.Add("DUP", {3});
  w.Add("DUP", {4});        // the lower slot wins
  w.Add("ABCDEFGHIJKL", {5});
  w.Add("", {6});           // the first empty name (slot 5, before the unused slots)
  w.Add("X-1_\x8F", {7});   // no other character than a..z changes
  ASSERT_TRUE(Open(w.Build()));
  struct Case {
    const char* name;
    std::optional<uint8_t> first_byte;
  } cases[] = {{"menu.mnu", 1}, {"MENU.MNU", 1}, {"Menu.Mnu", 1}, {"DUP", 3}, {"dup", 3},
               {"ABCDEFGHIJKL", 5}, {"abcdefghijklm", std::nullopt}, {"ABCDEFGHIJKLM", std::nullopt},
               {"", 6}, {"x-1_\x8F", 7}, {"X-1_\xAF", std::nullopt}, {"MENU", std::nullopt}};
  // Each entry holds a different single byte, so the byte read tells which slot was chosen. MENU
  // finds nothing because the stored length must be equal too; a common beginning is not enough.
  for (const Case& c : cases) {
    bool found = lib->SelectEntry(c.name);
    EXPECT_EQ(found, c.first_byte.has_value()) << c.name;
    if (found && c.first_byte) {
      EXPECT_EQ(Read(1), std::vector<uint8_t>{*c.first_byte}) << c.name;
    }
  }
}

TEST_F(LibraryTest, SlotWithALengthByteAbove12MatchesNothing) {
  LibraryWriter w;
  w.Add("ABCDEFGHIJKL", {1});
  w.Add("LAST", {2});
  std::vector<uint8_t> b = w.Build();
  const uint32_t slot0 = LibraryWriter::SlotOffset({}, 0);
  const uint32_t slot255 = LibraryWriter::SlotOffset({}, 255);
  b[slot0] = 13;                  // its 13th character would be the offset's first byte
  b[slot255] = 255;               // the last slot: 255 characters would run past the directory
  ASSERT_TRUE(Open(b));
  // This lookup finds no match and so walks all 256 slots, passing both damaged ones.
  EXPECT_FALSE(lib->SelectEntry("ABCDEFGHIJKL"));
  // A name of 13 characters is refused for its length before any slot is looked at, so the offset
  // byte is never compared as a character.
  EXPECT_FALSE(lib->SelectEntry(std::string("ABCDEFGHIJKL") + char(b[slot0 + 13])));
  EXPECT_TRUE(lib->SelectEntry("LAST"));
}

TEST_F(LibraryTest, FailedSelectKeepsTheCurrentEntryAndItsPosition) {
  LibraryWriter w;
  const std::vector<uint8_t> a = Pattern(10, 0);
  w.Add("A", a);
  ASSERT_TRUE(Open(w.Build()));
  EXPECT_EQ(lib->EntrySize(), 0);  // nothing selected yet
  EXPECT_EQ(lib->entry_offset(), 0);
  ASSERT_TRUE(lib->SelectEntry("A"));
  EXPECT_EQ(Read(4), std::vector<uint8_t>(a.begin(), a.begin() + 4));
  // SelectEntry changes the offset, size and position only once a slot matches, so the next read
  // goes on with bytes 4 to 9 of A.
  EXPECT_FALSE(lib->SelectEntry("B"));
  EXPECT_EQ(lib->position(), 4);
  EXPECT_EQ(Read(100), std::vector<uint8_t>(a.begin() + 4, a.end()));
}

TEST_F(LibraryTest, SeekClampsAndReadsStopAtTheEntryEnd) {
  LibraryWriter w;
  // The neighbours on both sides have other contents, so a read that leaves E1000 would show up as
  // wrong bytes.
  w.Add("BEFORE", Pattern(50, 9));
  w.Add("E1000", Pattern(1000, 3));
  w.Add("AFTER", Pattern(50, 5));
  ASSERT_TRUE(Open(w.Build()));
  const std::vector<uint8_t> e = Pattern(1000, 3);
  struct Case {
    int32_t seek;
    uint16_t count;
    int32_t position_after_seek;
    uint16_t got;
  } cases[] = {
      {0, 10, 0, 10},    {1000, 10, 1000, 0},  // at the end: nothing more
      {5000, 10, 999, 1},                      // past the end: the last byte
      {900, 4096, 900, 100}, {999, 1, 999, 1}, {1001, 5, 999, 1},
      {-5, 3, 0, 3},                           // a position never lies before the entry
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(lib->SelectEntry("E1000"));
    // Position 1000 equals the size and is kept, but 1001 is greater and becomes 1000 - 1 = 999,
    // where one byte is left to read.
    lib->SeekEntry(c.seek);
    EXPECT_EQ(lib->position(), c.position_after_seek) << c.seek;
    std::vector<uint8_t> got = Read(c.count);
    ASSERT_EQ(got.size(), c.got) << c.seek;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), e.begin() + c.position_after_seek)) << c.seek;
    // The position moves by the bytes received, not by those asked for: from 900 with a count of
    // 4096 it ends at 1000.
    EXPECT_EQ(lib->position(), c.position_after_seek + c.got);
  }
}

TEST_F(LibraryTest, ReadsNeverPassTheBufferAndSurviveOtherFileAccess) {
  LibraryWriter w;
  const std::vector<uint8_t> e = Pattern(5000, 1);
  w.Add("E", e);
  ASSERT_TRUE(Open(w.Build()));
  ASSERT_TRUE(lib->SelectEntry("E"));
  // The read takes the least of the count 4096, the 5000 bytes left and the buffer's 10, so the
  // position is then 10.
  std::vector<uint8_t> got = Read(4096, 10);  // a count larger than the buffer
  EXPECT_EQ(got, std::vector<uint8_t>(e.begin(), e.begin() + 10));
  // Another file read in between does not move the entry's position.
  folder.Write("OTHER.DAT", Pattern(100, 0));
  platform::DosFile other;
  ASSERT_EQ(machine->dos().Reset(other, "OTHER.DAT", 1), 0);
  std::vector<uint8_t> tmp(50);
  machine->dos().BlockRead(other, tmp, 50);
  // ReadEntry seeks to its own position before it reads, so it goes on at byte 10.
  EXPECT_EQ(Read(5), std::vector<uint8_t>(e.begin() + 10, e.begin() + 15));
}

TEST_F(LibraryTest, BrokenDirectoryValuesGiveShortReadsNeverReadsOutsideTheFile) {
  LibraryWriter w;
  w.Add("EMPTY", {});
  w.Add("PASTEND", Pattern(10, 0));
  w.Add("LONG", Pattern(10, 0));
  w.Add("NEGOFF", Pattern(10, 0));
  w.Add("NEGSIZE", Pattern(10, 0));
  w.Add("MINSIZE", Pattern(10, 0));
  w.Add("TAIL", Pattern(20, 4));
  std::vector<uint8_t> b = w.Build();
  const uint32_t file_size = uint32_t(b.size());
  auto slot = [&](size_t i) { return LibraryWriter::SlotOffset({}, i); };
  // In a slot the offset lies at byte 13, behind the length byte and 12 name places, and the size
  // at byte 17.
  Put32(b, slot(1) + 13, file_size + 1000);  // offset past the end of the file
  Put32(b, slot(2) + 17, 0x7FFFFFFF);          // size past the end of the file
  Put32(b, slot(3) + 13, 0xFFFFFFF0);          // offset -16
  Put32(b, slot(4) + 17, 0xFFFFFFFF);          // size -1
  Put32(b, slot(5) + 17, 0x80000000);          // the most negative size
  ASSERT_TRUE(Open(b));
  struct Case {
    const char* name;
    int32_t seek;
    int32_t position;
    size_t got;
  } cases[] = {
      {"EMPTY", 0, 0, 0},   {"EMPTY", 5, 0, 0},  // never -1
      {"PASTEND", 0, 0, 0}, {"PASTEND", 3, 3, 0},
      {"LONG", 0, 0, 60},  // its own bytes and all behind it, up to the file end
      {"NEGOFF", 0, 0, 0},  {"NEGOFF", 20, 9, 0},
      {"NEGSIZE", 0, 0, 0}, {"NEGSIZE", 7, 0, 0},
      {"MINSIZE", 0, 0, 0}, {"MINSIZE", 7, 0, 0},  // size - 1 must not overflow
  };
  // LONG gets 60 bytes: its own 10, 10 each of NEGOFF, NEGSIZE and MINSIZE, and 20 of TAIL. NEGOFF
  // sought to 20 is held at 9, but -16 + 9 = -7 still lies before the file, so nothing is read.
  for (const Case& c : cases) {
    ASSERT_TRUE(lib->SelectEntry(c.name));
    lib->SeekEntry(c.seek);
    EXPECT_EQ(lib->position(), c.position) << c.name << " " << c.seek;
    EXPECT_EQ(Read(4096).size(), c.got) << c.name << " " << c.seek;
  }
}

TEST_F(LibraryTest, DirectoryLivesInAHeapBlockOfItsOwn) {
  // Must be set before Lib() builds the machine. The directory takes 10752 of the 20000 bytes, and
  // all of them must be free again after DoneLibrary.
  profile.heap_bytes = 20000;
  Lib();
  EXPECT_EQ(machine->dos().MaxAvail(), 20000u - kDirectoryBytes);
  lib->DoneLibrary();
  EXPECT_EQ(machine->dos().MaxAvail(), 20000u);
  // The empty name is the strictest question here, since it would match any slot with a length
  // byte of 0 if the freed block were still searched.
  EXPECT_FALSE(lib->SelectEntry(""));  // no directory any more

  platform::MachineProfile small;
  // Eight bytes less than the directory needs, so taking the block ends the program with run-time
  // error 203, heap overflow.
  small.heap_bytes = kDirectoryBytes - 8;
  platform::Machine tight(small);
  Library l(tight);
  EXPECT_EQ(ExitOf([&] { l.InitLibrary(); }), 203);
}

}  // namespace
}  // namespace common
