// ScriptPlayer: the script's timeline at the wait points.
#include "hosts/script/script_player.h"

#include <cstdio>
#include <stdexcept>

#include "hosts/captures/captures.h"
#include "hosts/options/options.h"
#include "platform/host_io.h"

namespace hosts {

using Kind = ScriptCommand::Kind;

// An empty function, which is also the default argument, is replaced by DefaultCapture, so
// RunCapture can call capture_ without testing it.
ScriptPlayer::ScriptPlayer(Script script, Capture capture)
    : script_(std::move(script)),
      capture_(capture ? std::move(capture) : Capture(DefaultCapture)) {}

void ScriptPlayer::OnInputPoll(platform::Machine& machine) {
  const auto& commands = script_.commands();
  const platform::HostIo io(machine);
  // next_ moves on before the command runs. If the command fails by throwing, it already counts as
  // run, and ReportUnreached would name the one after it.
  while (next_ < commands.size() && commands[next_].at_ns <= io.now_ns()) {
    const ScriptCommand& command = commands[next_++];
    if (command.is_input()) {
      RunInput(machine, command);
      // Captures due before the input have run by now, while those after it wait for a later call.
      // A press and a release that are both overdue thus take two polls.
      return;  // one input command per poll
    }
    RunCapture(machine, command);
  }
  // Reached only in a poll that ran no input, so the program gets at least one more poll after the
  // last input before the run ends.
  if (done() && io.now_ns() >= script_.end_ns())
    throw platform::ProcessExit{kScriptEndedExit, "script ended"};
}

void ScriptPlayer::OnWait(platform::Machine& machine, uint64_t deadline_ns) {
  const auto& commands = script_.commands();
  // Stops at the first input command even if captures behind it are due: inputs belong to polls,
  // and overtaking one would break the script's order.
  while (next_ < commands.size() && !commands[next_].is_input() &&
         commands[next_].at_ns <= deadline_ns) {
    const ScriptCommand& command = commands[next_++];
    platform::HostIo io(machine);
    // Time only moves forward. A capture already overdue runs at the present time.
    if (command.at_ns > io.now_ns()) io.AdvanceTo(command.at_ns);
    RunCapture(machine, command);
  }
}

void ScriptPlayer::ReportUnreached() const {
  if (done()) return;
  std::fprintf(stderr, "%s:%d: not reached: the program ended first\n", script_.file().c_str(),
               script_.commands()[next_].line);
}

void ScriptPlayer::RunInput(platform::Machine& machine, const ScriptCommand& c) {
  platform::HostIo io(machine);
  switch (c.kind) {
    case Kind::Move:
      io.MoveMouseTo(c.x, c.y);
      break;
    case Kind::Mickeys:
      io.MoveMouseBy(c.x, c.y);
      break;
    case Kind::Press:
      if (c.move_first) io.MoveMouseTo(c.x, c.y);
      io.SetMouseButton(c.button, true);
      break;
    case Kind::Release:
      io.SetMouseButton(c.button, false);
      break;
    case Kind::Key:
      io.Key(c.key.scan, c.key.ascii);
      break;
    case Kind::InsertDisk:
      if (!io.InsertDisk(c.drive, c.disk))
        Fail(c, std::string("drive ") + c.drive + ": has no disk " + std::to_string(c.disk) +
                    " (see --mount)");
      break;
    default:
      break;
  }
}

void ScriptPlayer::RunCapture(platform::Machine& machine, const ScriptCommand& command) {
  try {
    // A std::runtime_error from the capture is turned into a message with the script's file and
    // line.
    capture_(machine, command);
  } catch (const std::runtime_error& e) {
    Fail(command, e.what());
  }
}

void ScriptPlayer::DefaultCapture(platform::Machine& machine, const ScriptCommand& c) {
  switch (c.kind) {
    case Kind::Screenshot:
      WriteScreenshot(machine, c.path);
      break;
    case Kind::DumpVram:
      DumpVram(machine, c.path);
      break;
    case Kind::DumpPalette:
      DumpPalette(machine, c.path);
      break;
    case Kind::DumpText:
      DumpText(machine, c.path);
      break;
    default:
      break;
  }
}

void ScriptPlayer::Fail(const ScriptCommand& command, const std::string& message) const {
  throw platform::ProcessExit{kUsageExit,
                              script_.file() + ":" + std::to_string(command.line) + ": " + message};
}

}  // namespace hosts
