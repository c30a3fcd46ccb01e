// ScriptPlayer: runs a Script's commands on the machine at the program's wait points.
//
// Timeline rules (virtual time from the program's start):
//  * An input command (move, mickeys, press, release, key, insert-disk) happens at the first
//    input poll at or after its time, at most one per poll, so the program sees every press
//    and every release.
//  * A capture (screenshot, dump-*) happens at the first wait point of any kind at or after
//    its time, once the commands before it have run. Inside a retrace or Delay wait that
//    spans its time, virtual time is first advanced to exactly that time, so a capture can
//    fall in the middle of a fade.
//  * Once every command has run and the script's end time has come, the next input poll
//    ends the run: platform::ProcessExit with code 125 and the report "script ended".
//  * A command that cannot be carried out (a missing disk, an unwritable file) ends the run
//    with code 64 and "FILE:LINE: message".
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "hosts/script/script.h"

namespace platform {
class Machine;
}

namespace hosts {

class ScriptPlayer {
 public:
  static constexpr int kScriptEndedExit = 125;

  // `capture` carries out the capture commands; by default as the headless host does
  // (hosts/captures/captures.h). It may throw std::runtime_error.
  using Capture = std::function<void(platform::Machine&, const ScriptCommand&)>;
  explicit ScriptPlayer(Script script, Capture capture = {});

  // At an input poll, before the poll's time passes.
  void OnInputPoll(platform::Machine& machine);
  // At a retrace or Delay wait that will last until `deadline_ns`.
  void OnWait(platform::Machine& machine, uint64_t deadline_ns);

  const Script& script() const { return script_; }
  size_t next() const { return next_; }  // index of the next command to run
  bool done() const { return next_ >= script_.commands().size(); }
  // When commands are left (the program ended first), says so on stderr: the next one's
  // "FILE:LINE: not reached: the program ended first". Hosts call it as they close.
  void ReportUnreached() const;

  static void DefaultCapture(platform::Machine& machine, const ScriptCommand& command);

 private:
  void RunInput(platform::Machine& machine, const ScriptCommand& command);
  void RunCapture(platform::Machine& machine, const ScriptCommand& command);
  [[noreturn]] void Fail(const ScriptCommand& command, const std::string& message) const;

  Script script_;
  Capture capture_;
  size_t next_ = 0;
};

}  // namespace hosts
