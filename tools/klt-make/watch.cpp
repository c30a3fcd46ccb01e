// klt-make watch: a poll of the source folder's files, a compile on change, the reader as a
// child process.
#include "tools/klt-make/watch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "common/printable.h"
#include "tools/klt-make/magazine.h"
#include "tools/lib/replace_file.h"

namespace tools::make {

namespace {

namespace fs = std::filesystem;

// Polls a folder by comparing snapshots of file times and sizes, compiles once the files have
// settled, and keeps a child process running on the result. Watch drives this in one loop: Take
// shows whether anything changed, CompileOnce writes the library, and Reader is restarted only if
// that succeeded. The signal handler just sets g_stop, which the loop tests between its steps, so
// the child is stopped by ordinary code and not inside the handler.
volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// The size tells apart two writes that carry the same time but differ in length.
struct Stamp {
  fs::file_time_type time;
  uintmax_t size;
  bool operator==(const Stamp&) const = default;
};
using Snapshot = std::map<std::string, Stamp>;

// Every file below the folder but the library itself and hidden files (the temporary files
// a compile writes begin with a dot).
Snapshot Take(const fs::path& folder, const fs::path& output) {
  Snapshot s;
  std::error_code ec;
  // Compared in canonical form, so the library is recognized however its path is spelled. Were it
  // in the snapshot, each compile would look like a new change.
  fs::path out = fs::weakly_canonical(output, ec);
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      // Skipping the entry alone would still walk into a hidden folder and list its files.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    // Kept apart from ec, which the loop tests: a file that vanishes at this point must not end
    // the walk.
    std::error_code e;
    if (!it->is_regular_file(e) || fs::weakly_canonical(it->path(), e) == out) continue;
    s[it->path().string()] = {it->last_write_time(e), it->file_size(e)};
  }
  return s;
}

std::string Now() {
  std::time_t t = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", std::localtime(&t));
  return buf;
}

bool CompileOnce(const WatchOptions& o) {
  try {
    Magazine m = CompileMagazine(o.source);
    Findings findings = m.findings;
    Findings checks = CheckMagazine(m);
    findings.insert(findings.end(), checks.begin(), checks.end());
    for (const auto& f : findings) std::fprintf(stderr, "%s\n", f.FormatWarning().c_str());
    // An empty string means no objection. This must come before ReplaceFile, which would already
    // have written over a source.
    std::string error = OutputOverwritesSource(m, o.output);
    if (error.empty()) error = ReplaceFile(o.output, BuildLibrary(m));
    if (!error.empty()) {
      std::fprintf(stderr, "klt-make: %s\n", common::Printable(error).c_str());
      return false;
    }
    std::fprintf(stderr, "klt-make: %s compiled %s (%zu entries)\n", Now().c_str(),
                 common::Printable(o.output.string()).c_str(), m.entries.size());
    return true;
  } catch (const CompileError& e) {
    // The program name goes in front only when the error names no source file.
    std::fprintf(stderr, "%s%s\nklt-make: %s the compile failed; %s is as it was\n", e.where().file.empty() ? "klt-make: " : "",
                 e.what(), Now().c_str(), common::Printable(o.output.string()).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "klt-make: %s\n", common::Printable(e.what()).c_str());
  }
  // Both handlers end here, so a failed compile does not end the watch; the caller only learns not
  // to restart the reader.
  return false;
}

// Owns at most one child process; pid_ is 0 when there is none. It refers to the options without
// copying them, so they must outlive it.
class Reader {
 public:
  explicit Reader(const WatchOptions& o) : o_(o) {}
  ~Reader() { Stop(); }

  void Start() {
    // The old child is ended and waited for before its number is overwritten, so two never run
    // side by side.
    Stop();
    pid_ = ::fork();
    if (pid_ == 0) {
      fs::path dir = o_.output.parent_path();
      // An empty parent path means the library is in the current folder. _exit leaves the child
      // without running the exit handlers or flushing the buffers copied from the parent.
      if (!dir.empty() && ::chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(o_.reader.c_str()));
      for (const auto& a : o_.readerArgs) argv.push_back(const_cast<char*>(a.c_str()));
      // execvp needs a null pointer at the end of the list.
      argv.push_back(nullptr);
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      ::execvp(argv[0], argv.data());
      std::fprintf(stderr, "klt-make: cannot start %s\n", common::Printable(o_.reader).c_str());
      _exit(127);
    }
    if (pid_ < 0) {
      std::fprintf(stderr, "klt-make: cannot start the reader\n");
      pid_ = 0;
    }
  }

  // Stops the reader (SIGTERM, then SIGKILL after two seconds) and waits for it.
  void Stop() {
    // kill with 0 or -1 would signal a whole group of processes, not one child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // Once waited for, the number may be given to another process, so it must not be signalled
        // again.
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  // Notices a reader that ended by itself.
  void Reap() {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so nothing is printed then.
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A death by signal is shown the way shells do it: SIGKILL, 9, gives 137.
      std::fprintf(stderr, "klt-make: the reader ended (exit code %d); it starts again after the next compile\n",
                   WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      pid_ = 0;
    }
  }

 private:
  const WatchOptions& o_;
  pid_t pid_ = 0;
};

}  // namespace

int Watch(const WatchOptions& o) {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  std::fprintf(stderr, "klt-make: watching %s (Ctrl+C ends)\n", common::Printable(o.source.string()).c_str());
  Reader reader(o);
  // Taken before the compile, so an edit made while it runs differs from this snapshot and
  // triggers another one.
  Snapshot seen = Take(o.source, o.output);
  if (CompileOnce(o) && o.run) reader.Start();
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(o.pollMs));
    reader.Reap();
    Snapshot now = Take(o.source, o.output);
    if (now == seen) continue;
    // Let an editor finish writing: compile once the folder has stayed the same for a poll.
    do {
      // A file growing over two polls keeps the loop going; it ends when two snapshots, pollMs
      // apart, are equal.
      seen = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(o.pollMs));
      now = Take(o.source, o.output);
    } while (now != seen && !g_stop);
    // A signal during the wait skips the compile, as the folder may still be changing.
    if (g_stop) break;
    if (CompileOnce(o) && o.run) reader.Start();
  }
  reader.Stop();
  return 0;
}

}  // namespace tools::make
