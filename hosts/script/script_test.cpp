// Tests: parsing scripts into their timeline, and the messages for malformed lines.
#include "hosts/script/script.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hosts {
namespace {

using Kind = ScriptCommand::Kind;
constexpr uint64_t kMs = 1'000'000;

// Parses a script that is expected to be well formed. ADD_FAILURE records the error without
// leaving the test, so the remaining rows of a table still run. The empty Script returned then
// describes itself as "end@0".
Script Parsed(const std::string& text) {
  auto result = Script::Parse(text, "t.script");
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<Script>(result);
}

// One line per command: "kind@ms:line" and its arguments.
std::string Describe(const Script& script) {
  // Flattening the timeline into text lets one string comparison cover order, times, line numbers
  // and arguments, and a mismatch prints both timelines in readable form.
  std::string out;
  for (const ScriptCommand& c : script.commands()) {
    // Indexed by the enumerator's value, so the names must stand in the order of
    // ScriptCommand::Kind. A new kind needs its name at the same position.
    static const char* kNames[] = {"move",         "mickeys",     "press",      "release",
                                   "key",          "insert-disk", "screenshot", "dump-vram",
                                   "dump-palette", "dump-text"};
    out += kNames[int(c.kind)];
    // The division loses nothing here, since waits are whole milliseconds and a step is 50 ms.
    out += "@" + std::to_string(c.at_ns / kMs) + ":" + std::to_string(c.line);
    switch (c.kind) {
      case Kind::Move:
      case Kind::Mickeys:
        out += " " + std::to_string(c.x) + "," + std::to_string(c.y);
        break;
      case Kind::Press:
      case Kind::Release:
        out += " b" + std::to_string(int(c.button));
        // The position appears only for a press made by `click`, which is how the expected strings
        // tell it from a plain `press`.
        if (c.move_first) out += " at " + std::to_string(c.x) + "," + std::to_string(c.y);
        break;
      case Kind::Key: {
        char buffer[16];
        // Scan code, then character, both in hexadecimal: Enter reads "1C/0D".
        std::snprintf(buffer, sizeof buffer, " %02X/%02X", c.key.scan, c.key.ascii);
        out += buffer;
        break;
      }
      case Kind::InsertDisk:
        out += std::string(" ") + c.drive + std::to_string(c.disk);
        break;
      default:
        out += " " + c.path;
    }
    out += "\n";
  }
  // The end time is part of the string because a trailing `wait` creates no command and shows only
  // here: "wait 100" gives "end@100".
  return out + "end@" + std::to_string(script.end_ns() / kMs);
}

TEST(ScriptParse, BuildsTheTimeline) {
  struct Case {
    const char* text;
    const char* timeline;
  } cases[] = {
      {"", "end@0"},
      {"# only a comment\n\n   \n", "end@0"},
      {"wait 100", "end@100"},
      {"move 10 20", "move@0:1 10,20\nend@50"},
      {"MOVE -5 7\nmickeys 3 -4", "move@0:1 -5,7\nmickeys@50:2 3,-4\nend@100"},
      {"wait 1000\npress left\nrelease left", "press@1000:2 b0\nrelease@1050:3 b0\nend@1100"},
      {"click 100 200", "press@0:1 b0 at 100,200\nrelease@50:1 b0\nend@100"},
      {"click 1 2 right\nwait 10\nclick 3 4 middle",
       "press@0:1 b1 at 1,2\nrelease@50:1 b1\npress@110:3 b2 at 3,4\nrelease@160:3 b2\nend@210"},
      {"key Enter\nkey a", "key@0:1 1C/0D\nkey@50:2 1E/61\nend@100"},
      {"key #", "key@0:1 04/23\nend@50"},
      {"type Hi 1", "key@0:1 23/48\nkey@50:1 17/69\nkey@100:1 39/20\nkey@150:1 02/31\nend@200"},
      {"type  #x", "key@0:1 39/20\nkey@50:1 04/23\nkey@100:1 2D/78\nend@150"},
      {"insert-disk a 2\ninsert-disk B: 1", "insert-disk@0:1 A2\ninsert-disk@50:2 B1\nend@100"},
      {"screenshot shot.png\ndump-vram v.bin\ndump-palette p.bin\ndump-text t.bin",
       "screenshot@0:1 shot.png\ndump-vram@50:2 v.bin\ndump-palette@100:3 p.bin\n"
       "dump-text@150:4 t.bin\nend@200"},
      {"wait 500   # the fade\nmove 1 1 # there\r\nwait 0\n", "move@500:2 1,1\nend@550"},
      {"\twait 10\r\n\r\n  key\tF1", "key@10:3 3B/00\nend@60"},
      {"\xEF\xBB\xBFkey Esc", "key@0:1 01/1B\nend@50"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(Parsed(c.text)), c.timeline) << c.text;
}

TEST(ScriptParse, NamesFileAndLineOfAMalformedLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"jump 3", "t.script:1: unknown command 'jump'"},
      {"wait 10\nwait", "t.script:2: wait needs MS"},
      {"wait -1", "t.script:1: wait: '-1' is not a time in ms (0..86400000)"},
      {"wait 10ms", "t.script:1: wait: '10ms' is not a time in ms (0..86400000)"},
      {"wait 100000000", "t.script:1: wait: '100000000' is not a time in ms (0..86400000)"},
      {"wait 1 2", "t.script:1: unexpected '2' after wait MS"},
      {"move 1", "t.script:1: move X Y needs two numbers"},
      {"move x 1", "t.script:1: move X Y: 'x' is not a number (-32768..32767)"},
      {"mickeys 1 40000", "t.script:1: mickeys DX DY: '40000' is not a number (-32768..32767)"},
      {"press", "t.script:1: press needs left, right or middle"},
      {"release up", "t.script:1: release needs left, right or middle, not 'up'"},
      {"click 1 2 both", "t.script:1: click: button must be left, right or middle, not 'both'"},
      {"click 1 2 left x", "t.script:1: unexpected 'x' after click X Y B"},
      {"key", "t.script:1: key needs a key name"},
      {"key F13", "t.script:1: key: unknown key 'F13'"},
      {"key a b", "t.script:1: unexpected 'b' after key K"},
      {"type", "t.script:1: type needs TEXT"},
      {"type caf\xC3\xA9", "t.script:1: type: no key types the character C3h"},
      {"insert-disk A", "t.script:1: insert-disk needs a drive and a disk number"},
      {"insert-disk 1 1", "t.script:1: insert-disk: '1' is not a drive letter"},
      {"insert-disk A 0", "t.script:1: insert-disk: '0' is not a disk number (1..255)"},
      {"screenshot", "t.script:1: screenshot needs a file name"},
      {"dump-text # x", "t.script:1: dump-text needs a file name"},
      {"dump-vram a b", "t.script:1: unexpected 'b' after dump-vram FILE"},
      // The script's own text comes back escaped and cut short.
      {"\x1B[2J", "t.script:1: unknown command '\\x1B[2J'"},
      {"key \x1B]0;x\x07", "t.script:1: key: unknown key '\\x1B]0;x\\x07'"},
      {"wait 1 \xC2\x9B" "2J", "t.script:1: unexpected '\\xC2\\x9B2J' after wait MS"},
      {"jumpjumpjumpjumpjumpjumpjumpjumpjumpjumpjump",
       "t.script:1: unknown command 'jumpjumpjumpjumpjumpjumpjumpjumpjumpjump...'"},
  };
  for (const Case& c : cases) {
    auto result = Script::Parse(c.text, "t.script");
    // The assertion stops the test before std::get, which would throw if the script had parsed
    // after all.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.text;
    EXPECT_EQ(std::get<std::string>(result), c.error);
  }
}

// Size, a `type` line and the whole timeline are bounded: a script cannot exhaust memory or
// run the clock past what 64 bits hold.
TEST(ScriptParse, BoundsItsSizeTypeLinesAndTimeline) {
  // Seven waits of a day add up to 604,800,000 ms, exactly the limit, so alone they parse. One
  // command more goes over it: `key a` by its 50 ms step, `wait 1` by a single millisecond.
  std::string day_waits;
  for (int i = 0; i < 7; ++i) day_waits += "wait 86400000\n";
  // The rows come in pairs on either side of a bound. For the file size, "\nwait 1" is 7 bytes
  // long, so kMaxBytes - 7 leading '#' characters make a script of exactly kMaxBytes, and one more
  // is refused. For `type`, the 1024 characters do not include the blank after the word.
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  } cases[] = {
      {"type " + std::string(1024, 'a'), ""},
      {"type " + std::string(1025, 'a'),
       "t.script:1: type: the text has 1025 characters; at most 1024 fit on one line"},
      {day_waits, ""},
      {day_waits + "key a", "t.script:8: the script's time passes 604800000 ms (7 days) here"},
      {day_waits + "wait 1", "t.script:8: the script's time passes 604800000 ms (7 days) here"},
      {std::string(Script::kMaxBytes - 7, '#') + "\nwait 1", ""},
      {std::string(Script::kMaxBytes - 6, '#') + "\nwait 1",
       "t.script: the script has more than 262144 bytes"},
  };
  for (const Case& c : cases) {
    auto result = Script::Parse(c.text, "t.script");
    if (c.error.empty()) {
      // The streamed message is evaluated only when the expectation fails, so std::get does not
      // throw for a script that parsed.
      EXPECT_TRUE(std::holds_alternative<Script>(result)) << std::get<std::string>(result);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.error;
      EXPECT_EQ(std::get<std::string>(result), c.error);
    }
  }
  // The timeline's end stays where its commands are: nothing wraps.
  auto full = Script::Parse(day_waits + "", "t.script");
  // Equality, not just an upper bound: the seven waits must add up to the limit to the nanosecond.
  EXPECT_EQ(std::get<Script>(full).end_ns(), Script::kMaxTimelineNs);
}

TEST(ScriptLoad, AnEndlessFileIsRefusedWithoutBeingReadToItsEnd) {
  // The device delivers zero bytes without end, so this call returns only because Load stops
  // reading once the text is over the limit. The refusal itself comes from the size check in
  // Parse, before any line is looked at.
  auto endless = Script::Load("/dev/zero");
  ASSERT_TRUE(std::holds_alternative<std::string>(endless));
  EXPECT_EQ(std::get<std::string>(endless), "/dev/zero: the script has more than 262144 bytes");
}

TEST(ScriptLoad, ReadsAFileAndSaysWhenItCannot) {
  std::string path = testing::TempDir() + "load.script";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load opens it.
  std::ofstream(path) << "wait 20\nkey Esc\n";
  auto loaded = Script::Load(path);
  ASSERT_TRUE(std::holds_alternative<Script>(loaded));
  EXPECT_EQ(std::get<Script>(loaded).file(), path);
  // 20 ms of waiting plus the 50 ms step after the key.
  EXPECT_EQ(std::get<Script>(loaded).end_ns(), 70 * kMs);

  // The reason in the expected message is the system's text for a file that does not exist, so
  // this row depends on the platform's wording.
  auto missing = Script::Load(testing::TempDir() + "no-such.script");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing),
            testing::TempDir() + "no-such.script: cannot read (No such file or directory)");
}

}  // namespace
}  // namespace hosts
