// Tests of the installer: its main flow and menus, the video card's recognition, the driver,
// configuration and start batch it writes, and the installation from the two disks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "installer/installer.h"
#include "installer/textui/textui_test_support.h"
#include "installer/video_adapters.h"
#include "platform/dos/dos.h"
#include "platform/dos/temp_folder_test_support.h"
#include "tools/lib/library_writer.h"

namespace installer {
namespace {

using platform::TempFolder;
using testing::TestRig;
namespace fs = std::filesystem;

// Runs the installer on a test machine whose DOS drives are temporary host folders, and checks the
// screen, the standard output and the files it leaves. Most program tests fill the folders, call
// Start to build the machine, queue keys and checks, and then call Run, which plays that queue
// through RunInstaller. The queue has to be complete before Run, since the program takes its input
// from there. Tests of detection, text search, batch text and the copy bar's arithmetic call the
// functions directly instead.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Builds the 83 bytes of a KLT.CFG. The tests rely on the layout: video adapter in byte 31, sound
// device in 32, port in 33 and 34 with the low byte first, and spare[47] in byte 82, the last one.
std::vector<uint8_t> Record(uint8_t video, uint8_t sound, uint16_t port = 0) {
  common::ConfigRecord r;
  r.configSignature.Assign("an older record");
  r.videoAdapter = video;
  r.soundDevice = sound;
  r.outputPort = port;
  r.spare[47] = 0x5A;  // bytes of no meaning are kept as read
  auto b = r.ToBytes();
  return {b.begin(), b.end()};
}

// A VESA.LIB holding stand-ins for the given driver names ("<name> stand-in").
std::vector<uint8_t> VesaLib(std::initializer_list<std::string_view> drivers) {
  tools::LibraryWriter w;
  for (std::string_view d : drivers) w.Add(std::string(d), Bytes(std::string(d) + " stand-in"));
  return w.Build();
}

// The three folders belong to the fixture and not to the rig, so a test can call Start again and
// find the files its earlier run wrote.
class InstallerTest : public ::testing::Test {
 protected:
  // Replaces the rig together with anything still queued on it, so keys must be queued after this
  // call. Both disk folders share drive A:, which is why a test has to insert disk 2 itself.
  void Start(platform::MachineProfile profile = {}, char drive = 'C') {
    rig_ = std::make_unique<TestRig>(profile);
    dos().Mount('C', {c_.path()});
    dos().Mount('A', {disk1_.path(), disk2_.path()});
    dos().SetCurrentDrive(drive);
  }
  platform::Dos& dos() { return rig_->machine().dos(); }
  TestRig& rig() { return *rig_; }
  // Runs the whole program; the exit code of a run-time error stop, else 0.
  int Run() {
    // A run-time error stop arrives as ProcessExit. Returning its code from the handler skips the
    // check for leftover input, which applies only to runs that reach their normal end.
    try {
      RunInstaller(rig_->machine());
    } catch (const platform::ProcessExit& e) {
      return e.code;
    }
    EXPECT_EQ(rig_->pendingInput(), 0u) << "input left over";
    return 0;
  }
  // Main menu item n (1-based) from the top.
  void Main(int item) {
    // The menu opens on item 1 every time, so item n needs n - 1 presses of Down: Main(4) queues
    // three of them and then Enter.
    for (int i = 1; i < item; ++i) rig_->Key(Down);
    rig_->Key(Enter);
  }
  void Pick(int item) { Main(item); }  // sub-menus open on their first item too
  // Queues a check between the keys, so it sees the screen as it is at that point of the run.
  // Whatever the check captures by reference must live until Run returns.
  void Look(std::function<void()> look) {
    rig_->Probe([look = std::move(look)](platform::Machine&) { look(); });
  }
  std::string StatusVideo() { return Trimmed(rig_->Text(21, 6, 74)); }
  std::string StatusSound() { return Trimmed(rig_->Text(22, 6, 74)); }
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  static std::string Trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

  TempFolder c_, disk1_, disk2_;
  std::unique_ptr<TestRig> rig_;
};

// --- The video card's recognition ---------------------------------------------------------

TEST(FindInBytes, WholeTextWithinTheFirst2000BytesFoldedToCapitals) {
  struct Case {
    const char* what;
    size_t at;
    std::string_view rom_text, text;
    bool found;
  };
  // The limit counts bytes 0 to 1999. Ahead at 1995 ends at 1999 and is found, while at 1996 its
  // last letter lies at 2000 and it is not. AAhead needs the search to start again at the second A
  // after the first has failed.
  const Case cases[] = {
      {"small letters in the ROM", 100, "ati technologies inc", "ATI Technologies Inc", true},
      {"small letters in the text", 100, "TSENG", "tseng", true},
      {"ends at 1999", 1995, "Ahead", "Ahead", true},
      {"ends at 2000", 1996, "Ahead", "Ahead", false},
      {"lies at 1995..2004", 1995, "Trident 90", "Trident 90", false},
      {"after a failed partial match", 10, "AAhead", "Ahead", true},
      {"not there", 10, "Ahea", "Ahead", false},
  };
  for (const Case& c : cases) {
    // The ROM is much longer than the part searched, so a miss near byte 2000 comes from the limit
    // and not from the end of the data.
    std::vector<uint8_t> rom(32768, 0xFF);
    std::copy(c.rom_text.begin(), c.rom_text.end(), rom.begin() + std::ptrdiff_t(c.at));
    EXPECT_EQ(FindInBytes(rom, c.text), c.found) << c.what;
  }
}

TEST_F(InstallerTest, DetectionTakesTheFirstRowOfTheFirstPassThatMatches) {
  struct Case {
    const char* id;
    int row;
  };
  const Case cases[] = {
      {"ati technologies inc. mach32", 3},            // pass 1, before row 4's same texts
      {"TSENG ET4000", 29},                          // pass 3
      {"Oak Chips VGA", 15},                         // Oak is row 15's first text
      {"Video Seven Inc", 1},                        // row 30 is never tested
      {"Diamond Computer Systems SpeedStar", 8},
      {"", 1},                                       // our own ROM text names no maker
  };
  for (const Case& c : cases) {
    platform::MachineProfile p;
    p.video_bios_id = c.id;
    Start(p);
    TextUi ui(rig().machine());
    Installer in(ui);
    // Called without RunInstaller. A new Installer starts with ChosenVideo at 1, so a ROM without
    // a match also ends at 1.
    in.DetectVideoAdapter();
    EXPECT_EQ(in.ChosenVideo, c.row) << c.id;
    // Every pass opens a window of its own, which must be closed after a match as well.
    EXPECT_EQ(ui.windowStack().size(), 0u);
  }
}

// --- The main flow ----------------------------------------------------------------------

TEST_F(InstallerTest, FirstRunFromCDetectsShowsTheStatusAndSaves) {
  platform::MachineProfile p;
  // The folder of C: is empty, so without a KLT.CFG the adapter has to come from the ROM text.
  p.video_bios_id = "Trident MicroSystems Inc. TVGA";
  Start(p);
  Look([&] {
    EXPECT_EQ(rig().Text(2, 3, 36), std::string(kProgramTitle));
    EXPECT_EQ(rig().Text(2, 47, 78), std::string(kMakersNotice));
    EXPECT_EQ(StatusVideo(), "Video adapter  : Trident MicroSystems (Newest Driver)");
    EXPECT_EQ(StatusSound(), "Sound device   : No sound");
    EXPECT_EQ(Trimmed(rig().Text(23, 6, 74)), "Control device : Microsoft Mouse");
    EXPECT_EQ(Trimmed(rig().Text(11, 31, 50)), "Exit & Save");
    EXPECT_EQ(rig().Char(27, 7), 0xDA);  // the main menu's frame spans 27..52
    EXPECT_EQ(rig().Char(52, 13), 0xD9);
  });
  Main(kInstallOrSave);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos().stdout_text(), "Type KLT to start !\r\n");
  auto cfg = c_.Read("KLT.CFG");
  ASSERT_EQ(cfg.size(), 83u);
  // Row 26 is the detected adapter, and sound device 1 is the starting value nobody changed.
  EXPECT_EQ(cfg[31], 26);
  EXPECT_EQ(cfg[32], 1);
  // The signature is a counted string whose text begins at byte 1, so the 29 characters compared
  // are bytes 1 to 29.
  EXPECT_EQ(std::string(cfg.begin() + 1, cfg.begin() + 30), common::kConfigSignatureText);
  EXPECT_EQ(c_.Read("KLT.BAT"), Bytes(StartBatchText("TRIDENT1.EXE")));
  // The screen is cleared, the cursor home.
  EXPECT_EQ(rig().Char(1, 1), ' ');
  EXPECT_EQ(rig().Attr(40, 12), 0x07);
  EXPECT_EQ(rig().Cursor().column, 1);
  EXPECT_EQ(rig().Cursor().row, 1);
  // The batch and the record are written under temporary names first, and neither name may remain
  // after a good run.
  EXPECT_FALSE(fs::exists(c_ / "KLTBAT.$$$"));
  EXPECT_FALSE(fs::exists(c_ / "KLTCFG.$$$"));
}

TEST_F(InstallerTest, FromDriveAItemFourInstalls) {
  // Run without and with a KLT.CFG: the text of item 4 depends on the drive alone, not on whether
  // a configuration exists.
  for (bool with_cfg : {false, true}) {
    if (with_cfg) disk1_.Write("KLT.CFG", Record(3, 2, 0x42));
    Start({}, 'A');
    Look([&] { EXPECT_EQ(Trimmed(rig().Text(11, 31, 50)), "Install KLT") << with_cfg; });
    Main(kExit);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dos().stdout_text(), "");
  }
}

TEST_F(InstallerTest, SoundBlasterThenEscInTheVideoMenuThenSave) {
  c_.Write("KLT.CFG", Record(3, 1));
  c_.Write("VVESA.COM", "the working driver");
  Start();
  Look([&] { EXPECT_EQ(StatusVideo(), "Video adapter  : Ati Technologies Inc (Newest Driver)"); });
  Main(kChooseSound);
  Pick(5);
  Look([&] { EXPECT_EQ(StatusSound(), "Sound device   : Sound Blaster on 220H"); });
  Main(kChooseVideo);
  // Moves the highlight away from row 1 before Esc. Byte 31 must still be 3 afterwards, so neither
  // the opening row nor the highlighted one was taken over.
  rig().Key(Down);
  rig().Key(Esc);
  Main(kInstallOrSave);
  EXPECT_EQ(Run(), 0);
  auto cfg = c_.Read("KLT.CFG");
  EXPECT_EQ(cfg[31], 3);
  EXPECT_EQ(cfg[32], 5);
  // The record came in with port 0; choosing the Sound Blaster makes saving store 0x22C.
  EXPECT_EQ(cfg[33] | cfg[34] << 8, 0x22C);
  EXPECT_EQ(cfg[82], 0x5A);
  // The adapter is unchanged, so its driver must be left alone; this folder has no VESA.LIB to
  // bring it back from.
  EXPECT_EQ(c_.Read("VVESA.COM"), Bytes("the working driver"));
  EXPECT_EQ(c_.Read("KLT.BAT"), Bytes(StartBatchText("VVESA.COM")));
}

TEST_F(InstallerTest, NothingChangedWritesNothingButStillAdvises) {
  c_.Write("KLT.CFG", Record(3, 2));
  c_.Write("KLT.BAT", "the old batch");
  // The time also reveals a rewrite with the same bytes, which comparing the contents would miss.
  auto stamp = fs::last_write_time(c_ / "KLT.CFG");
  Start();
  Main(kChooseControl);  // only redraws
  Look([&] { EXPECT_EQ(Trimmed(rig().Text(23, 6, 74)), "Control device : Microsoft Mouse"); });
  Main(kChooseSound);
  rig().Key(Esc);
  Main(kInstallOrSave);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos().stdout_text(), "Type KLT to start !\r\n");
  EXPECT_EQ(c_.Read("KLT.CFG"), Record(3, 2));
  EXPECT_EQ(fs::last_write_time(c_ / "KLT.CFG"), stamp);
  EXPECT_EQ(c_.Read("KLT.BAT"), Bytes("the old batch"));
}

TEST_F(InstallerTest, ExitPrintsNothingAndWritesNothing) {
  Start();
  // Makes a real change first, so the empty folder at the end shows that Exit drops it.
  Main(kChooseSound);
  Pick(5);
  Main(kExit);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos().stdout_text(), "");
  EXPECT_TRUE(fs::is_empty(c_.path()));
}

TEST_F(InstallerTest, NoVgaShowsTheMessageFor1500Ms) {
  Start(testing::Profile("ega"));
  // No key is queued, since the program has to end by itself without a VGA card.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(rig().Text(11, 30, 51), "VGA card not found !!!");
  // This is the machine's own clock: the delay accounts for 1500 ms, and everything else may take
  // less than 100 ms.
  EXPECT_GE(rig().machine().now_ns(), 1500'000'000u);
  EXPECT_LT(rig().machine().now_ns(), 1600'000'000u);
  EXPECT_EQ(dos().stdout_text(), "");
  EXPECT_TRUE(fs::is_empty(c_.path()));
}

TEST_F(InstallerTest, RecordNumbersOutsideTheTablesFallBackToOne) {
  // Both numbers lie beyond their tables, which have 30 adapters and 5 sound devices.
  c_.Write("KLT.CFG", Record(77, 9));
  c_.Write("VESA.LIB", VesaLib({"AHEAD.EXE"}));
  Start();
  Look([&] {
    EXPECT_EQ(StatusVideo(), "Video adapter  : Ahead Systems");
    EXPECT_EQ(StatusSound(), "Sound device   : No sound");
  });
  Main(kInstallOrSave);
  EXPECT_EQ(Run(), 0);
  auto cfg = c_.Read("KLT.CFG");
  EXPECT_EQ(cfg[31], 1);
  EXPECT_EQ(cfg[32], 1);
  // The record still holds 77 while ChosenVideo is 1, so saving counts as a change of adapter and
  // takes the driver of row 1 out of VESA.LIB.
  EXPECT_EQ(c_.Read("AHEAD.EXE"), Bytes("AHEAD.EXE stand-in"));
}

// --- The driver ---------------------------------------------------------------------------

TEST_F(InstallerTest, ChangingTheAdapterSwapsTheDriver) {
  c_.Write("KLT.CFG", Record(3, 1));
  c_.Write("VVESA.COM", "old");
  // Holds the old driver as well as the new one, so the contents checked below show that the right
  // entry was taken.
  c_.Write("VESA.LIB", VesaLib({"VVESA.COM", "VVESAOLD.COM"}));
  Start();
  Main(kChooseVideo);
  Pick(4);
  Main(kInstallOrSave);
  EXPECT_EQ(Run(), 0);
  // The driver of the former adapter goes once the new one is in place.
  EXPECT_FALSE(fs::exists(c_ / "VVESA.COM"));
  EXPECT_EQ(c_.Read("VVESAOLD.COM"), Bytes("VVESAOLD.COM stand-in"));
  EXPECT_EQ(c_.Read("KLT.CFG")[31], 4);
  EXPECT_EQ(c_.Read("KLT.BAT"), Bytes(StartBatchText("VVESAOLD.COM")));
}

TEST_F(InstallerTest, AWorkingDriverStaysWhenNoNewOneCanBeHad) {
  struct Case {
    const char* what;
    std::vector<uint8_t> lib;  // empty: no VESA.LIB
  };
  // Starts from a library that does hold the wanted driver, so only the damaged page count can
  // keep it from being taken out.
  std::vector<uint8_t> bad_lead_in = VesaLib({"VVESAOLD.COM"});
  bad_lead_in[4] = bad_lead_in[5] = 0;  // 0 pages
  const Case cases[] = {
      {"no VESA.LIB", {}},
      {"no entry of the new name", VesaLib({"VVESA.COM"})},
      {"three bytes", Bytes("MZ\x01")},
      {"lead-in of 0 pages", bad_lead_in},
      {"not a library", std::vector<uint8_t>(20000, 0x41)},
  };
  for (const Case& k : cases) {
    // A folder for each case, so no driver or record of an earlier case can affect the next one.
    TempFolder folder;
    folder.Write("KLT.CFG", Record(3, 1));
    folder.Write("VVESA.COM", "old");
    if (!k.lib.empty()) folder.Write("VESA.LIB", k.lib);
    // Start would mount the fixture's folder as C:, so the rig is built by hand here.
    rig_ = std::make_unique<TestRig>();
    dos().Mount('C', {folder.path()});
    Main(kChooseVideo);
    Pick(4);
    Main(kInstallOrSave);
    EXPECT_EQ(Run(), 0) << k.what;
    // The old driver may go only after the new one has been written, so in all these cases it
    // survives.
    EXPECT_EQ(folder.Read("VVESA.COM"), Bytes("old")) << k.what;
    EXPECT_FALSE(fs::exists(folder / "VVESAOLD.COM")) << k.what;
    // The record and the batch follow the new choice even though its driver could not be had.
    EXPECT_EQ(folder.Read("KLT.CFG")[31], 4) << k.what;
    EXPECT_EQ(folder.Read("KLT.BAT"), Bytes(StartBatchText("VVESAOLD.COM"))) << k.what;
  }
}

TEST_F(InstallerTest, AFailedWriteLeavesTheOldConfigurationWhole) {
  c_.Write("KLT.CFG", Record(3, 1));
  // A directory already bears the temporary name, so creating a file of that name fails and
  // KLT.CFG itself is never reached.
  fs::create_directory(c_ / "KLTCFG.$$$");  // the new record cannot be written
  Start();
  Main(kChooseSound);
  Pick(5);
  Main(kInstallOrSave);
  EXPECT_EQ(Run(), platform::dos_error::kAccessDenied);
  EXPECT_EQ(c_.Read("KLT.CFG"), Record(3, 1));
  EXPECT_EQ(c_.Read("KLT.BAT"), Bytes(StartBatchText("VVESA.COM")));  // written first
  // The advice comes after saving, so a run stopped by an error prints nothing.
  EXPECT_EQ(dos().stdout_text(), "");
}

TEST(StartBatch, ThirtySevenLinesEachEndedByCrLf) {
  const std::string text = StartBatchText("AHEAD.EXE");
  const std::string expected =
      "@Echo off\r\nREM ***\r\nREM *** Quenlith V2.0 - by the KLT crew\r\nREM ***\r\n\r\n"
      "VIDPROBE\r\nIF ERRORLEVEL 2 GOTO VESAOK\r\n\r\nAHEAD.EXE\r\n\r\n:VESAOK\r\nKLT93.EXE\r\n\r\n"
      "IF ERRORLEVEL 4 GOTO CFGFILE\r\nIF ERRORLEVEL 3 GOTO LIBFILE\r\n"
      "IF ERRORLEVEL 2 GOTO MOUSE\r\nIF ERRORLEVEL 1 GOTO VESA\r\nGOTO END\r\n\r\n"
      ":VESA\r\nECHO ERROR: Vesa driver not installed!\r\nGOTO END\r\n\r\n"
      ":MOUSE\r\nECHO ERROR: Mouse driver not installed!\r\nGOTO END\r\n\r\n"
      ":LIBFILE\r\nECHO ERROR: KLT.LIB file not found!\r\nGOTO END\r\n\r\n"
      ":CFGFILE\r\nECHO ERROR: Config file not found!\r\nECHO Please, run INSTALL.EXE!\r\n"
      "GOTO END\r\n\r\n:END\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 37);
  // 0x1A is the character DOS text files may carry as an end mark.
  EXPECT_EQ(text.find('\x1A'), std::string::npos);
}

// --- The installation from the disks ----------------------------------------------------

class InstallFromDisksTest : public InstallerTest {
 protected:
  void MakeDisks() {
    disk1_.Write("INSTALL.EXE", "installer program");
    disk1_.Write("KLT93.EXE", "reader program");
    disk1_.Write("VESA.LIB", VesaLib({"AHEAD.EXE", "TSENG.COM"}));
    // An empty file takes the copy through its case of total 0.
    disk1_.Write("VIDPROBE.EXE", "");
    // With the buffer of 64000 bytes the first half needs reads of 64000, 64000 and 22000 bytes,
    // the second 64000 and 6001, so both cover full and partial blocks.
    std::vector<uint8_t> half1(150000), half2(70001);
    // The halves get different patterns, so a swapped, repeated or missing block shows up in the
    // comparison.
    for (size_t i = 0; i < half1.size(); ++i) half1[i] = uint8_t(i * 7);
    for (size_t i = 0; i < half2.size(); ++i) half2[i] = uint8_t(i * 13 + 1);
    disk1_.Write("KLT.001", half1);
    disk2_.Write("KLT.002", half2);
    // Read-only files in a folder without write permission act as write-protected disks: the
    // sources must open with read access alone.
    for (const char* f : {"INSTALL.EXE", "KLT93.EXE", "VESA.LIB", "VIDPROBE.EXE", "KLT.001"})
      disk1_.MakeReadOnly(f);
    disk2_.MakeReadOnly("KLT.002");
    std::filesystem::permissions(disk1_.path(), fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write, fs::perm_options::remove);
  }
  // Gives the folder of disk 1 its write permission back, without which its files could not be
  // removed or added to.
  void TearDown() override {
    fs::permissions(disk1_.path(), fs::perms::owner_all, fs::perm_options::add);
  }
  // Accepts or edits the path: Alt+D empties the field before `path` is typed.
  void Path(std::string_view path) {
    // An empty path leaves the preset in the field and only presses Enter.
    if (!path.empty()) {
      rig().Key(AltD);
      rig().Type(path);
    }
    rig().Key(Enter);
  }
};

TEST_F(InstallFromDisksTest, AFullInstallationAsksForTheSecondDisk) {
  MakeDisks();
  platform::MachineProfile p;
  p.video_bios_id = "Tseng Laboratories ET4000";
  Start(p, 'A');
  Main(kChooseSound);
  Pick(3);
  Main(kInstallOrSave);
  Look([&] {
    // The preset is written as c:\klt, but the field shows it in capitals, followed by its fill
    // character.
    EXPECT_EQ(rig().Text(11, 6, 19), "Path : C:\\KLT\xFA");
    EXPECT_EQ(rig().Char(5, 10), 0xDA);
    EXPECT_EQ(rig().Char(73, 12), 0xD9);
  });
  Path("");
  Look([&] {
    EXPECT_EQ(Trimmed(rig().Text(16, 26, 46)), "   INSERT DISK #2");
    EXPECT_EQ(rig().Char(47, 17), 0xD9);
    EXPECT_TRUE(fs::exists(c_ / "KLT" / "KLT.LIB"));  // the first half is in
  });
  rig().Key(' ');  // still disk 1: asked again
  Look([&] { EXPECT_EQ(Trimmed(rig().Text(16, 26, 46)), "   INSERT DISK #2"); });
  // Changes the disk while the second prompt is open, so the attempt after the next key finds
  // KLT.002.
  rig().Probe([](platform::Machine& m) { m.dos().InsertDisk('A', 2); });
  rig().Key(' ');
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(dos().stdout_text(), "Type KLT to start !\r\n");
  EXPECT_EQ(dos().GetCurrentDir(), "C:\\KLT");
  fs::path klt = c_ / "KLT";
  auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(klt / "SETUP.EXE"), disk1_.Read("INSTALL.EXE"));
  EXPECT_EQ(read(klt / "KLT93.EXE"), disk1_.Read("KLT93.EXE"));
  EXPECT_EQ(read(klt / "VESA.LIB"), disk1_.Read("VESA.LIB"));
  EXPECT_EQ(read(klt / "VIDPROBE.EXE"), std::vector<uint8_t>{});
  std::vector<uint8_t> lib = disk1_.Read("KLT.001");
  auto half2 = disk2_.Read("KLT.002");
  // The expected library is the two halves joined in table order, 220001 bytes in all.
  lib.insert(lib.end(), half2.begin(), half2.end());
  EXPECT_EQ(read(klt / "KLT.LIB"), lib);
  EXPECT_EQ(read(klt / "TSENG.COM"), Bytes("TSENG.COM stand-in"));
  auto cfg = read(klt / "KLT.CFG");
  ASSERT_EQ(cfg.size(), 83u);
  EXPECT_EQ(cfg[31], 29);
  EXPECT_EQ(cfg[32], 3);
  // Sound device 3 is the Covox on LPT1, stored with the port 0x378.
  EXPECT_EQ(cfg[33] | cfg[34] << 8, 0x378);
  EXPECT_EQ(read(klt / "KLT.BAT"), Bytes(StartBatchText("TSENG.COM")));
  // Six table rows make five files, since two of them feed KLT.LIB; the driver, KLT.CFG and
  // KLT.BAT bring the count to eight. A leftover temporary file would make it nine.
  EXPECT_EQ(std::distance(fs::directory_iterator(klt), fs::directory_iterator()), 8);
  EXPECT_EQ(dos().MaxAvail(), dos().MemAvail());  // the copy buffer went back
}

TEST_F(InstallFromDisksTest, AllFilesAtHandAndInstallingAgainReplacesEverything) {
  MakeDisks();
  // MakeDisks took the write permission away, and adding KLT.002 to disk 1 needs it.
  fs::permissions(disk1_.path(), fs::perms::owner_all, fs::perm_options::add);
  fs::copy_file(disk2_ / "KLT.002", disk1_ / "KLT.002");
  for (int run = 1; run <= 2; ++run) {
    Start({}, 'A');
    Main(kInstallOrSave);
    Path("C:\\MAG");
    EXPECT_EQ(Run(), 0) << run;  // no disk prompt: no key left unread
    // 150000 + 70001 bytes, on the second run too: KLT.001 creates the library anew, so the second
    // half is not appended to the old file.
    EXPECT_EQ(fs::file_size(c_ / "MAG" / "KLT.LIB"), 220001u) << run;
    EXPECT_EQ(c_.Read("MAG/AHEAD.EXE"), Bytes("AHEAD.EXE stand-in"));
  }
}

TEST_F(InstallFromDisksTest, TargetsThatCannotOrMustNotBeUsedInstallNothing) {
  struct Case {
    const char* what;
    std::string_view path;
  };
  const Case cases[] = {
      {"two new levels", "C:\\NEW\\KLT"},
      {"on the source disk", "A:\\KLT"},
      {"the other floppy drive", "B:\\"},
      {"relative, on drive A:", "KLT"},
      {"no such drive", "D:\\KLT"},
      {"the source folder under another drive", "E:\\"},
  };
  for (const Case& k : cases) {
    MakeDisks();
    Start({}, 'A');
    dos().Mount('E', {disk1_.path()});
    Main(kInstallOrSave);
    Path(k.path);
    Look([&] { EXPECT_EQ(rig().Text(16, 16, 39), "Cannot create directory!") << k.what; });
    rig().Key(Enter);
    EXPECT_EQ(Run(), 0) << k.what;
    EXPECT_EQ(dos().stdout_text(), "Nothing was installed.\r\n") << k.what;
    EXPECT_TRUE(fs::is_empty(c_.path())) << k.what;
    EXPECT_EQ(disk1_.Read("KLT93.EXE"), Bytes("reader program")) << k.what;
    EXPECT_EQ(dos().GetCurrentDir(), "A:\\") << k.what;
    // Called by hand so that the next round's MakeDisks can write to the folder again.
    TearDown();
  }
}

TEST_F(InstallFromDisksTest, EscKeepsThePresetInCapitals) {
  MakeDisks();
  fs::permissions(disk1_.path(), fs::perms::owner_all, fs::perm_options::add);
  fs::copy_file(disk2_ / "KLT.002", disk1_ / "KLT.002");
  Start({}, 'A');
  Main(kInstallOrSave);
  rig().Type("xyz");
  // InstallFromDisks does not ask which key ended the field, so Esc drops the typed text but the
  // installation goes on with the preset.
  rig().Key(Esc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos().GetCurrentDir(), "C:\\KLT");
  EXPECT_TRUE(fs::exists(c_ / "KLT" / "KLT.CFG"));
}

TEST(CopyShare, RoundedHalfUpIn64BitsAndCompleteForEmptyFiles) {
  struct Case {
    uint64_t done, total;
    uint32_t scale, share;
  };
  // 1 of 80 at scale 40 is exactly one half and rounds up to 1, while 1 of 81 falls just short and
  // gives 0. 4000000000 x 100 no longer fits 32 bits, and 70001 of 70000 stays at the full 40.
  const Case cases[] = {
      {0, 0, 40, 40},            {0, 0, 100, 100},         {64000, 64000, 40, 40},
      {1, 80, 40, 1},            {1, 81, 40, 0},           {64000, 150000, 100, 43},
      {3, 8, 100, 38},           {1, 200, 100, 1},         {4000000000u, 4294967295u, 100, 93},
      {4294967295u, 4294967295u, 100, 100},                {70001, 70000, 40, 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CopyShare(c.done, c.total, c.scale), c.share) << c.done << "/" << c.total;
}

}  // namespace
}  // namespace installer
