// Diagnostics of the content compiler: the one-line message form.
#include "tools/klt-make/diagnostics.h"

#include "common/printable.h"

namespace tools::make {

std::string FormatDiagnostic(const SourcePos& where, const std::string& message) {
  std::string text = common::Printable(message);
  if (where.file.empty()) return text;
  std::string file = common::Printable(where.file);
  // Lines count from 1, so zero and negative numbers both fall back to the form without a line.
  if (where.line <= 0) return file + ": " + text;
  return file + ":" + std::to_string(where.line) + ": " + text;
}

namespace {

std::string Lines(const std::vector<CompileError>& errors) {
  std::string out;
  for (const auto& e : errors) out += (out.empty() ? "" : "\n") + std::string(e.what());
  return out;
}

}  // namespace

// The base class is initialised before errors_, so the first error and the joined text are read
// before the vector is moved away. An empty list gives an empty position and message.
CompileErrors::CompileErrors(std::vector<CompileError> errors)
    : CompileError(errors.empty() ? SourcePos{} : errors[0].where(), errors.empty() ? "" : errors[0].message(),
                   Lines(errors)),
      errors_(std::move(errors)) {}

}  // namespace tools::make
