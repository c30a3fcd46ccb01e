// Line-by-line reading of text sources (LF or CR LF, a leading UTF-8 BOM skipped), and
// small string helpers shared by the source parsers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools::make {

class TextLines {
 public:
  explicit TextLines(std::string_view text);
  // The next line without its end, and its 1-based number; false at the end.
  bool Next(std::string& line, int& number);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
std::vector<std::string> SplitWords(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool StartsWith(std::string_view s, std::string_view prefix);
// "key=value" options; false when `word` has no '='.
bool SplitOption(std::string_view word, std::string& key, std::string& value);

}  // namespace tools::make
