// Host files of the tools: reading regular files only.
#include "tools/lib/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::string Reason(int error) { return std::strerror(error); }

// True when the open file lies below `folder`, by the path the kernel holds for it. Where
// that path cannot be had (no /proc), the caller's own check of the name stands.
bool OpenedInside(int fd, const std::filesystem::path& folder) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::error_code ec;
  const std::filesystem::path opened = std::filesystem::read_symlink(link, ec);
  if (ec) return true;
  auto f = folder.begin(), o = opened.begin();
  for (; f != folder.end(); ++f, ++o) {
    if (f->empty()) continue;  // a trailing separator
    if (o == opened.end() || *f != *o) return false;
  }
  return true;
}

}  // namespace

bool ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& error, size_t limit,
                     const std::filesystem::path& inside) {
  out.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    error = Reason(errno);
  } else if (!inside.empty() && !OpenedInside(fd, inside)) {
    error = "it leads out of " + inside.string() + " through a symbolic link";
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    error = std::string(KindOf(st.st_mode)) + ", not a regular file";
    ok = false;
  } else if (uint64_t(st.st_size) > limit) {
    error = "larger than " + std::to_string(limit >> 20) + " MiB";
    ok = false;
  }
  if (ok) {
    out.resize(size_t(st.st_size));
    size_t got = 0;
    while (ok) {
      if (got == out.size()) {
        if (out.size() >= limit) break;  // grew while read: keep what the size said, up to the limit
        out.resize(std::min(limit, out.size() + 65536));
      }
      ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = Reason(errno);
        ok = false;
      } else if (n == 0) {
        break;
      } else {
        got += size_t(n);
      }
    }
    out.resize(ok ? got : 0);
  }
  ::close(fd);
  return ok;
}

}  // namespace tools
