// Dos: drives and paths, Pascal-style files, the heap, process end and the command line.
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/dos/drives.h"
#include "platform/dos/heap.h"
#include "platform/machine.h"

namespace platform {

namespace fs = std::filesystem;

// --- Files -----------------------------------------------------------------------------

struct DosFile::Impl {
  int fd = -1;
  bool can_read = false;
  bool can_write = false;
  // A lower file of an overlay, opened for writing: read in place until the first write
  // copies it up (so an untouched magazine never leaves a stale copy in the overlay).
  std::optional<ResolvedPath> copy_up;
  // The file's position: reads and writes go to it with pread and pwrite, so that a seek
  // needs no call of the host (the descriptor's own offset stays unused).
  int64_t offset = 0;
  Impl(int descriptor, bool read, bool write) : fd(descriptor), can_read(read), can_write(write) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

DosFile::DosFile() = default;
DosFile::~DosFile() = default;
DosFile::DosFile(DosFile&&) noexcept = default;
DosFile& DosFile::operator=(DosFile&&) noexcept = default;
bool DosFile::is_open() const { return impl_ && impl_->fd >= 0; }

namespace {

int ErrnoToDos(int e) {
  switch (e) {
    case ENOENT: return dos_error::kFileNotFound;
    case ENOTDIR: return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos_error::kTooManyOpenFiles;
    default: return dos_error::kAccessDenied;
  }
}

// The DOS read-only attribute: the host file is not writable by its owner (checked on the
// mode bits, so that it holds for a superuser too) or not writable by us. `known`: the
// mode bits as a lookup just found them. `ask_host` false: the caller opens the file for
// writing next, and that open answers "not writable by us" itself.
bool HostReadOnly(const fs::path& p, fs::perms known = fs::perms::unknown, bool ask_host = true) {
  std::error_code ec;
  fs::perms perms = known != fs::perms::unknown ? known : fs::status(p, ec).permissions();
  if (ec) return true;
  if ((perms & fs::perms::owner_write) == fs::perms::none) return true;
  return ask_host && ::access(p.c_str(), W_OK) != 0;
}

// Opens without waiting (a FIFO put in place after the lookup would block) and keeps the
// descriptor only when it is a plain file; -1 with errno set otherwise.
int OpenPlainFile(const fs::path& p, int flags) {
  int fd = ::open(p.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
    return -1;
  }
  return fd;  // O_NONBLOCK does nothing to a plain file's reads and writes
}

// The same for a resolved path: a file that only the lower folder of an overlay holds is
// written through its copy, so only its own attribute counts.
bool HostReadOnly(const ResolvedPath& r, bool ask_host = true) {
  if (!r.lower_only) return HostReadOnly(r.host, r.permissions, ask_host);
  std::error_code ec;
  fs::perms perms = fs::status(r.host, ec).permissions();
  return ec || (perms & fs::perms::owner_write) == fs::perms::none;
}

// Copies a lower file up into its overlay and opens the copy in place of the descriptor.
bool CopyUp(int& descriptor, std::optional<ResolvedPath>& copy_up) {
  const ResolvedPath& r = *copy_up;
  if (!PrepareUpper(r)) return false;
  std::error_code ec;
  if (!fs::copy_file(r.host, r.upper, fs::copy_options::overwrite_existing, ec) || ec)
    return false;
  fs::permissions(r.upper, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::add, ec);
  int fd = OpenPlainFile(r.upper, O_RDWR);
  if (fd < 0) return false;
  ::close(descriptor);
  descriptor = fd;
  copy_up.reset();
  return true;
}

}  // namespace

struct Dos::Impl {
  Machine& machine;
  Drives drives;
  HeapArena heap;
  std::string tail;                // the command tail
  std::vector<std::string> words;  // its words
  std::string out;
  uint32_t data_used = 0;  // bytes of the data segment taken

  explicit Impl(Machine& m)
      : machine(m),
        drives(WorkingDirectory()),
        heap(std::min(m.profile().heap_bytes, MachineProfile::kMaxHeapBytes)) {}

  static fs::path WorkingDirectory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path(".") : p;
  }
};

Dos::Dos(Machine& machine) : impl_(std::make_unique<Impl>(machine)) {}
Dos::~Dos() = default;

// --- Drives and directories ----------------------------------------------------------------

void Dos::Mount(char drive, std::vector<fs::path> folders) {
  impl_->drives.Mount(drive, std::move(folders));
}
bool Dos::InsertDisk(char drive, int disk) { return impl_->drives.InsertDisk(drive, disk); }
int Dos::DiskCount(char drive) const { return impl_->drives.DiskCount(drive); }
int Dos::CurrentDisk(char drive) const { return impl_->drives.CurrentDisk(drive); }
bool Dos::SetOverlay(char drive, int disk, const fs::path& overlay) {
  return impl_->drives.SetOverlay(drive, disk, overlay);
}
void Dos::SetCurrentDrive(char drive) { impl_->drives.SetCurrentDrive(drive); }
char Dos::current_drive() const { return impl_->drives.current_drive(); }
int Dos::ChDir(std::string_view path) { return impl_->drives.ChDir(path); }
int Dos::MkDir(std::string_view path) { return impl_->drives.MkDir(path); }
std::string Dos::GetCurrentDir(char drive) const { return impl_->drives.GetCurrentDir(drive); }

std::optional<fs::path> Dos::HostPath(std::string_view path) const {
  ResolvedPath r = impl_->drives.Resolve(path);
  if (r.error) return std::nullopt;
  return r.host;
}

// --- Files ---------------------------------------------------------------------------------

namespace {

// Error of a path that should name an existing plain file.
int ExistingFileError(const ResolvedPath& r) {
  if (r.error) return r.error == dos_error::kInvalidDrive ? dos_error::kPathNotFound : r.error;
  if (!r.parent_exists) return dos_error::kPathNotFound;
  if (!r.exists) return dos_error::kFileNotFound;
  if (r.is_directory || r.components.empty()) return dos_error::kAccessDenied;
  return 0;
}

}  // namespace

int Dos::Reset(DosFile& file, std::string_view path, uint16_t record_size) {
  if (file.is_open()) Close(file);
  if (record_size == 0) RunError(dos_error::kRangeCheck);
  if (file_mode > 2) return dos_error::kInvalidAccess;
  ResolvedPath r = impl_->drives.Resolve(path);
  if (int e = ExistingFileError(r)) return e;
  bool want_write = file_mode != 0;
  // Past the read-only attribute, the open for writing below asks the host itself.
  if (want_write && HostReadOnly(r, false)) return dos_error::kAccessDenied;
  int flags = file_mode == 0 || r.lower_only ? O_RDONLY : file_mode == 1 ? O_WRONLY : O_RDWR;
  int fd = OpenPlainFile(r.host, flags);
  if (fd < 0) return ErrnoToDos(errno);
  file.impl_ = std::make_unique<DosFile::Impl>(fd, file_mode != 1, want_write);
  if (want_write && r.lower_only) file.impl_->copy_up = r;
  file.record_size_ = record_size;
  return 0;
}

int Dos::Rewrite(DosFile& file, std::string_view path, uint16_t record_size) {
  if (file.is_open()) Close(file);
  if (record_size == 0) RunError(dos_error::kRangeCheck);
  ResolvedPath r = impl_->drives.Resolve(path);
  if (r.error) return r.error == dos_error::kInvalidDrive ? dos_error::kPathNotFound : r.error;
  if (!r.parent_exists) return dos_error::kPathNotFound;
  if (r.components.empty() || r.is_directory || r.other_object) return dos_error::kAccessDenied;
  if (r.exists && HostReadOnly(r)) return dos_error::kAccessDenied;
  if (!PrepareUpper(r)) return dos_error::kAccessDenied;
  int fd = OpenPlainFile(r.overlaid ? r.upper : r.host, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) return errno == ENOENT ? dos_error::kAccessDenied : ErrnoToDos(errno);
  file.impl_ = std::make_unique<DosFile::Impl>(fd, true, true);
  file.record_size_ = record_size;
  return 0;
}

void Dos::BlockRead(DosFile& file, std::span<uint8_t> buffer, uint16_t count, uint16_t* got) {
  if (got) *got = 0;
  if (!file.is_open()) RunError(dos_error::kFileNotOpen);
  if (!file.impl_->can_read) RunError(dos_error::kAccessDenied);
  const size_t rs = file.record_size_;
  // Never more records than the buffer holds: the rest counts as not read.
  size_t want = std::min<size_t>(count, buffer.size() / rs) * rs;
  size_t have = 0;
  const int64_t start = file.impl_->offset;
  while (have < want) {
    ssize_t n = ::pread(file.impl_->fd, buffer.data() + have, want - have, off_t(start + int64_t(have)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RunError(dos_error::kDiskRead);
    if (n == 0) break;
    have += size_t(n);
  }
  file.impl_->offset = start + int64_t(have);
  uint16_t records = uint16_t(have / rs);
  if (got) {
    *got = records;
  } else if (records < count) {
    RunError(dos_error::kDiskRead);
  }
}

void Dos::BlockWrite(DosFile& file, std::span<const uint8_t> buffer, uint16_t count,
                     uint16_t* written) {
  if (written) *written = 0;
  if (!file.is_open()) RunError(dos_error::kFileNotOpen);
  if (!file.impl_->can_write) RunError(dos_error::kAccessDenied);
  const size_t rs = file.record_size_;
  size_t want = std::min<size_t>(count, buffer.size() / rs) * rs;
  if (want > 0 && file.impl_->copy_up && !CopyUp(file.impl_->fd, file.impl_->copy_up)) RunError(dos_error::kDiskWrite);
  size_t done = 0;
  const int64_t start = file.impl_->offset;
  while (done < want) {
    ssize_t n = ::pwrite(file.impl_->fd, buffer.data() + done, want - done, off_t(start + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  file.impl_->offset = start + int64_t(done);
  uint16_t records = uint16_t(done / rs);
  if (written) {
    *written = records;
  } else if (records < count) {
    RunError(dos_error::kDiskWrite);
  }
}

void Dos::Seek(DosFile& file, uint32_t record) {
  if (!file.is_open()) RunError(dos_error::kFileNotOpen);
  file.impl_->offset = int64_t(uint64_t(record) * file.record_size_);
}

uint32_t Dos::FileSize(DosFile& file) {
  if (!file.is_open()) RunError(dos_error::kFileNotOpen);
  struct stat st {};
  if (::fstat(file.impl_->fd, &st) != 0) RunError(dos_error::kDiskRead);
  return uint32_t(uint64_t(st.st_size) / file.record_size_);
}

uint32_t Dos::FilePos(DosFile& file) {
  if (!file.is_open()) RunError(dos_error::kFileNotOpen);
  return uint32_t(uint64_t(file.impl_->offset) / file.record_size_);
}

void Dos::Close(DosFile& file) {
  if (!file.is_open()) RunError(dos_error::kFileNotOpen);
  file.impl_.reset();
}

int Dos::Erase(std::string_view path) {
  ResolvedPath r = impl_->drives.Resolve(path);
  if (int e = ExistingFileError(r)) return e;
  if (HostReadOnly(r)) return dos_error::kAccessDenied;
  std::error_code ec;
  if (!r.lower_only && (!fs::remove(r.host, ec) || ec)) return dos_error::kAccessDenied;
  if (!r.overlaid) return 0;
  // A lower file of the same name still shows: hide it with a marker.
  ResolvedPath below = impl_->drives.Resolve(path);
  if (below.error || !below.exists) return 0;
  fs::create_directories(below.erased.parent_path(), ec);
  if (ec || !std::ofstream(below.erased)) return dos_error::kAccessDenied;
  return 0;
}

int Dos::Rename(std::string_view from, std::string_view to) {
  ResolvedPath a = impl_->drives.Resolve(from);
  if (int e = ExistingFileError(a)) return e;
  ResolvedPath b = impl_->drives.Resolve(to);
  if (b.error) return b.error == dos_error::kInvalidDrive ? dos_error::kPathNotFound : b.error;
  if (b.drive != a.drive) return dos_error::kNotSameDevice;
  if (!b.parent_exists) return dos_error::kPathNotFound;
  if (b.exists || b.components.empty()) return dos_error::kAccessDenied;
  std::error_code ec;
  fs::rename(a.host, b.host, ec);
  return ec ? dos_error::kAccessDenied : 0;
}

// --- Heap ----------------------------------------------------------------------------------

HeapBlock Dos::GetMem(uint32_t size) {
  if (size == 0) return HeapBlock{};
  uint32_t at = impl_->heap.Take(size);
  if (at == 0) RunError(dos_error::kHeapOverflow);
  return HeapBlock{at, size};
}

void Dos::FreeMem(HeapBlock& block, uint32_t size) {
  if (block.IsNull() && size == 0) return;
  if (block.IsNull() || !impl_->heap.Give(block.linear, size)) RunError(dos_error::kInvalidPointer);
  block = HeapBlock{};
}

uint32_t Dos::MaxAvail() const { return impl_->heap.LargestFree(); }
uint32_t Dos::MemAvail() const { return impl_->heap.TotalFree(); }

std::span<uint8_t> Dos::Bytes(const HeapBlock& block) {
  if (block.IsNull() || !impl_->heap.Contains(block.linear, block.size)) return {};
  return impl_->machine.memory().Ram(block.linear, block.size);
}

FarPtr Dos::TakeData(uint16_t size) {
  constexpr uint32_t kDataBytes = 0x10000 - uint32_t(kDataSegment) * 16;
  uint32_t at = impl_->data_used;
  if (size > kDataBytes - at) RunError(dos_error::kHeapOverflow);
  impl_->data_used = std::min(kDataBytes, (at + size + 15) / 16 * 16);
  return FarPtr{uint16_t(at), kDataSegment};
}

// --- Process -------------------------------------------------------------------------------

void Dos::Halt(int code) { throw ProcessExit{code, ""}; }

void Dos::RunError(int code) { throw ProcessExit{code, "Runtime error " + std::to_string(code)}; }

void Dos::SetCommandLine(const std::vector<std::string>& host_args) {
  std::string tail;
  for (const std::string& arg : host_args) tail += " " + arg;
  if (tail.size() > kMaxCommandTail) tail.resize(kMaxCommandTail);
  impl_->tail = tail;
  impl_->words.clear();
  for (size_t i = 0; i < tail.size();) {
    while (i < tail.size() && uint8_t(tail[i]) <= ' ') ++i;
    const size_t start = i;
    while (i < tail.size() && uint8_t(tail[i]) > ' ') ++i;
    if (i > start) impl_->words.push_back(tail.substr(start, i - start));
  }
}
const std::string& Dos::CommandTail() const { return impl_->tail; }

void Dos::BeginProgram(std::vector<std::string> words) {
  impl_->heap = HeapArena(impl_->heap.size());
  impl_->data_used = 0;
  file_mode = 2;
  SetCommandLine(words);
}
int Dos::ParamCount() const { return int(impl_->words.size()); }
std::string Dos::ParamStr(int index) const {
  if (index < 1 || index > ParamCount()) return "";
  return impl_->words[size_t(index - 1)];
}

void Dos::WriteStdout(std::string_view text) { impl_->out.append(text); }
const std::string& Dos::stdout_text() const { return impl_->out; }

}  // namespace platform
