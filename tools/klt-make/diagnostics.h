// Diagnostics of the content compiler: source positions, fatal errors and findings.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tools::make {

// A place in a source file; line 0 means the file as a whole.
struct SourcePos {
  std::string file;
  int line = 0;
};

// "file:line: message" (or "file: message" for line 0, or the bare message without a file),
// with control characters of names and words from the sources shown as \xNN.
std::string FormatDiagnostic(const SourcePos& where, const std::string& message);

// A fault that stops compilation; what() is the one-line diagnostic.
class CompileError : public std::runtime_error {
 public:
  CompileError(SourcePos where, const std::string& message)
      : std::runtime_error(FormatDiagnostic(where, message)), where_(std::move(where)), message_(message) {}
  const SourcePos& where() const { return where_; }
  const std::string& message() const { return message_; }

 protected:
  CompileError(SourcePos where, const std::string& message, const std::string& text)
      : std::runtime_error(text), where_(std::move(where)), message_(message) {}

 private:
  SourcePos where_;
  std::string message_;
};

// Several faults of one compile, in the order found; where() and message() are the first's,
// what() is all their diagnostics, one a line.
class CompileErrors : public CompileError {
 public:
  explicit CompileErrors(std::vector<CompileError> errors);
  const std::vector<CompileError>& errors() const { return errors_; }

 private:
  std::vector<CompileError> errors_;
};

// A compile goes on after an error, to report every error of the sources in one run, and
// stops after this many.
inline constexpr size_t kMaxErrors = 20;

// The errors of one source, gathered line by line.
class ErrorList {
 public:
  // Runs one line's work; its error (or errors) are kept and the next line goes on.
  template <class F>
  void Line(F work) {
    try {
      work();
    } catch (const CompileErrors& e) {
      for (const auto& one : e.errors()) Add(one);
    } catch (const CompileError& e) {
      Add(e);
    }
  }
  void Add(const CompileError& e) {
    if (!Full()) errors_.push_back(e);
  }
  bool Full() const { return errors_.size() >= kMaxErrors; }
  // Throws the one error as it is, several as CompileErrors; nothing when there are none.
  void ThrowIfAny() const {
    if (errors_.size() == 1) throw errors_[0];
    if (!errors_.empty()) throw CompileErrors(errors_);
  }

 private:
  std::vector<CompileError> errors_;
};

// Something that compiles but would look or sound wrong in the reader.
struct Finding {
  SourcePos where;
  std::string message;
  std::string Format() const { return FormatDiagnostic(where, message); }
  // "file:line: warning: message".
  std::string FormatWarning() const { return FormatDiagnostic(where, "warning: " + message); }
};

using Findings = std::vector<Finding>;

}  // namespace tools::make
