// The article source: paragraphs wrapped into pages of 25 lines of 60 columns, flowing
// around each page's picture, with "@" directives for titles, page breaks, pictures,
// centred lines and literal (pre-formatted) blocks.
#include <algorithm>
#include <deque>
#include <optional>

#include "tools/klt-make/charset.h"
#include "tools/klt-make/documents.h"
#include "tools/klt-make/text_lines.h"

namespace tools::make {

namespace {

// Turns article source text into an ArticleDocument and writes such a document back as source.
// ParseArticleSource gathers lines into a paragraph and hands paragraphs, literal lines and
// directives to a Builder, which opens a page only when something needs one. Pictures that can't
// go on the current page wait in a queue and are placed as later pages open, so the text of those
// pages flows around them from the first line. Finish has to come last, since it gives the waiting
// pictures their pages. WriteArticleSource uses literal blocks and exact picture positions, so
// reading its output does not wrap the text again.
constexpr int kNarrowest = 10;  // a line's free run narrower than this stays empty

struct Picture {
  std::string name;
  enum class H { kLeft, kRight, kCenter, kAt } h = H::kRight;
  enum class V { kTop, kMiddle, kBottom, kLine, kAt } v = V::kTop;
  int x = 0, y = 0, line = 1, scale = 1;  // x, y: screen position of the picture's corner
  SourcePos where;
};

// The default, 1 to 0, has width 0. Trimming can take the width below zero, so test it before
// casting it to an unsigned size.
struct Run {
  int first = 1, last = 0;  // columns, 1-based, inclusive; empty when last < first
  int Width() const { return last - first + 1; }
};

// While open_ is true the last page of doc_ is being filled and line_ is the 0-based index of its
// next line. Once closed, a page gets no more text or pictures.
class Builder {
 public:
  Builder(const std::string& file, TextCell cell, Findings& findings) : file_(file), cell_(cell), findings_(findings) {}

  ArticleDocument& doc() { return doc_; }

  void Blank(const SourcePos& where) {
    if (!open_ || line_ == 0) return;  // blank lines at the top of a page are dropped
    Emit({}, 1, where);
  }

  // Cuts the units into words at breakable spaces, then fills one page line per round of the outer
  // loop. A no-break space stays inside its word as an ordinary space glyph.
  void Paragraph(const std::vector<TextUnit>& units, int indent, bool centred, const SourcePos& where) {
    std::vector<std::vector<uint8_t>> words;
    std::vector<uint8_t> word;
    for (const TextUnit& u : units) {
      if (u.glyph == kSpaceGlyph && !u.noBreak) {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
      } else {
        word.push_back(u.glyph);
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
    size_t next = 0;
    bool firstLine = true;
    while (next < words.size()) {
      // Repeated for each line, because Emit closes the page after its last line and the next page
      // may carry another picture.
      Open(where);
      Run run = FreeRun(line_);
      // Too little room beside the picture: the line is left blank and the words wait. firstLine
      // stays set, so the indent is still applied on the first line that takes text.
      if (run.Width() < kNarrowest) {
        Emit({}, 1, where);
        continue;
      }
      std::vector<uint8_t> out;
      // An indent of half the run or more is dropped: in a run of 60 columns 29 is kept and 30
      // becomes 0. This also leaves room for at least one glyph after the indent, so each line
      // makes progress.
      int lead = firstLine && !centred && indent < run.Width() / 2 ? indent : 0;
      out.assign(size_t(lead), kSpaceGlyph);
      while (next < words.size()) {
        auto& w = words[next];
        bool empty = out.size() == size_t(lead);
        // The extra 1 is the space before a word that is not the first on its line.
        size_t need = out.size() + (empty ? 0 : 1) + w.size();
        if (need <= size_t(run.Width())) {
          if (!empty) out.push_back(kSpaceGlyph);
          out.insert(out.end(), w.begin(), w.end());
          ++next;
          continue;
        }
        if (empty) {
          // A word wider than the line is broken where the line ends.
          size_t take = size_t(run.Width() - lead);
          out.insert(out.end(), w.begin(), w.begin() + long(take));
          w.erase(w.begin(), w.begin() + long(take));
        }
        break;
      }
      int column = run.first;
      // Half of the spare width goes to the left, rounded down: 11 glyphs in columns 1 to 60 leave
      // 49, so the text starts at column 25.
      if (centred) column += (run.Width() - int(out.size())) / 2;
      Emit(out, column, where);
      firstLine = false;
    }
  }

  // Literal lines start at column 1 and take no account of the picture. Unlike Blank, an empty one
  // counts at the top of a page too.
  void Pre(const std::vector<uint8_t>& glyphs, const SourcePos& where) {
    if (glyphs.size() > size_t(kPageColumns))
      throw CompileError(where, "a literal line of " + std::to_string(glyphs.size()) + " columns; a page line holds 60");
    Open(where);
    Emit(glyphs, 1, where);
  }

  void OpenPage(const SourcePos& where) { Open(where); }

  // Only closes the page; the next Open makes a new one. Several breaks in a row therefore add no
  // empty pages.
  void Break() {
    open_ = false;
    line_ = 0;
  }

  // A page holds one picture. It goes on the current page only if that page is open, has none yet
  // and has no text in the way; otherwise it waits for a new page.
  void AddPicture(Picture p) {
    if (open_ && !Page().picture && Fits(p)) {
      Place(p);
      return;
    }
    pending_.push_back(std::move(p));
  }

  void Finish(const SourcePos& end) {
    // Open does nothing on an open page, so Break comes first. Each round places one picture: two
    // waiting pictures add two pages.
    while (!pending_.empty()) {
      Break();
      Open(end);
    }
    // An article without any content still gets one page.
    if (doc_.pages.empty()) Open(end);
    if (doc_.pages.size() > size_t(kArticlePagesMax))
      throw CompileError(doc_.pages[kArticlePagesMax].where, "an article holds at most 255 pages");
  }

 private:
  ArticlePage& Page() { return doc_.pages.back(); }

  // Does nothing while a page is open, so callers may call it before each line. A new page takes
  // the picture that has waited longest.
  void Open(const SourcePos& where) {
    if (open_) return;
    open_ = true;
    line_ = 0;
    doc_.pages.emplace_back();
    Page().where = where;
    if (!pending_.empty()) {
      Place(pending_.front());
      pending_.pop_front();
    }
  }

  // Needs an open page and glyphs that end by the last column, as the copy has no check of its own
  // and would run into the next line. Filling the last line closes the page at once, but a new one
  // is opened only when more content comes.
  void Emit(const std::vector<uint8_t>& glyphs, int column, const SourcePos& where) {
    ArticlePage& page = Page();
    std::copy(glyphs.begin(), glyphs.end(), page.text.begin() + line_ * kPageColumns + (column - 1));
    page.lineWhere[size_t(line_)] = where;
    if (++line_ == kPageLines) Break();
  }

  Rect RectOf(const Picture& p) const {
    int textLeft = CellX(1, cell_.width), textRight = CellX(kPageColumns, cell_.width) + cell_.width - 1;
    int x = p.x, y = p.y;
    switch (p.h) {
      case Picture::H::kLeft: x = textLeft; break;
      case Picture::H::kRight: x = textRight - kPictureWidth; break;
      case Picture::H::kCenter: x = (textLeft + textRight) / 2 - kPictureWidth / 2; break;
      case Picture::H::kAt: break;
    }
    // The top of the line after the last one, which is the lower edge of the text area.
    int top = CellY(1, cell_.height), bottom = CellY(kPageLines + 1, cell_.height);
    switch (p.v) {
      case Picture::V::kTop: y = top; break;
      case Picture::V::kMiddle: y = top + (bottom - top - kPictureHeight) / 2; break;
      case Picture::V::kBottom: y = bottom - kPictureHeight; break;
      case Picture::V::kLine: y = CellY(p.line, cell_.height); break;
      case Picture::V::kAt: break;
    }
    return {x, y, x + kPictureWidth, y + kPictureHeight};
  }

  // Takes a 0-based line, while CellY counts from 1. Edges that only touch do not block: a picture
  // that ends at y 100 leaves a line starting at y 100 free.
  bool LineBlocked(const Rect& r, int index) const {
    int y = CellY(index + 1, cell_.height);
    return y < r.y2 && r.y1 < y + cell_.height;
  }
  // The cell's last pixel column does not count: a cell 8 wide at x 100 is free of a picture that
  // starts at x 107.
  bool ColumnBlocked(const Rect& r, int column) const {
    int x = CellX(column, cell_.width);
    return x < r.x2 && r.x1 < x + cell_.width - 1;
  }

  // Finds the widest stretch of unblocked columns, so text runs on one side of a picture only. Of
  // two equal stretches the left one wins: with columns 21 to 40 blocked, 1 to 20 is chosen and
  // the gutter makes it 1 to 19.
  Run FreeRun(int index) const {
    const ArticlePage& page = doc_.pages.back();
    if (!page.picture) return {1, kPageColumns};
    Rect r = PictureRect(page.x, page.y);
    if (!LineBlocked(r, index)) return {1, kPageColumns};
    Run best{1, 0}, cur{1, 0};
    // The step past the last column counts as blocked, so that a run reaching the right edge is
    // compared too.
    for (int c = 1; c <= kPageColumns + 1; ++c) {
      bool blocked = c > kPageColumns || ColumnBlocked(r, c);
      if (!blocked) {
        if (cur.last < cur.first) cur.first = c;
        cur.last = c;
        continue;
      }
      if (cur.Width() > best.Width()) best = cur;
      cur = {1, 0};
    }
    // A gutter of one column beside the picture.
    if (best.Width() > 0) {
      if (best.first > 1) ++best.first;
      if (best.last < kPageColumns) --best.last;
    }
    return best;
  }

  // Looks only at lines already written, and spaces under the picture do no harm. Paragraph lines
  // that follow flow around it through FreeRun.
  bool Fits(const Picture& p) const {
    Rect r = RectOf(p);
    const ArticlePage& page = doc_.pages.back();
    for (int a = 0; a < line_; ++a) {
      if (!LineBlocked(r, a)) continue;
      for (int c = 1; c <= kPageColumns; ++c)
        if (page.text[size_t(a * kPageColumns + c - 1)] != kSpaceGlyph && ColumnBlocked(r, c)) return false;
    }
    return true;
  }

  void Place(const Picture& p) {
    Rect r = RectOf(p);
    ArticlePage& page = Page();
    page.picture = true;
    // The page stores x less the shift; WriteArticleSource adds it again to give the screen
    // position.
    page.x = r.x1 - kPictureXShift;
    page.y = r.y1;
    page.scale = p.scale;
    page.pictureName = p.name;
    page.pictureWhere = p.where;
  }

  std::string file_;
  TextCell cell_;
  [[maybe_unused]] Findings& findings_;
  ArticleDocument doc_;
  bool open_ = false;
  int line_ = 0;
  std::deque<Picture> pending_;
};

int ParseNumber(const std::string& v, const SourcePos& where, const std::string& what) {
  try {
    size_t used = 0;
    int n = std::stoi(v, &used);
    // Text left over after the digits, as in "12x", is refused. A number too large for int throws
    // in stoi and ends in the same error.
    if (used == v.size()) return n;
  } catch (const std::exception&) {
  }
  throw CompileError(where, what + " '" + v + "' is not a number");
}

// Horizontal and vertical place are set apart from each other, so "left bottom" combines, and a
// later word overrides an earlier one. With no words the picture stands at the top right.
Picture ParsePicture(const std::vector<std::string>& words, const SourcePos& where, Findings& findings) {
  if (words.size() < 2) throw CompileError(where, "@picture needs the entry name of a PCX picture");
  Picture p;
  p.where = where;
  p.name = ToUpperAscii(words[1]);
  // A long name is a finding and not an error: the name is cut and the compile goes on.
  if (p.name.size() > 12) {
    findings.push_back({where, "the picture name '" + p.name + "' is longer than 12 characters; the reader never finds it"});
    p.name.resize(12);
  }
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    std::string key, value;
    if (w == "left") p.h = Picture::H::kLeft;
    else if (w == "right") p.h = Picture::H::kRight;
    else if (w == "center" || w == "centre") p.h = Picture::H::kCenter;
    else if (w == "top") p.v = Picture::V::kTop;
    else if (w == "middle") p.v = Picture::V::kMiddle;
    else if (w == "bottom") p.v = Picture::V::kBottom;
    else if (SplitOption(w, key, value) && key == "line") {
      p.v = Picture::V::kLine;
      p.line = ParseNumber(value, where, "line");
      if (p.line < 1 || p.line > kPageLines) throw CompileError(where, "line=" + value + ": a page has lines 1 to 25");
    } else if (SplitOption(w, key, value) && key == "at") {
      size_t comma = value.find(',');
      if (comma == std::string::npos) throw CompileError(where, "at=X,Y gives the picture's top-left corner on the screen");
      p.h = Picture::H::kAt;
      p.v = Picture::V::kAt;
      p.x = ParseNumber(value.substr(0, comma), where, "x");
      p.y = ParseNumber(value.substr(comma + 1), where, "y");
      // The stored x and y must each lie in 0 to 0xFFFF. For x that is tested after taking off the
      // shift.
      if (p.x < kPictureXShift || p.x - kPictureXShift > 0xFFFF || p.y < 0 || p.y > 0xFFFF)
        throw CompileError(where, "at=" + value + ": the reader draws pictures at x 36 and more (x - 36 is stored), y 0 and more");
    } else if (SplitOption(w, key, value) && key == "scale") {
      p.scale = ParseNumber(value, where, "scale");
      if (p.scale < 0 || p.scale > 255) throw CompileError(where, "scale=" + value + ": the format stores 0 to 255");
    } else {
      throw CompileError(where, "@picture: unknown word '" + w + "' (left, right, center, top, middle, bottom, line=N, at=X,Y)");
    }
  }
  return p;
}

std::vector<TextUnit> Units(std::string_view text, const SourcePos& where) {
  std::string error;
  auto units = DecodeText(text, error);
  if (!units) throw CompileError(where, error);
  return *units;
}

// Drops the no-break marks, which matter only where lines are wrapped.
std::vector<uint8_t> Glyphs(std::string_view text, const SourcePos& where) {
  std::vector<uint8_t> out;
  for (const TextUnit& u : Units(text, where)) out.push_back(u.glyph);
  return out;
}

}  // namespace

ArticleDocument ParseArticleSource(std::string_view text, const std::string& file, TextCell cell, Findings& findings) {
  Builder b(file, cell, findings);
  TextLines lines(text);
  std::string line;
  int number = 0;
  bool haveTitle = false, inPre = false;
  SourcePos preStart;
  std::string paragraph;
  SourcePos paragraphWhere;
  int indent = 0;
  // Empties paragraph before decoding it, so that a decoding error is not raised again by the next
  // flush.
  auto flush = [&]() {
    if (paragraph.empty()) return;
    std::string words = std::move(paragraph);
    paragraph.clear();
    b.Paragraph(Units(words, paragraphWhere), indent, false, paragraphWhere);
  };
  ErrorList errors;
  // Each source line is a separate call, and a return inside it ends only that line. Errors are
  // collected until the list is full and thrown together after the loop.
  while (lines.Next(line, number) && !errors.Full()) errors.Line([&] {
    SourcePos where{file, number};
    // Comes before the directive test: inside a literal block only @end has a meaning, and other
    // lines starting with @ are text.
    if (inPre) {
      if (Trim(line) == "@end") {
        inPre = false;
        return;
      }
      b.Pre(Glyphs(TrimRight(line), where), where);
      return;
    }
    if (StartsWith(line, "@")) {
      // Any directive ends the paragraph before it, even an @# comment.
      flush();
      auto words = SplitWords(line);
      const std::string& d = words[0];
      if (StartsWith(d, "@#")) return;
      if (d == "@title") {
        if (haveTitle) throw CompileError(where, "the article has a second @title");
        haveTitle = true;
        std::string t = TrimRight(line.substr(6));
        // Only the one space after @title is a separator; further spaces belong to the title.
        if (!t.empty() && t[0] == ' ') t = t.substr(1);
        std::string error;
        auto codes = DecodeCodes(t, error);
        if (!codes) throw CompileError(where, error);
        b.doc().title = *codes;
        b.doc().titleWhere = where;
        // The length is counted in decoded codes, not in source characters.
        if (codes->size() > kTitleMax) {
          findings.push_back({where, "the title has " + std::to_string(codes->size()) + " characters; the format holds 30, the rest is cut"});
          b.doc().title.resize(kTitleMax);
        }
      } else if (d == "@page") {
        b.Break();
      } else if (d == "@picture") {
        b.AddPicture(ParsePicture(words, where, findings));
      } else if (d == "@center" || d == "@centre") {
        std::string t = Trim(line.substr(d.size()));
        if (t.empty()) b.Blank(where);
        else b.Paragraph(Units(t, where), 0, true, where);
      } else if (d == "@pre") {
        inPre = true;
        preStart = where;
        // Opened even if no literal line follows, so that an empty block still makes a page and
        // gives a waiting picture its place.
        b.OpenPage(where);
      } else if (d == "@end") {
        throw CompileError(where, "@end without @pre");
      } else {
        throw CompileError(where, "unknown directive " + d + " (articles know @title, @page, @picture, @center, @pre, @end, @#)");
      }
      return;
    }
    if (Trim(line).empty()) {
      flush();
      b.Blank(where);
      return;
    }
    if (line.find('\t') != std::string::npos) throw CompileError(where, "a tab in the text: use spaces");
    if (paragraph.empty()) {
      paragraphWhere = where;
      // The first line sets the indent for the paragraph; leading spaces of the lines joined to it
      // are dropped.
      indent = int(line.find_first_not_of(' '));
      paragraph = Trim(line);
    } else {
      paragraph += " " + Trim(line);
    }
  });
  // Text that ends without a blank line still has its last paragraph waiting here.
  errors.Line(flush);
  if (inPre) errors.Add(CompileError(preStart, "@pre has no @end"));
  errors.ThrowIfAny();
  b.Finish({file, number});
  return std::move(b.doc());
}

// The picture line comes before @pre, while no page is open, so reading it back queues the picture
// and @pre then places it on the new page.
std::string WriteArticleSource(const ArticleDocument& article) {
  std::string out = "@# Article written by klt-make export: each page as literal lines.\n";
  out += "@title " + KeepTrailingBlanks(CodesToText(article.title)) + "\n";
  for (size_t k = 0; k < article.pages.size(); ++k) {
    const ArticlePage& p = article.pages[k];
    // Needed because blank lines at the end of a page are left out, so the page would not fill up
    // and close by itself.
    if (k > 0) out += "@page\n";
    if (p.picture) {
      out += "@picture " + p.pictureName + " at=" + std::to_string(p.x + kPictureXShift) + "," + std::to_string(p.y);
      // 1 is what ParsePicture assumes when no scale is given.
      if (p.scale != 1) out += " scale=" + std::to_string(p.scale);
      out += "\n";
    }
    out += "@pre\n";
    int last = kPageLines;
    auto blankLine = [&](int a) {
      for (int c = 0; c < kPageColumns; ++c)
        if (p.text[size_t(a * kPageColumns + c)] != kSpaceGlyph) return false;
      return true;
    };
    while (last > 0 && blankLine(last - 1)) --last;
    for (int a = 0; a < last; ++a) {
      int end = kPageColumns;
      while (end > 0 && p.text[size_t(a * kPageColumns + end - 1)] == kSpaceGlyph) --end;
      std::string l = GlyphsToText(std::span<const uint8_t>(p.text.data() + a * kPageColumns, size_t(end)));
      // A text line that reads @end would close the block when read back.
      if (!l.empty() && l[0] == '@') l.replace(0, 1, "~106");
      out += l + "\n";
    }
    out += "@end\n";
  }
  return out;
}

}  // namespace tools::make
