// LibraryWriter: builds resource library files from named entries.
#include "tools/lib/library_writer.h"

#include <fstream>

#include "common/library.h"
#include "tools/lib/replace_file.h"

namespace tools {

namespace {

// Collects named entries and lays them out as one byte image: lead-in, signature, fixed-size
// directory, entry data. Add checks and queues entries; Build works out the offsets from the
// layout, sizes the buffer once and fills it in place; Write hands the image to ReplaceFile. The
// two helpers here store numbers low byte first and rely on the caller having sized the buffer.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

// Both checks come before the push, so a refused entry leaves the list as it was. Duplicate names
// are not looked for: each gets its own slot.
void LibraryWriter::Add(std::string name, std::vector<uint8_t> bytes) {
  if (entries_.size() >= kMaxEntries)
    throw LibraryError("too many entries: a library holds at most " +
                       std::to_string(kMaxEntries) + " (refused: '" + name + "')");
  if (name.size() > kMaxNameLength)
    throw LibraryError("entry name '" + name + "' has " + std::to_string(name.size()) +
                       " characters; at most " + std::to_string(kMaxNameLength) + " fit");
  entries_.push_back({std::move(name), std::move(bytes)});
}

uint32_t LibraryWriter::LeadInLength(const LibraryLayout& layout) {
  if (layout.executable.empty()) {
    if (layout.lead_in < 6 || layout.lead_in > 0xFFFF)
      throw LibraryError("a lead-in of " + std::to_string(layout.lead_in) +
                         " bytes is outside 6..65535");
    return layout.lead_in;
  }
  const std::vector<uint8_t>& exe = layout.executable;
  // The header words read below end at byte 5.
  if (exe.size() < 6) throw LibraryError("an executable image has at least 6 bytes");
  uint32_t last_page = exe[2] | uint32_t(exe[3]) << 8;
  uint32_t pages = exe[4] | uint32_t(exe[5]) << 8;
  // Zero pages is tested first because pages - 1 would wrap. 128 pages with 511 bytes in the last
  // give 127 * 512 + 511 = 65535, the largest length accepted.
  if (pages == 0 || pages > 128 || (pages - 1) * 512 + last_page > 0xFFFF)
    throw LibraryError("the executable's header gives no lead-in length below 64 KiB");
  uint32_t length = (pages - 1) * 512 + last_page;
  if (length < exe.size())
    throw LibraryError("the executable has " + std::to_string(exe.size()) +
                       " bytes, more than the " + std::to_string(length) +
                       " its header gives as its image length");
  return length;
}

std::vector<uint8_t> LibraryWriter::Build(const LibraryLayout& layout) const {
  const uint32_t lead_in = LeadInLength(layout);
  const uint32_t directory = DirectoryOffset(layout);
  size_t total = directory + common::kDirectoryBytes + layout.trailing;
  for (size_t i = 0; i < entries_.size(); ++i)
    total += entries_[i].bytes.size() + (i ? layout.gap : 0);
  // Checked before the buffer is allocated; it also keeps each offset and size within the 32 bits
  // a slot has for them.
  if (total > 0x7FFFFFFF) throw LibraryError("the library would pass 2 GiB");

  std::vector<uint8_t> out(total, layout.fill);
  if (layout.executable.empty()) {
    out[0] = 'K';
    out[1] = 'L';
    // The inverse of the sum in LeadInLength: 512 is stored as 0 and 2, and (2 - 1) * 512 + 0
    // gives 512 again.
    Put16(out, 2, lead_in % 512);
    Put16(out, 4, lead_in / 512 + 1);
  } else {
    std::copy(layout.executable.begin(), layout.executable.end(), out.begin());
  }

  out[lead_in] = uint8_t(common::kLibrarySignature.size());
  std::copy(common::kLibrarySignature.begin(), common::kLibrarySignature.end(),
            out.begin() + lead_in + 1);
  // Unused slots stay all zero: an empty name that no non-empty name matches.
  std::fill_n(out.begin() + directory, common::kDirectoryBytes, 0);

  size_t at = directory + common::kDirectoryBytes;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // The gap goes before each entry but the first, just as it was counted in total.
    if (i) at += layout.gap;
    size_t slot = directory + i * common::kSlotBytes;
    out[slot] = uint8_t(e.name.size());
    std::copy(e.name.begin(), e.name.end(), out.begin() + std::ptrdiff_t(slot + 1));
    Put32(out, slot + 13, uint32_t(at));
    Put32(out, slot + 17, uint32_t(e.bytes.size()));
    std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + std::ptrdiff_t(at));
    at += e.bytes.size();
  }
  return out;
}

// Build runs to its end before ReplaceFile is called, so a layout error leaves an existing file
// untouched.
void LibraryWriter::Write(const std::filesystem::path& file, const LibraryLayout& layout) const {
  if (std::string error = ReplaceFile(file, Build(layout)); !error.empty())
    throw LibraryError(error);
}

}  // namespace tools
