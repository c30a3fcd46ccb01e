// Dos (placeholder until the DOS layer lands).
#include "platform/dos/dos.h"

#include <stdexcept>

#include "platform/machine.h"

namespace platform {

struct DosFile::Impl {};
DosFile::DosFile() = default;
DosFile::~DosFile() = default;
DosFile::DosFile(DosFile&&) noexcept = default;
DosFile& DosFile::operator=(DosFile&&) noexcept = default;
bool DosFile::is_open() const { return false; }

struct Dos::Impl {};
Dos::Dos(Machine&) : impl_(std::make_unique<Impl>()) {}
Dos::~Dos() = default;

}  // namespace platform
