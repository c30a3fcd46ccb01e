// CallbackHost: a host for tests; a callable runs at every wait point, then time moves on as
// it would headless (1 ms per input poll, to the deadline otherwise).
#pragma once

#include <functional>
#include <utility>

#include "platform/host.h"
#include "platform/machine.h"

namespace platform {

class CallbackHost : public Host {
 public:
  using Callback = std::function<void(Machine&, WaitKind, uint64_t deadline_ns)>;
  explicit CallbackHost(Callback callback) : callback_(std::move(callback)) {}
  void Idle(Machine& machine, WaitKind kind, uint64_t deadline_ns) override {
    if (callback_) callback_(machine, kind, deadline_ns);
    if (kind == WaitKind::InputPoll)
      machine.Advance(Machine::kInputPollNs);
    else
      machine.AdvanceTo(deadline_ns);
  }

 private:
  Callback callback_;
};

}  // namespace platform
