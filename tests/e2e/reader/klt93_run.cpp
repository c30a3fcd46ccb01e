// Klt93Run: the real klt93 as a child process, its script, its captures and its WAV.
#include "klt93_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace e2e {

namespace {

// Runs klt93 through a shell inside the given folder and gathers its exit code and error text.
// Script, recording and error text are files with fixed names there, so a second run in the same
// folder overwrites them. Folder, program path and arguments are single-quoted to stay literal; a
// quote inside closes, escapes and reopens the string, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

Klt93Result RunKlt93(const std::filesystem::path& dir, const std::string& script,
                     const std::vector<std::string>& args) {
  {
    // The inner scope closes the file, so the script is flushed before the child reads it.
    std::ofstream out(dir / "run.script");
    out << script;
  }
  std::string command = "cd " + Quoted(dir.string()) + " && " + Quoted(KLT93_PATH) +
                        " --headless --script run.script --wav music.wav";
  for (const std::string& a : args) command += " " + Quoted(a);
  command += " >/dev/null 2>stderr.txt";
  Klt93Result result;
  const int status = std::system(command.c_str());
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> err = ReadBytes(dir / "stderr.txt");
  result.err.assign(err.begin(), err.end());
  return result;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> WavSamples(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  // A file of 44 bytes or fewer has no samples, and skipping the header would run past a shorter
  // one's end.
  if (bytes.size() <= 44) return {};
  return std::vector<uint8_t>(bytes.begin() + 44, bytes.end());
}

}  // namespace e2e
