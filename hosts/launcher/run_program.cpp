// RunProgram: options, machine, host, program, restore, output.
#include "hosts/launcher/run_program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "hosts/captures/cp437.h"
#include "hosts/headless/headless_host.h"
#include "hosts/options/host_setup.h"
#include "hosts/script/script.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"

namespace hosts {

namespace fs = std::filesystem;

namespace {

// Takes a program from its command line to its exit code. Options are parsed, a leading folder
// argument may become drive C, the script is loaded and a host is chosen before any machine
// exists; then the DOS drives are set up, the host is attached and the program runs until it
// returns or throws. The host is destroyed before the program's output is printed, because it may
// hold the terminal. A missing display or terminal does not stop the launch: it is turned into a
// host that ends the run at the first wait point.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

constexpr int kInternalErrorExit = 70;

using hosts::HostKind;

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// A window can open: an X or Wayland display, or an SDL video driver chosen explicitly.
bool HasDisplay() {
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("SDL_VIDEODRIVER");
}

// Both directions are needed, so redirecting either input or output counts as having no terminal.
bool OnTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// As constants these can be tested in ordinary conditions, so ChooseHost reads the same in every
// build.
constexpr bool kHaveSdl =
#ifdef KLT_HAVE_SDL_HOST
    true;
#else
    false;
#endif
constexpr bool kHaveTerminal =
#ifdef KLT_HAVE_TERMINAL_HOST
    true;
#else
    false;
#endif

// Adds a newline only when the text lacks one and prints nothing for an empty text, so callers can
// pass a report without checking it.
void PrintLine(std::FILE* stream, std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stream);
  if (text.back() != '\n') std::fputc('\n', stream);
}

// The host to run, or a one-line reason why none can.
struct HostChoice {
  HostKind kind = HostKind::Headless;
  std::string error;
};

// Settles Auto first and then checks that the resulting host is built in and has somewhere to show
// its output. Auto with a script means headless; without one it means the program's default, or a
// window if that is Auto too. When error is set, kind still names the host that was wanted.
HostChoice ChooseHost(const hosts::LaunchOptions& options, const hosts::ProgramInfo& info) {
  const std::string& name = info.name;
  HostKind kind = options.host;
  bool automatic = kind == HostKind::Auto;
  if (automatic) kind = options.script.empty() ? info.default_host : HostKind::Headless;
  if (kind == HostKind::Auto) kind = HostKind::Sdl;
  // Options after the first DOS word are DOS words too: say so rather than only that the
  // host they asked for is missing.
  const bool late_option = std::any_of(options.dos_args.begin(), options.dos_args.end(),
                                       [](const std::string& w) { return w.starts_with("--"); });
  const std::string headless = late_option ? "put the options before the folder and the DOS words "
                                             "(see --help)"
                                           : "run with --headless --script FILE (see --help)";
  // Only an automatic choice may change to a window; a terminal asked for by name gets one of the
  // errors below.
  if (kind == HostKind::Terminal && automatic && !OnTerminal() && kHaveSdl && HasDisplay())
    kind = HostKind::Sdl;  // started from a desktop without a terminal: use a window
  if (kind == HostKind::Terminal && !kHaveTerminal)
    return {kind, name + ": built without the terminal host; " + headless};
  if (kind == HostKind::Terminal && !OnTerminal())
    return {kind, name + ": not on a terminal; " + headless};
  if (kind == HostKind::Sdl && !kHaveSdl) return {kind, name + ": built without SDL2; " + headless};
  if (kind == HostKind::Sdl && !HasDisplay()) return {kind, name + ": no display; " + headless};
  return {kind, {}};
}

// A kind that is not built in would fall to the headless default, but ChooseHost has already given
// it an error, and then this function is not called.
std::unique_ptr<platform::Host> CreateHost(HostKind kind, platform::Machine& machine,
                                           const HostSetup& setup) {
  switch (kind) {
#ifdef KLT_HAVE_SDL_HOST
    case HostKind::Sdl:
      return CreateSdlHost(machine, setup);
#endif
#ifdef KLT_HAVE_TERMINAL_HOST
    case HostKind::Terminal:
      return CreateTerminalHost(machine, setup);
#endif
    default:
      return CreateHeadlessHost(machine, setup);
  }
}

// Stands in for a window or terminal that cannot be had. The program still runs up to its
// first wait point, so checks that end it before it shows anything (the reader's exit codes
// 1 to 4, which the start batch reads) still come out; at that wait point the run ends with
// a one-line reason and the usage exit code.
class UnavailableHost : public platform::Host {
 public:
  explicit UnavailableHost(std::string reason) : reason_(std::move(reason)) {}
  void Idle(platform::Machine&, platform::WaitKind, uint64_t) override {
    throw platform::ProcessExit{hosts::kUsageExit, reason_};
  }

 private:
  std::string reason_;
};

void SetUpDos(platform::Dos& dos, const hosts::LaunchOptions& options) {
  for (const auto& [drive, folders] : options.mounts) {
    dos.Mount(drive, std::vector<std::filesystem::path>(folders.begin(), folders.end()));
    // Disks are numbered from 1 in the order of their folders, so folders[0] is disk 1.
    for (size_t i = 0; i < folders.size(); ++i)
      if (auto overlay = OverlayFor(folders[i])) dos.SetOverlay(drive, int(i + 1), *overlay);
  }
  bool c_mounted = std::any_of(options.mounts.begin(), options.mounts.end(),
                               [](const auto& m) { return m.first == 'C'; });
  // Without a mount, C stands for the current folder, which may be read-only and then needs an
  // overlay as well.
  if (!c_mounted)
    if (auto overlay = OverlayFor(DriveFolder(options, 'C'))) dos.SetOverlay('C', 1, *overlay);
  dos.SetCurrentDrive(options.drive);
  dos.SetCommandLine(options.dos_args);
}

// The program's line on why it ended, or nothing.
std::string ExitExplanation(const hosts::ProgramInfo& info, const hosts::LaunchOptions& options,
                            int code) {
  // A successful exit is not explained, nor is one from a program that supplies no explanation.
  if (!info.explain_exit || code == 0) return {};
  std::string text = info.explain_exit(code, DriveFolder(options, options.drive));
  return text.empty() ? text : info.name + ": " + text;
}

}  // namespace

// Gives the folder of the drive's first disk, absolute and with dots removed. A drive without a
// mount, whatever its letter, gives the current directory, or "." if that cannot be read.
fs::path DriveFolder(const hosts::LaunchOptions& options, char drive) {
  for (const auto& [letter, folders] : options.mounts)
    if (letter == drive && !folders.empty()) return fs::absolute(folders.front()).lexically_normal();
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path(".") : here;
}

// Turns the first DOS word into drive C if it names a folder, or a file called folder_file in any
// letter case. With folder_file GAME.EXE, the word games/game.exe mounts games. Returns true only
// when the word was used up; otherwise the options are unchanged.
bool TakeFolderArgument(hosts::LaunchOptions& options, std::string_view folder_file) {
  if (folder_file.empty() || options.dos_args.empty()) return false;
  auto given = options.sources.find("mount C");
  if (given != options.sources.end() && given->second == "command line") return false;  // --mount C= wins
  fs::path p = options.dos_args.front();
  std::error_code ec;
  fs::path folder;
  // The error_code overloads do not throw, so a word that is no path at all simply stays a DOS
  // word.
  if (fs::is_directory(p, ec)) {
    folder = p;
  } else if (fs::is_regular_file(p, ec) && SameNameIgnoringCase(p.filename().string(), folder_file)) {
    // A bare file name has an empty parent path, which stands for the current folder.
    folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  } else {
    return false;
  }
  std::erase_if(options.mounts, [](const auto& m) { return m.first == 'C'; });  // the file's
  options.mounts.emplace_back('C', std::vector<std::string>{folder.string()});
  // Recording this source also makes a second call return early instead of consuming another DOS
  // word.
  options.sources["mount C"] = "command line";
  options.dos_args.erase(options.dos_args.begin());
  return true;
}

// Gives the overlay folder for a directory that cannot be written to. A writable directory needs
// none, and a path that cannot be resolved or is no directory gets none.
std::optional<fs::path> OverlayFor(const fs::path& folder) {
  std::error_code ec;
  // Symbolic links are resolved first, so different names for one folder lead to the same overlay.
  fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec || !fs::is_directory(real, ec) || ::access(real.c_str(), W_OK) == 0) return std::nullopt;
  // relative_path drops the leading slash: /opt/game becomes opt/game below the overlay root.
  // Appending the absolute path would replace the root altogether.
  return OverlayRoot() / real.relative_path();
}

fs::path OverlayRoot() {
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // A relative value is ignored, as the XDG base directory rules require.
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp, so the result is still an absolute path.
    base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return base / "klt93" / "overlay";
}

int RunProgram(int argc, char** argv, const hosts::ProgramInfo& info,
               const std::function<void(platform::Machine&)>& program,
               const HostSettings& settings) {
  // Leaves out the program's own name; with argc 0 both ends are argv and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  auto parsed = hosts::ParseOptions(args, info);
  if (auto* exit = std::get_if<hosts::OptionsExit>(&parsed)) {
    // Text that comes with exit code 0 is ordinary output; with any other code it is an error
    // message.
    PrintLine(exit->code == 0 ? stdout : stderr, exit->text);
    return exit->code;
  }
  hosts::LaunchOptions& options = std::get<hosts::LaunchOptions>(parsed);
  for (const std::string& warning : options.config_warnings) PrintLine(stderr, info.name + ": " + warning);
  // Has to come before ChooseHost and SetUpDos, which read the DOS words and mounts that this may
  // change.
  TakeFolderArgument(options, info.folder_file);

  std::optional<Script> script;
  if (!options.script.empty()) {
    auto loaded = Script::Load(options.script);
    if (auto* error = std::get_if<std::string>(&loaded)) {
      PrintLine(stderr, *error);
      return hosts::kUsageExit;
    }
    script = std::move(std::get<Script>(loaded));
  }

  HostChoice choice = ChooseHost(options, info);

  // Declared before host, so that on every way out the host is destroyed first, while the machine
  // it refers to still exists.
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<platform::Host> host;
  try {
    machine = std::make_unique<platform::Machine>(options.profile);
    SetUpDos(machine->dos(), options);
    std::string title = settings.window_title.empty() ? info.name : settings.window_title;
    if (settings.window_title_for && choice.error.empty() && choice.kind == HostKind::Sdl) {
      std::string named = settings.window_title_for(options);
      if (!named.empty()) title = named;
    }
    // The script stays owned by this function; setup only points to it, or holds null when none
    // was given.
    HostSetup setup{options, info, title, script ? &*script : nullptr};
    if (choice.error.empty())
      host = CreateHost(choice.kind, *machine, setup);
    else
      host = std::make_unique<UnavailableHost>(choice.error);
  } catch (const std::runtime_error& e) {
    PrintLine(stderr, info.name + ": " + e.what());
    return hosts::kUsageExit;
  }

  int code = 0;
  std::string report;
  machine->set_host(host.get());
  try {
    program(*machine);
  } catch (const platform::ProcessExit& e) {
    code = e.code;
    report = e.report;
  } catch (const platform::QuitRequested&) {
    code = 0;
  } catch (const std::exception& e) {
    // An unexpected exception gets its own exit code, so it differs from a usage error, and the
    // cleanup below still runs.
    code = kInternalErrorExit;
    report = info.name + ": internal error: " + e.what();
  }
  // The machine must not keep a pointer to the host, which is destroyed below while the machine is
  // still needed.
  machine->set_host(nullptr);
  // Screenshots still being written when the program ended by itself.
  if (auto* headless = dynamic_cast<HeadlessHost*>(host.get()))
    if (auto failure = headless->FinishScreenshots()) {
      // A failed screenshot overrides even a successful exit code; the program's own report is
      // kept in front of it.
      code = hosts::kUsageExit;
      report = report.empty() ? *failure : report + "\n" + *failure;
    }
  host.reset();  // gives the terminal or the window back

  // The machine has outlived the host, so the DOS output it collected can now go to a terminal
  // that has been given back.
  std::string out = DosTextToUtf8(machine->dos().stdout_text());
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushed so that the program's output comes before the report when both streams go to the same
  // place.
  std::fflush(stdout);
  PrintLine(stderr, report);
  std::string why = ExitExplanation(info, options, code);
  PrintLine(stderr, why);
#ifdef KLT_HAVE_SDL_HOST
  // Started from a desktop: nobody reads standard error.
  if (!why.empty() && choice.error.empty() && choice.kind == HostKind::Sdl && !isatty(STDERR_FILENO))
    ShowSdlMessageBox(settings.window_title.empty() ? info.name : settings.window_title, why);
#endif
  return code;
}

}  // namespace hosts
