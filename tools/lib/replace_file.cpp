// ReplaceFile: a temporary file beside the target, written, flushed and renamed over it.
#include "tools/lib/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tools {

namespace fs = std::filesystem;

namespace {

// Replaces a file by preparing a complete copy beside it and renaming that over the target.
// ReplaceFile settles the mode first, then writes, syncs and closes the copy; a failure after its
// creation removes it. The umask can only be read by setting it, hence the quick change and
// restore here.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string ReplaceFile(const fs::path& target, std::span<const uint8_t> bytes) {
  const std::string shown = "'" + target.string() + "'";
  mode_t mode = NewFileMode();
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return "cannot write " + shown + ": it is no plain file";
    if ((st.st_mode & S_IWUSR) == 0) return "cannot write " + shown + ": it is read-only";
    mode = st.st_mode & 07777;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The same folder means the same file system, which rename needs.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "cannot write " + shown + ": " + Reason(errno);
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return "cannot write " + shown + ": " + Reason(error);
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as a full disk.
    if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
    done += size_t(n);
  }
  // mkstemp creates the file with mode 0600, so the wanted bits are set explicitly.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    // Saved because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot write " + shown + ": " + Reason(error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot write " + shown + ": " + Reason(error);
  }
  return {};
}

bool SameHostFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace tools
