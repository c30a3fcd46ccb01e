// Library: the resource library reader (one open library, one current entry).
#include "common/library.h"

#include <algorithm>
#include <array>

#include "platform/machine.h"

namespace common {

// File layout (little-endian):
//   0      2      not read (an executable's signature)
//   2      2      lastPage: bytes in the last 512-byte page of the lead-in
//   4      2      pages: 512-byte pages of the lead-in; L = (pages - 1) * 512 + lastPage
//   L      23     signature: length byte 22, "Morvane Library Linker"
//   L+23   10752  256 slots of 42 bytes: name (counted, capacity 12), offset (4), size (4),
//                 21 bytes not read
namespace {

constexpr uint32_t kSignatureBytes = 23;
constexpr uint32_t kNameBytes = 13;
constexpr uint32_t kNameCapacity = 12;

int32_t Int32At(std::span<const uint8_t> b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}

}  // namespace

Library::Library(platform::Machine& machine) : machine_(machine) {}

void Library::InitLibrary() {
  if (directory_.IsNull()) directory_ = machine_.dos().GetMem(kDirectoryBytes);
  open_ = false;
}

bool Library::OpenLibrary(std::string_view name) {
  platform::Dos& dos = machine_.dos();
  open_ = false;
  if (dos.Reset(file_, name, 1) != 0) return false;

  std::array<uint8_t, 6> head{};
  dos.BlockRead(file_, head, 6);  // a file of fewer than 6 bytes: run-time error 100
  uint16_t last_page = uint16_t(head[2] | head[3] << 8);
  uint16_t pages = uint16_t(head[4] | head[5] << 8);
  uint32_t exact = uint32_t(pages - 1) * 512 + last_page;
  if (checked_arithmetic && (pages == 0 || pages > 128 || exact > 0xFFFF))
    dos.RunError(platform::dos_error::kArithmeticOverflow);
  uint16_t lead_in = uint16_t((pages - 1) * 512 + last_page);
  dos.Seek(file_, lead_in);

  std::array<uint8_t, kSignatureBytes> signature{};
  uint16_t got = 0;
  dos.BlockRead(file_, signature, kSignatureBytes, &got);
  if (got < kSignatureBytes || signature[0] != kLibrarySignature.size() ||
      !std::equal(kLibrarySignature.begin(), kLibrarySignature.end(), signature.begin() + 1))
    return false;

  std::span<uint8_t> directory = dos.Bytes(directory_);
  if (directory.size() < kDirectoryBytes) return false;  // InitLibrary was not called
  dos.BlockRead(file_, directory, kDirectoryBytes, &got);
  open_ = got == kDirectoryBytes;
  return open_;
}

bool Library::SelectEntry(std::string_view name) {
  if (name.size() > kNameCapacity) return false;
  std::array<uint8_t, kNameCapacity> wanted{};
  std::transform(name.begin(), name.end(), wanted.begin(), [](char c) {
    return uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  std::span<const uint8_t> directory = machine_.dos().Bytes(directory_);
  if (directory.size() < kDirectoryBytes) return false;
  for (uint32_t slot = 0; slot < kDirectorySlots; ++slot) {
    std::span<const uint8_t> s = directory.subspan(slot * kSlotBytes, kSlotBytes);
    // A length byte above 12 is outside the format: such a slot matches nothing.
    if (s[0] != name.size()) continue;
    if (!std::equal(wanted.begin(), wanted.begin() + std::ptrdiff_t(name.size()), s.begin() + 1))
      continue;
    entry_offset_ = Int32At(s, kNameBytes);
    entry_size_ = Int32At(s, kNameBytes + 4);
    SeekEntry(0);
    return true;
  }
  return false;
}

void Library::SeekEntry(int32_t position) {
  // Past the end: the last byte. Positions stay within 0..size, also for an empty entry
  // (or a negative size in a broken directory), where the last byte would be -1.
  // (size - 1 in 64 bits: the most negative size has no predecessor in 32.)
  if (position > entry_size_) position = int32_t(std::max<int64_t>(int64_t(entry_size_) - 1, 0));
  if (position < 0) position = 0;
  position_ = position;
  int64_t at = int64_t(entry_offset_) + position_;
  if (file_.is_open() && at >= 0) machine_.dos().Seek(file_, uint32_t(at));
}

void Library::ReadEntry(std::span<uint8_t> buffer, uint16_t count, uint16_t& got) {
  got = 0;
  SeekEntry(position_);
  int64_t left = std::max<int64_t>(0, int64_t(entry_size_) - position_);
  int64_t n = std::min<int64_t>({int64_t(count), left, int64_t(buffer.size())});
  // An entry that begins before the file (a negative offset) has no bytes to give.
  if (n == 0 || int64_t(entry_offset_) + position_ < 0) return;
  machine_.dos().BlockRead(file_, buffer, uint16_t(n), &got);
  position_ += got;
}

Library::Slot Library::DirectorySlot(uint32_t slot) const {
  Slot out;
  std::span<const uint8_t> directory = machine_.dos().Bytes(directory_);
  if (slot >= kDirectorySlots || directory.size() < kDirectoryBytes) return out;
  std::span<const uint8_t> s = directory.subspan(slot * kSlotBytes, kSlotBytes);
  out.name_length = s[0];
  std::copy_n(s.begin() + 1, kNameCapacity, out.name.begin());
  out.offset = Int32At(s, kNameBytes);
  out.size = Int32At(s, kNameBytes + 4);
  return out;
}

void Library::DoneLibrary() {
  if (!directory_.IsNull()) machine_.dos().FreeMem(directory_, kDirectoryBytes);
}

}  // namespace common
