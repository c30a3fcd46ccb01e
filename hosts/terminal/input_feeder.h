// InputFeeder: the terminal's keys and mouse reports into the keyboard controller and mouse.
#pragma once

#include <cstdint>
#include <deque>

#include "hosts/script/keys.h"
#include "hosts/terminal/input_parser.h"

namespace platform {
class Machine;
}

namespace hosts {

// Keys wait here and go in one at a time while the controller is idle and the BIOS buffer
// has room, so that a pasted text is not cut at the buffer's 15 keys.
//
// Mouse: by default a report's cell is the driver position (cell x 8, the 80x25 screen
// standing in the middle of the terminal); relative, the pointer's moves from cell to cell
// move the driver's position instead, which suits programs that put the pointer back after
// each move. The wheel moves the position two cells up or down.
class InputFeeder {
 public:
  static constexpr size_t kBiosBufferKeys = 15;
  static constexpr int kCellPixels = 8;
  static constexpr int kWheelCells = 2;

  InputFeeder(platform::Machine& machine, bool relative) : machine_(machine), relative_(relative) {}

  // Keys and mouse reports; other events are the host's.
  void Apply(const TerminalEvent& event, int terminalColumns, int terminalRows);
  // Feeds what fits; returns how many keys went in.
  size_t FeedKeys();
  size_t waiting() const { return keys_.size(); }

 private:
  void ApplyMouse(const MouseReport& report, int terminalColumns, int terminalRows);

  platform::Machine& machine_;
  bool relative_;
  std::deque<BiosKey> keys_;
  uint8_t buttonsDown_ = 0;
  int lastColumn_ = 0, lastRow_ = 0;  // 0: no report yet
};

}  // namespace hosts
