// Line-by-line reading of text sources and small string helpers.
#include "tools/klt-make/text_lines.h"

namespace tools::make {

// Cuts a text held in memory into numbered lines and supplies the trimming, splitting and matching
// helpers that go with it. TextLines keeps only a view and a position, so the text must outlive
// it; Next copies each line into the caller's string and moves on. The helpers keep no state.
TextLines::TextLines(std::string_view text) : text_(text) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool TextLines::Next(std::string& line, int& number) {
  // A final newline starts no extra line: "a\n" gives one line, "a\n\n" gives "a" and an empty
  // one.
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view l = text_.substr(pos_, end - pos_);
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  line.assign(l);
  // Without a last newline this is one past the size, which is why the test above uses >=.
  pos_ = end + 1;
  number = ++number_;
  return true;
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.find_last_not_of(" \t\r\n");
  if (e == std::string_view::npos) return {};
  return std::string(s.substr(0, e + 1));
}

std::vector<std::string> SplitWords(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Trailing blanks leave i equal to b, so no empty word is added.
    if (i > b) out.emplace_back(s.substr(b, i - b));
  }
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool SplitOption(std::string_view word, std::string& key, std::string& value) {
  size_t eq = word.find('=');
  // "=x" is refused too, and key and value stay untouched. The first '=' splits: "a=b=c" gives "a"
  // and "b=c".
  if (eq == std::string_view::npos || eq == 0) return false;
  key.assign(word.substr(0, eq));
  value.assign(word.substr(eq + 1));
  return true;
}

}  // namespace tools::make
