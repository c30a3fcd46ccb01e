// MouseDriver: interrupt 33h, fed by the host with absolute positions or relative mickeys.
//
//   AX    function                        in                    out
//   00h   reset and status                 -                     AX FFFFh, BX buttons
//   01h   show cursor / 02h hide cursor    -                     (a counter; never drawn)
//   03h   position and buttons *           -                     BX buttons, CX x, DX y
//   04h   set position                     CX x, DX y            -
//   05h   press data *  / 06h release data BX button             AX buttons, BX count, CX/DX
//   07h   horizontal range                 CX min, DX max        -
//   08h   vertical range                   CX min, DX max        -
//   0Ch   event routine                    CX mask, ES:DX        -
//   0Fh   mickeys per 8 pixels             CX horiz., DX vert.   -
//   13h   double-speed threshold           DX mickeys/s (0: 64)  -
// * a wait point: the host is asked first, then queued events reach the event routine.
//
// Event mask / condition bits: 0 moved, 1 left down, 2 left up, 3 right down, 4 right up,
// 5 middle down, 6 middle up. The routine is called with AX = condition, BX = buttons,
// CX = x, DX = y, as interrupt-time code.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/bios/mouse_button.h"
#include "platform/pc/memory.h"
#include "platform/pc/registers.h"
#include "platform/pc/vectors.h"

namespace platform {

class Machine;

class MouseDriver {
 public:
  static constexpr uint16_t kButtons = 3;
  // Relative reports closer together than this count as one report period (a 100 Hz mouse).
  static constexpr uint64_t kReportPeriodNs = 10000000;
  // A report after a longer pause is judged over this interval.
  static constexpr uint64_t kMaxReportIntervalNs = 1000000000;
  static constexpr size_t kMaxQueuedEvents = 64;

  // Takes vector 33h unless the profile has no mouse (the vector then stays 0000:0000).
  explicit MouseDriver(Machine& machine);

  void Int33(Registers& regs);

  // Host input. Positions are driver coordinates (pixels; text mode: cell x 8) and are
  // clamped to the ranges the program set. Events reach the program's event routine at
  // its next wait point.
  void HostMoveTo(int x, int y);
  // Relative motion: mickeys through the ratio (mickeys per 8 pixels), doubled when faster
  // than the threshold (the larger axis over the virtual time since the previous report);
  // fractions of a pixel are kept for the next report.
  void HostMickeys(int dx, int dy);
  void HostButton(MouseButton button, bool down);

  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t buttons() const { return buttons_; }
  bool installed() const { return bool(handler_); }
  uint16_t event_mask() const { return event_mask_; }
  size_t queued_events() const { return queue_.size(); }

 private:
  struct Axis {
    int min = 0, max = 0;
    int mickeys_per_8 = 8;
    int remainder = 0;  // in 1/mickeys_per_8 of a pixel
  };
  struct Event {
    uint16_t condition, buttons;
    int x, y;
  };
  struct PressData {
    uint16_t presses = 0, releases = 0;
    int press_x = 0, press_y = 0, release_x = 0, release_y = 0;
  };

  void Reset();
  void SetRange(Axis& axis, uint16_t a, uint16_t b);
  void MoveTo(int x, int y);  // clamped; queues a movement event when the position changed
  void Queue(uint16_t condition);
  void Poll();  // a wait point, then delivery of what is queued
  void Deliver();

  Machine& machine_;
  HandlerRegistration handler_;
  int x_ = 0, y_ = 0;
  uint16_t buttons_ = 0;
  Axis horizontal_, vertical_;
  uint16_t double_speed_ = 64;
  int cursor_level_ = -1;  // the driver's own cursor: shown at 0, never drawn
  std::array<PressData, kButtons> press_{};
  FarPtr routine_{};
  uint16_t event_mask_ = 0;
  std::deque<Event> queue_;
  bool delivering_ = false;
  bool reported_ = false;
  uint64_t last_report_ns_ = 0;
};

}  // namespace platform
