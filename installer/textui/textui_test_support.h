// TestRig: a fresh machine with the text layer, scripted input and screen readers for tests.
//
// Input runs on a timeline of virtual time: one step every 50 ms, each at the first input
// poll at or after its time, as a headless script runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "installer/textui/text_ui.h"
#include "platform/bios/mouse_driver.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/callback_host_test_support.h"
#include "platform/machine.h"

namespace installer::testing {

// Thrown at an input poll once the scripted input has run out and the program still waits.
struct InputRanOut {};

class TestRig {
 public:
  static constexpr int kPollsAfterInput = 500;
  static constexpr uint64_t kStepNs = 50'000'000;

  // `start` false leaves the layer to StartUi, for tests that prepare the machine first.
  explicit TestRig(platform::MachineProfile profile = {}, bool start = true) {
    host_ = std::make_unique<platform::CallbackHost>(
        [this](platform::Machine& m, platform::WaitKind kind, uint64_t) { OnWait(m, kind); });
    machine_ = std::make_unique<platform::Machine>(profile, host_.get());
    machine_->ports().RecordWrites(true);
    if (start) StartUi();
  }
  void StartUi() { ui_ = std::make_unique<TextUi>(*machine_); }

  platform::Machine& machine() { return *machine_; }
  TextUi& ui() { return *ui_; }

  // --- Scripted input, one step per input poll.
  void Key(uint8_t scan, uint8_t ascii) {
    Step([scan, ascii](platform::Machine& m) { m.keyboard().HostKey(scan, ascii); });
  }
  void Key(KeyCode code) {  // a key code the layer knows, as the keyboard sends it
    switch (code) {
      case Enter: return Key(0x1C, 13);
      case Esc: return Key(0x01, 27);
      case Backspace: return Key(0x0E, 8);
      case 9: return Key(0x0F, 9);  // Tab
      case AltD: return Key(0x20, 0);
      default:
        if (code >= 32 && code <= 126) return Key(0x39, code);
        ASSERT_GE(code, 143) << "not a key of the keyboard";
        Key(uint8_t(code - 128), 0);
    }
  }
  void Type(std::string_view text) {
    for (char c : text) Key(KeyCode(uint8_t(c)));
  }
  void MoveCell(int column, int row) {  // the pointer into a cell's top-left pixel
    Step([=](platform::Machine& m) { m.mouse().HostMoveTo((column - 1) * 8, (row - 1) * 8); });
  }
  void Button(platform::MouseButton b, bool down) {
    Step([=](platform::Machine& m) { m.mouse().HostButton(b, down); });
  }
  void Click(platform::MouseButton b) {  // press, and release 50 ms later
    Button(b, true);
    Button(b, false);
  }
  // Any key code, mouse events included, as the user would make it.
  void Send(KeyCode code) {
    switch (code) {
      case MouseUp: return MoveCell(40, 11);
      case MouseDown: return MoveCell(40, 15);
      case MouseLeft: return MoveCell(38, 13);
      case MouseRight: return MoveCell(42, 13);
      // A click, and a pause past the key reader's 200 ms wait after it.
      case LeftClick: Click(platform::MouseButton::Left); return Wait(300);
      case RightClick: Click(platform::MouseButton::Right); return Wait(300);
      default: return Key(code);
    }
  }
  void Wait(uint64_t ms) {
    Schedule();
    next_ns_ += ms * 1000000;
  }
  // A look at the machine at that point of the input (the input field's cursor, say).
  void Probe(std::function<void(platform::Machine&)> look) { Step(std::move(look)); }
  size_t pendingInput() const { return inputs_.size(); }

  // --- The screen.
  uint32_t CellLinear(int column, int row) const {
    return uint32_t(ui_->videoSegment()) * 16 + uint32_t((row - 1) * 160 + (column - 1) * 2);
  }
  uint8_t Char(int column, int row) const { return machine_->memory().Read8(CellLinear(column, row)); }
  uint8_t Attr(int column, int row) const { return machine_->memory().Read8(CellLinear(column, row) + 1); }
  // The characters of columns first..last of a row.
  std::string Text(int row, int first = 1, int last = 80) const {
    std::string s;
    for (int c = first; c <= last; ++c) s += char(Char(c, row));
    return s;
  }
  // Fills the whole screen memory page (and the bytes after it) with a pattern.
  void FillScreen(uint16_t word = 0x4E2A) {
    for (uint32_t i = 0; i < 8000; i += 2)
      machine_->memory().Write16(uint32_t(ui_->videoSegment()) * 16 + i, word);
  }

  TextUi::Cursor Cursor() { return ui_->GetCursor(); }

  // Speaker turned on (port 61h bits 0 and 1) since the last call.
  int TakeBeeps() {
    int beeps = 0;
    for (const auto& w : machine_->ports().recorded())
      if (w.port == 0x61 && (w.value & 3) == 3) ++beeps;
    machine_->ports().recorded().clear();
    return beeps;
  }

 private:
  struct Timed {
    uint64_t at_ns;
    std::function<void(platform::Machine&)> action;
  };
  void Schedule() { next_ns_ = std::max(next_ns_, machine_->now_ns()); }
  void Step(std::function<void(platform::Machine&)> action) {
    Schedule();
    inputs_.push_back({next_ns_, std::move(action)});
    next_ns_ += kStepNs;
  }
  void OnWait(platform::Machine& m, platform::WaitKind kind) {
    if (kind != platform::WaitKind::InputPoll) return;
    if (inputs_.empty()) {
      if (++idle_ > kPollsAfterInput) {
        idle_ = 0;
        throw InputRanOut{};
      }
      return;
    }
    idle_ = 0;
    if (inputs_.front().at_ns > m.now_ns()) return;
    auto action = std::move(inputs_.front().action);
    inputs_.pop_front();
    action(m);
  }

  std::deque<Timed> inputs_;
  uint64_t next_ns_ = 0;
  int idle_ = 0;
  std::unique_ptr<platform::CallbackHost> host_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<TextUi> ui_;
};

inline platform::MachineProfile Profile(std::string_view name) {
  return *platform::MachineProfile::Named(name);
}

inline platform::MachineProfile NoMouse() {
  platform::MachineProfile p;
  p.mouse = false;
  return p;
}

}  // namespace installer::testing
