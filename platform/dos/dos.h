// Dos: drives and paths, Pascal-style files, the heap, process end and the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/process.h"
#include "platform/pc/memory.h"

namespace platform {

class Machine;

// DOS error numbers as open and directory calls report them (0 = success).
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidAccess = 12;  // file_mode other than 0, 1, 2
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kDiskRead = 100;   // run-time error: read past end / short read
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kRangeCheck = 201;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kInvalidPointer = 204;
inline constexpr int kArithmeticOverflow = 215;
}  // namespace dos_error

// A block of the heap arena (conventional memory of the emulated map).
struct HeapBlock {
  uint32_t linear = 0;  // 0 = none
  uint32_t size = 0;
  bool IsNull() const { return linear == 0; }
};

// A file variable of the Pascal kind: an untyped file with a record size.
class DosFile {
 public:
  DosFile();
  ~DosFile();
  DosFile(DosFile&&) noexcept;
  DosFile& operator=(DosFile&&) noexcept;
  bool is_open() const;
  uint16_t record_size() const { return record_size_; }

 private:
  friend class Dos;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t record_size_ = 128;
};

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();

  // --- Drives. Drive C: is mounted on the host's working directory unless changed.
  // Several folders make a floppy drive with that many disks; disk 1 is in at first.
  void Mount(char drive, std::vector<std::filesystem::path> folders);
  bool InsertDisk(char drive, int disk);  // false when the drive has no such disk
  int DiskCount(char drive) const;        // 0 when the drive is not mounted
  int CurrentDisk(char drive) const;      // from 1
  // A copy-on-write overlay over disk `disk` (1-based) of `drive`, for a folder the user
  // cannot write: the program reads the folder's files, and what it writes, creates or
  // erases lands in `overlay` alone. A file whose owner write bit is clear stays read-only.
  bool SetOverlay(char drive, int disk, const std::filesystem::path& overlay);
  void SetCurrentDrive(char drive);
  char current_drive() const;

  // --- Directories (DOS paths: "C:\KLT", "..\X", "KLT"). Results are DOS error numbers.
  int ChDir(std::string_view path);
  int MkDir(std::string_view path);
  std::string GetCurrentDir(char drive = 0) const;  // "C:\" or "C:\KLT"; 0 = current drive

  // --- Files. Names are matched case-insensitively; a path never leaves its drive's
  // folder. file_mode 2 (read/write) is the default, so a file that is read-only on the host
  // fails to open with kAccessDenied, as on DOS.
  uint8_t file_mode = 2;
  int Reset(DosFile& file, std::string_view path, uint16_t record_size);    // open existing
  int Rewrite(DosFile& file, std::string_view path, uint16_t record_size);  // create/replace
  // Reads up to `count` records. With `got`, a short read is no error (whole records only,
  // as Pascal counts them); without it, a short read ends the program with run-time error 100.
  void BlockRead(DosFile& file, std::span<uint8_t> buffer, uint16_t count, uint16_t* got = nullptr);
  void BlockWrite(DosFile& file, std::span<const uint8_t> buffer, uint16_t count,
                  uint16_t* written = nullptr);
  void Seek(DosFile& file, uint32_t record);
  uint32_t FileSize(DosFile& file);  // in records
  uint32_t FilePos(DosFile& file);   // in records
  void Close(DosFile& file);
  int Erase(std::string_view path);
  // Renames a file within its drive; an existing file of the new name is not replaced
  // (kAccessDenied), as DOS refuses it.
  int Rename(std::string_view from, std::string_view to);
  // Host path behind a DOS path (nullopt if it would leave the drive's folder).
  std::optional<std::filesystem::path> HostPath(std::string_view path) const;

  // --- Heap: first fit in an arena of the profile's size, 8-byte granules as the Pascal
  // heap has. GetMem ends the program with run-time error 203 when no block is large enough.
  HeapBlock GetMem(uint32_t size);
  void FreeMem(HeapBlock& block, uint32_t size);  // size must be the size it was taken with
  uint32_t MaxAvail() const;                      // largest free block, exact
  uint32_t MemAvail() const;                      // all free bytes
  std::span<uint8_t> Bytes(const HeapBlock& block);

  // --- The program's data segment (linear 01000h-0FFFFh, below the heap): room for the
  // program-wide variables whose far address a BIOS call is given (ES:DI buffers). Taken
  // for the whole run, paragraph-aligned; run-time error 203 when the segment is full.
  static constexpr uint16_t kDataSegment = 0x0100;
  FarPtr TakeData(uint16_t size);

  // --- Process.
  [[noreturn]] void Halt(int code);
  [[noreturn]] void RunError(int code);  // report "Runtime error N"
  // The command tail a program gets, as DOS keeps it: one line of at most 127 characters.
  // The host's arguments are joined into it with one blank before each, and what runs past
  // 127 characters is cut off. The program splits it into words at blanks (any character
  // up to the space, tabs included), so one host argument may hold several words.
  static constexpr size_t kMaxCommandTail = 127;
  void SetCommandLine(const std::vector<std::string>& host_args);
  const std::string& CommandTail() const;
  // A program of a batch starts: a fresh heap and data segment, the default file mode and its
  // own command line (its words joined into the tail). What resident programs left elsewhere
  // in the machine stays.
  void BeginProgram(std::vector<std::string> words);
  int ParamCount() const;
  std::string ParamStr(int index) const;  // 1-based; "" beyond ParamCount

  // Standard output of the program (DOS text). The launcher prints it once the host has
  // given the terminal back.
  void WriteStdout(std::string_view text);
  const std::string& stdout_text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
