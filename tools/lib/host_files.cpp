// Host files of the tools: reading regular files only.
#include "tools/lib/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

bool ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& error, size_t limit) {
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
