// The menu source: one line per menu row, "@" directives, "text -> ENTRY" for links.
#include <algorithm>

#include "tools/klt-make/charset.h"
#include "tools/klt-make/documents.h"
#include "tools/klt-make/text_lines.h"

namespace tools::make {

namespace {

// Menu source text is turned into a MenuDocument and back, with the writer escaping what the
// parser would read differently. The parser goes line by line, placing each row in the next slot
// of the current page: 0 to 24 is the left column, 25 to 49 the right. Errors are collected over
// the lines and thrown together at the end, whereas text that is too long is cut and reported as a
// finding.
std::vector<uint8_t> Codes(std::string_view text, const SourcePos& where) {
  std::string error;
  auto codes = DecodeCodes(text, error);
  if (!codes) throw CompileError(where, error);
  return *codes;
}

// Escapes what would read back differently: a leading "@", the ">" of "->", trailing blanks.
std::string EntryText(const std::vector<uint8_t>& codes) {
  std::string out = CodesToText(codes);
  // The parser takes the last "->" on a line as a link, so one inside the text must be broken up:
  // "a->b" becomes "a-~x3Eb". The replaced text no longer matches, so the search moves on.
  size_t at = 0;
  while ((at = out.find("->", at)) != std::string::npos) out.replace(at + 1, 1, "~x3E");
  if (!out.empty() && out[0] == '@') out.replace(0, 1, "~x40");
  return KeepTrailingBlanks(out);
}

}  // namespace

MenuDocument ParseMenuSource(std::string_view text, const std::string& file, Findings& findings) {
  MenuDocument menu;
  menu.pages.emplace_back();
  // Blank rows advance this without a check, so it can pass the page's end; only a row with text
  // is refused there.
  size_t entry = 0;  // next entry of the current page, 0-based
  bool haveTitle = false;
  TextLines lines(text);
  std::string line;
  int number = 0;
  ErrorList errors;
  // Each line runs in its own call, so a throw gives up that line alone and a return moves on to
  // the next.
  while (lines.Next(line, number) && !errors.Full()) errors.Line([&] {
    SourcePos where{file, number};
    if (StartsWith(line, "@")) {
      auto words = SplitWords(line);
      const std::string& d = words[0];
      if (d == "@#" || StartsWith(d, "@#")) return;
      if (d == "@title") {
        if (haveTitle) throw CompileError(where, "the menu has a second @title");
        haveTitle = true;
        std::string t = TrimRight(line.substr(6));
        // Only the separating blank is dropped; further leading blanks belong to the title.
        if (!t.empty() && t[0] == ' ') t = t.substr(1);
        menu.title = Codes(t, where);
        menu.titleWhere = where;
        if (menu.title.size() > kTitleMax) {
          findings.push_back({where, "the title has " + std::to_string(menu.title.size()) + " characters; the format holds 30, the rest is cut"});
          menu.title.resize(kTitleMax);
        }
      } else if (d == "@right") {
        // Exactly 25 entries are allowed: the left column is full, and the directive changes
        // nothing. With 26 the right column has already begun, and going back to slot 25 would
        // overwrite its first row.
        if (entry > kMenuRows)
          throw CompileError(where, "@right: the left column already ran over into the right one (" + std::to_string(entry) + " entries)");
        entry = kMenuRows;
      } else if (d == "@page") {
        if (menu.pages.size() == kMenuPagesMax) throw CompileError(where, "a menu holds at most 10 pages");
        menu.pages.emplace_back();
        entry = 0;
      } else {
        throw CompileError(where, "unknown directive " + d + " (the menu knows @title, @right, @page, @#)");
      }
      return;
    }
    std::string body = TrimRight(line);
    if (body.empty()) {
      ++entry;  // a blank row
      return;
    }
    if (entry >= kMenuEntries) throw CompileError(where, "a menu page holds 50 entries (25 in each column)");
    MenuEntry& e = menu.pages.back()[entry++];
    e.where = where;
    // The last arrow counts, so "a -> b -> C.ART" shows "a -> b" and opens C.ART.
    size_t arrow = body.rfind("->");
    std::string shown = body;
    if (arrow != std::string::npos) {
      shown = TrimRight(body.substr(0, arrow));
      std::string target = Trim(body.substr(arrow + 2));
      if (target.empty()) throw CompileError(where, "'->' needs the entry name of an article after it");
      if (target.find(' ') != std::string::npos || target.find('\t') != std::string::npos)
        throw CompileError(where, "the article name '" + target + "' has a blank in it");
      // A control character (a CR, a NUL) would not survive being written back as a line.
      if (std::any_of(target.begin(), target.end(), [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; }))
        throw CompileError(where, "the article name after '->' has a control character in it");
      e.link = true;
      e.target = ToUpperAscii(target);
      if (e.target.size() > 12) {
        findings.push_back({where, "the article name '" + e.target + "' is longer than 12 characters; the reader never finds it"});
        e.target.resize(12);
      }
    }
    e.text = Codes(shown, where);
    if (e.text.size() > kMenuColumns) {
      findings.push_back({where, "the entry has " + std::to_string(e.text.size()) + " characters; a column holds 30, the rest is cut"});
      e.text.resize(kMenuColumns);
    }
  });
  errors.ThrowIfAny();
  return menu;
}

std::string WriteMenuSource(const MenuDocument& menu) {
  std::string out = "@# Menu written by klt-make export.\n";
  out += "@title " + EntryText(menu.title) + "\n";
  for (size_t k = 0; k < menu.pages.size(); ++k) {
    if (k > 0) out += "@page\n";
    const auto& page = menu.pages[k];
    auto used = [](const MenuEntry& e) { return !e.text.empty() || e.link; };
    for (size_t column = 0; column < 2; ++column) {
      // Unused rows at the column's end are left out, but gaps are kept. With rows 0, 1 and 3
      // used, last becomes 4, and row 2 is written as an empty line, which the parser counts as a
      // row.
      size_t first = column * kMenuRows, last = first + kMenuRows;
      while (last > first && !used(page[last - 1])) --last;
      if (column == 1) {
        // The right column comes second, so leaving the loop here skips nothing but an unneeded
        // @right.
        if (last == first) break;
        out += "@right\n";
      }
      for (size_t n = first; n < last; ++n) {
        const MenuEntry& e = page[n];
        std::string shown = EntryText(e.text);
        // A link without text starts with the arrow, which the parser reads back as an empty text.
        if (e.link) shown += (shown.empty() ? "-> " : "  -> ") + e.target;
        out += shown + "\n";
      }
    }
  }
  return out;
}

}  // namespace tools::make
