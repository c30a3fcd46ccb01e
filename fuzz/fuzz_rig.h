// FuzzRig: a fresh machine in the VESA mode per input, drive C: on one scratch folder per
// process, the reader's display and library reader, and the input split into named parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/library.h"
#include "platform/dos/process.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "tools/lib/library_writer.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Parts of an input are separated by this marker; a seed with parts is written by
// klt-fuzz-seeds in the same shape.
inline constexpr std::string_view kPartMarker = "#KLT#";

// The input cut at every marker; part i is empty when the input has fewer parts.
class Parts {
 public:
  Parts(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    for (;;) {
      const size_t at = all.find(kPartMarker, from);
      const std::string_view part = all.substr(from, at == std::string_view::npos ? all.size() - from : at - from);
      parts_.emplace_back(part.begin(), part.end());
      if (at == std::string_view::npos) break;
      from = at + kPartMarker.size();
    }
  }
  const Bytes& operator[](size_t i) const { return i < parts_.size() ? parts_[i] : empty_; }
  // Byte i of part 0 (the parameters), 0 past its end.
  uint8_t Param(size_t i) const { return i < parts_[0].size() ? parts_[0][i] : 0; }

 private:
  std::vector<Bytes> parts_;
  Bytes empty_;
};

// The inverse of Parts, for the seed writer.
inline Bytes JoinParts(const std::vector<Bytes>& parts) {
  Bytes out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.insert(out.end(), kPartMarker.begin(), kPartMarker.end());
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

class FuzzRig {
 public:
  // `heapChoice` picks the DOS heap: the usual one, or one small enough that loaders meet
  // a full heap part of the way.
  explicit FuzzRig(uint8_t heapChoice = 0)
      : machine(Profile(heapChoice)), display(machine, bankFactor), library(machine) {
    machine.dos().Mount('C', {Folder().path()});
    machine.dos().SetCurrentDrive('C');
    display.SetVesaMode();
    library.InitLibrary();
  }

  // One folder for the whole run: a fresh one per input would cost more than the input.
  static platform::TempFolder& Folder() {
    static platform::TempFolder folder;
    return folder;
  }

  // Writes KLT.LIB with the entries and opens it; false when the reader refuses it.
  bool OpenLibrary(const std::vector<std::pair<std::string, Bytes>>& entries) {
    tools::LibraryWriter writer;
    for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
    Folder().Write("KLT.LIB", writer.Build());
    return library.OpenLibrary("KLT.LIB");
  }
  void WriteFile(const std::string& name, const Bytes& bytes) { Folder().Write(name, bytes); }

  static platform::MachineProfile Profile(uint8_t heapChoice) {
    static constexpr uint32_t kHeaps[] = {platform::MachineProfile::kDefaultHeapBytes,
                                          platform::MachineProfile::kDefaultHeapBytes,
                                          120000, 70000, 40000, 24000, 16000, 12000};
    platform::MachineProfile p;
    p.heap_bytes = kHeaps[heapChoice % 8];
    return p;
  }

  platform::Machine machine;
  uint8_t bankFactor = 1;
  reader::Display display;
  common::Library library;
};

}  // namespace fuzz
