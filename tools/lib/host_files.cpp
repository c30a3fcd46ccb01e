// Host files of the tools: reading regular files only, replacing outputs as a whole.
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

bool ReplaceFile(const std::filesystem::path& path, const uint8_t* bytes, size_t size, std::string& error) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file in " + folder.string() + ": " + Reason(errno);
    return false;
  }
  struct stat old {};
  mode_t mode;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  if (!ok) error = Reason(errno);
  for (size_t done = 0; ok && done < size;) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Reason(errno);
      ok = false;
    } else {
      done += size_t(n);
    }
  }
  if (ok && ::fsync(fd) != 0) {
    error = Reason(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = Reason(errno);
    ok = false;
  }
  if (ok && ::rename(name.data(), path.c_str()) != 0) {
    error = Reason(errno);
    ok = false;
  }
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace tools
