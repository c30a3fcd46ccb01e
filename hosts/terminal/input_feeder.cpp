// InputFeeder: keys into the keyboard controller, mouse reports into the mouse driver.
#include "hosts/terminal/input_feeder.h"

#include <algorithm>

#include "hosts/captures/frame.h"
#include "platform/host_io.h"

namespace hosts {

// A key joins the end of the queue even when the controller is free, so it cannot overtake keys
// still waiting. Events of other kinds are ignored here.
void InputFeeder::Apply(const TerminalEvent& event, int terminalColumns, int terminalRows) {
  if (event.kind == TerminalEvent::Kind::Key) {
    keys_.push_back(event.key);
    FeedKeys();
  } else if (event.kind == TerminalEvent::Kind::Mouse) {
    ApplyMouse(event.mouse, terminalColumns, terminalRows);
  }
}

// Keys that do not fit stay queued until the next call, so the host has to call again as the
// program reads its keys.
size_t InputFeeder::FeedKeys() {
  platform::HostIo io(machine_);
  size_t fed = 0;
  // Checked anew for each key, since the one just sent may still be in flight or have filled the
  // buffer.
  while (!keys_.empty() && !io.key_in_flight() && io.bios_keys_buffered() < kBiosBufferKeys) {
    const BiosKey k = keys_.front();
    keys_.pop_front();
    io.Key(k.scan, k.ascii);
    ++fed;
  }
  return fed;
}

void InputFeeder::ApplyMouse(const MouseReport& report, int terminalColumns, int terminalRows) {
  platform::HostIo io(machine_);
  // A 100x31 terminal has margins of 10 and 3, so report column 11 becomes 1. A smaller terminal
  // has none.
  const int ox = std::max(0, (terminalColumns - kTextColumns) / 2);
  const int oy = std::max(0, (terminalRows - kTextRows) / 2);
  const int column = std::clamp(report.column - ox, 1, kTextColumns);
  const int row = std::clamp(report.row - oy, 1, kTextRows);
  using A = MouseReport::Action;
  if (report.action == A::WheelUp || report.action == A::WheelDown) {
    // Moves by 16 units and returns early, leaving the remembered cell and the buttons alone.
    const int dy = (report.action == A::WheelUp ? -kWheelCells : kWheelCells) * kCellPixels;
    io.MoveMouseTo(io.mouse_x(), io.mouse_y() + dy);
    return;
  }
  if (!relative_) {
    io.MoveMouseTo((column - 1) * kCellPixels, (row - 1) * kCellPixels);
  } else if (lastColumn_ != 0) {
    // Going from column 70 to 68 moves x by -16. The first report only sets the starting cell.
    io.MoveMouseTo(io.mouse_x() + (column - lastColumn_) * kCellPixels,
                   io.mouse_y() + (row - lastRow_) * kCellPixels);
  }
  lastColumn_ = column;
  lastRow_ = row;
  // Terminal buttons: 0 left, 1 middle, 2 right.
  constexpr platform::MouseButton kButtons[3] = {
      platform::MouseButton::Left, platform::MouseButton::Middle, platform::MouseButton::Right};
  if (report.action == A::Press && report.button >= 0 && report.button <= 2) {
    io.SetMouseButton(kButtons[report.button], true);
    buttonsDown_ |= uint8_t(1u << report.button);
  } else if (report.action == A::Release) {
    for (int b = 0; b <= 2; ++b) {  // an X10 release names no button: all come up
      // Only buttons whose press was passed on are released, so a stray release does nothing.
      if ((report.button == b || report.button < 0) && (buttonsDown_ & (1u << b))) {
        io.SetMouseButton(kButtons[b], false);
        buttonsDown_ &= uint8_t(~(1u << b));
      }
    }
  }
}

}  // namespace hosts
