// Diagnostics of the content compiler: the one-line message form.
#include "tools/klt-make/diagnostics.h"

namespace tools::make {

std::string FormatDiagnostic(const SourcePos& where, const std::string& message) {
  if (where.file.empty()) return message;
  if (where.line <= 0) return where.file + ": " + message;
  return where.file + ":" + std::to_string(where.line) + ": " + message;
}

}  // namespace tools::make
