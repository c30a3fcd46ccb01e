// RunWebProgram: magazine, machine, host, program, the end for the page, and again.
#include "hosts/web/web_program.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/captures/cp437.h"
#include "hosts/options/options.h"
#include "hosts/script/script.h"
#include "hosts/web/web_bridge.h"
#include "hosts/web/web_host.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/machine.h"

namespace hosts {
namespace {

// Runs the program once for each magazine the page supplies and reports each ending back to the
// page. RunWebProgram waits for the folder and the script path, calls prepare when it is set, and
// hands over to RunOnce. RunOnce builds a new machine and host, turns the exceptions that end a
// run into an exit code and a report, and collects the output.
constexpr int kInternalErrorExit = 70;

struct Ended {
  int code = 0;
  std::string report;
  std::string output;
};

Ended RunOnce(const WebProgram& program, const std::string& script_path) {
  Ended ended;
  std::optional<Script> script;
  if (!script_path.empty()) {
    auto loaded = Script::Load(script_path);
    // A script that does not load ends the run before any machine exists, with the load error as
    // its report.
    if (auto* error = std::get_if<std::string>(&loaded))
      return {kUsageExit, *error, {}};
    script = std::move(std::get<Script>(loaded));
  }
  platform::Machine machine;
  machine.dos().Mount('C', {std::filesystem::path(kWebMagazineFolder)});
  machine.dos().SetCurrentDrive('C');
  {
    WebHost host(machine, script ? &*script : nullptr);
    machine.set_host(&host);
    try {
      program.run(machine);
    } catch (const platform::ProcessExit& e) {
      ended.code = e.code;
      ended.report = e.report;
    } catch (const platform::QuitRequested&) {
      ended.code = 0;
    } catch (const std::exception& e) {
      ended.code = kInternalErrorExit;
      ended.report = program.name + ": internal error: " + e.what();
    }
    // Detached while the host still exists, so the machine is not left pointing at a destroyed
    // one.
    machine.set_host(nullptr);
  }
  ended.output = DosTextToUtf8(machine.dos().stdout_text());
  return ended;
}

}  // namespace

int RunWebProgram(const WebProgram& program) {
  std::filesystem::create_directories(kWebMagazineFolder);
  while (true) {
    std::vector<char> script(1024);
    klt_web_wait_magazine(kWebMagazineFolder, script.data(), int(script.size()));
    if (program.prepare) program.prepare(kWebMagazineFolder);
    Ended ended = RunOnce(program, script.data());
    std::string report = ended.report;
    if (program.explain) {
      std::string meaning = program.explain(ended.code);
      // Report "A" with meaning "B" becomes "A (B)"; without a report the page gets "B" alone. The
      // stderr line below leaves the meaning out.
      if (!meaning.empty()) report = report.empty() ? meaning : report + " (" + meaning + ")";
    }
    if (!ended.report.empty()) std::fprintf(stderr, "%s\n", ended.report.c_str());
    klt_web_program_ended(ended.code, report.c_str(), ended.output.c_str());
  }
}

}  // namespace hosts
