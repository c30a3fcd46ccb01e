// ScriptPlayer: the script's timeline at the wait points.
#include "hosts/common/script_player.h"

#include <cstdio>
#include <stdexcept>

#include "hosts/common/captures.h"
#include "platform/bios/mouse_driver.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/dos/dos.h"
#include "platform/dos/options.h"
#include "platform/dos/process.h"
#include "platform/machine.h"

namespace hosts {

using Kind = ScriptCommand::Kind;

// Plays a script's commands in order against the machine's virtual clock. The index next_ marks
// the next command, only moves forward and is shared by both wait entry points. Input polls run
// input and captures; other waits run captures only and stop at the first input command, so a
// capture cannot overtake input written before it. Input goes to the machine's devices and
// captures to a replaceable callback, while a command that cannot be carried out ends the run with
// a ProcessExit naming its line.
ScriptPlayer::ScriptPlayer(Script script, Capture capture)
    : script_(std::move(script)),
      capture_(capture ? std::move(capture) : Capture(DefaultCapture)) {}

// Runs the due captures up to the next due input command, plays that one and returns, so the
// program can see its effect before another changes it. A press and a release that are both
// overdue therefore take two polls.
void ScriptPlayer::OnInputPoll(platform::Machine& machine) {
  const auto& commands = script_.commands();
  while (next_ < commands.size() && commands[next_].at_ns <= machine.now_ns()) {
    // next_ moves on before the command runs, so a command that throws is neither repeated nor
    // later reported as unreached.
    const ScriptCommand& command = commands[next_++];
    if (command.is_input()) {
      RunInput(machine, command);
      return;  // one input command per poll
    }
    RunCapture(machine, command);
  }
  // A poll that played input has already returned, so the program gets to react to the last
  // command before the run ends. Waiting for end_ns keeps the script's closing wait.
  if (done() && machine.now_ns() >= script_.end_ns())
    throw platform::ProcessExit{kScriptEndedExit, "script ended"};
}

void ScriptPlayer::OnWait(platform::Machine& machine, uint64_t deadline_ns) {
  const auto& commands = script_.commands();
  // Input at the front stops the loop even when it is overdue, and the captures behind it stay
  // queued until an input poll has played it.
  while (next_ < commands.size() && !commands[next_].is_input() &&
         commands[next_].at_ns <= deadline_ns) {
    const ScriptCommand& command = commands[next_++];
    // A capture inside the wait happens at its own time; an overdue one runs now, since the clock
    // is not turned back.
    if (command.at_ns > machine.now_ns()) machine.AdvanceTo(command.at_ns);
    RunCapture(machine, command);
  }
}

void ScriptPlayer::ReportUnreached() const {
  if (done()) return;
  std::fprintf(stderr, "%s:%d: not reached: the program ended first\n", script_.file().c_str(),
               script_.commands()[next_].line);
}

void ScriptPlayer::RunInput(platform::Machine& machine, const ScriptCommand& c) {
  switch (c.kind) {
    case Kind::Move:
      machine.mouse().HostMoveTo(c.x, c.y);
      break;
    case Kind::Mickeys:
      machine.mouse().HostMickeys(c.x, c.y);
      break;
    case Kind::Press:
      if (c.move_first) machine.mouse().HostMoveTo(c.x, c.y);
      machine.mouse().HostButton(c.button, true);
      break;
    case Kind::Release:
      machine.mouse().HostButton(c.button, false);
      break;
    case Kind::Key:
      machine.keyboard().HostKey(c.key.scan, c.key.ascii);
      break;
    case Kind::InsertDisk:
      if (!machine.dos().InsertDisk(c.drive, c.disk))
        Fail(c, std::string("drive ") + c.drive + ": has no disk " + std::to_string(c.disk) +
                    " (see --mount)");
      break;
    default:
      break;
  }
}

void ScriptPlayer::RunCapture(platform::Machine& machine, const ScriptCommand& command) {
  // Only std::runtime_error is given the script's file and line here; other exception types pass
  // through unchanged.
  try {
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
  throw platform::ProcessExit{platform::kUsageExit,
                              script_.file() + ":" + std::to_string(command.line) + ": " + message};
}

}  // namespace hosts
