// PcxLoader: 256-colour PCX pictures, run-length decoded straight onto the screen.
//
//   offset 0    4    manufacturer, version, encoding, bits per pixel (not examined)
//   offset 4    8    xmin, ymin, xmax, ymax (16-bit LE, max inclusive)
//   offset 12   116  not examined (bytes per line included: rows must not be padded)
//   offset 128  ...  runs: C1h..FFh = run of (b & 3Fh) of the next byte, else one pixel b
//   size - 768  768  palette, 256 x (r, g, b) in 8 bits
#include "reader/graphics/pcx.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "common/library.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"

namespace reader {

namespace {

constexpr uint32_t kBufferBytes = 2048;
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kPaletteBytes = 768;

// The picture's bytes, from a library entry or a disk file of 1-byte records.
class PcxSource {
 public:
  PcxSource(common::Library& library, platform::Dos& dos) : library_(library), dos_(dos) {}
  ~PcxSource() {
    if (file_.is_open()) dos_.Close(file_);
  }
  PcxSource(const PcxSource&) = delete;
  PcxSource& operator=(const PcxSource&) = delete;

  bool Open(std::string_view name) {
    if (library_.LibraryIsOpen() && library_.SelectEntry(name)) {
      from_library_ = true;
      return true;
    }
    return dos_.Reset(file_, name, 1) == 0;
  }
  uint32_t Size() {
    if (from_library_) return uint32_t(std::max<int32_t>(library_.EntrySize(), 0));
    return dos_.FileSize(file_);
  }
  void Seek(uint32_t position) {
    if (from_library_)
      library_.SeekEntry(int32_t(position));
    else
      dos_.Seek(file_, position);
  }
  // Reads up to `count` bytes; how many came is the answer (fewer at the end, never an error).
  uint16_t Read(std::span<uint8_t> into, uint16_t count) {
    uint16_t got = 0;
    if (from_library_)
      library_.ReadEntry(into, count, got);
    else
      dos_.BlockRead(file_, into, count, &got);
    return got;
  }

 private:
  common::Library& library_;
  platform::Dos& dos_;
  platform::DosFile file_;
  bool from_library_ = false;
};

// The 2048-byte read buffer on the heap. Refills deliver what the source has; once a refill
// delivers nothing the data has run dry and no more bytes come.
class ByteReader {
 public:
  ByteReader(platform::Dos& dos, PcxSource& source)
      : dos_(dos), source_(source), block_(dos.GetMem(kBufferBytes)), bytes_(dos.Bytes(block_)) {}
  ~ByteReader() { dos_.FreeMem(block_, kBufferBytes); }
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  bool Next(uint8_t& b) {
    if (index_ >= filled_) {
      filled_ = source_.Read(bytes_, uint16_t(kBufferBytes));
      index_ = 0;
      if (filled_ == 0) return false;
    }
    b = bytes_[index_++];
    return true;
  }
  // The bytes not taken yet, refilling first when none are left; empty once dry.
  std::span<const uint8_t> Available() {
    if (index_ >= filled_) {
      filled_ = source_.Read(bytes_, uint16_t(kBufferBytes));
      index_ = 0;
    }
    return std::span<const uint8_t>(bytes_).subspan(index_, filled_ - index_);
  }
  void Take(uint32_t n) { index_ += n; }

 private:
  platform::Dos& dos_;
  PcxSource& source_;
  platform::HeapBlock block_;
  std::span<uint8_t> bytes_;
  uint32_t index_ = 0, filled_ = 0;
};

uint16_t Word(const std::array<uint8_t, 128>& h, size_t at) {
  return uint16_t(h[at] | h[at + 1] << 8);
}

// The next run of the data: `run` pixels of `value` (a literal is a run of 1). False when
// the data has run dry.
inline bool NextRun(ByteReader& reader, uint8_t& value, uint8_t& run) {
  uint8_t b;
  if (!reader.Next(b)) return false;
  run = 1;
  value = b;
  if (b > 0xC0) {
    run = b & 0x3F;
    if (!reader.Next(value)) return false;
  }
  return true;
}

// Each picture pixel a scale x scale square, in the order of the data.
void DrawScaled(Display& display, ByteReader& reader, uint16_t x, uint16_t y, int32_t w,
                uint64_t total, uint8_t skipColour, uint8_t colourOffset, uint8_t scale) {
  uint16_t cx = x, cy = y;
  int32_t column = 0;
  uint64_t count = 0;
  uint8_t value, run;
  while (count < total && NextRun(reader, value, run)) {
    count += run;
    for (int p = 0; p < run; ++p) {
      const uint8_t colour = uint8_t(value + colourOffset);
      if (colour != skipColour)
        display.FillRect(cx, cy, uint16_t(cx + scale), uint16_t(cy + scale), colour);
      cx = uint16_t(cx + scale);
      if (++column >= w) {
        column = 0;
        cx = x;
        cy = uint16_t(cy + scale);
      }
    }
  }
}

// One pixel per picture pixel: each picture row decoded into a row of colours, then drawn
// as rows of pixels cut only where the skipped colour stands. Every pixel of the last run
// is drawn, also past the picture's last pixel, as in the pixel-by-pixel order.
void DrawRuns(Display& display, ByteReader& reader, uint16_t x, uint16_t y, int32_t w,
              uint64_t total, uint8_t skipColour, uint8_t colourOffset) {
  std::vector<uint8_t> row(size_t(std::max<int32_t>(w, 0)));
  uint16_t cy = y;
  auto draw = [&](uint32_t length) {  // row[0, length) at (x, cy)
    const uint8_t* colours = row.data();
    for (uint32_t i = 0; i < length;) {
      const void* skip = std::memchr(colours + i, skipColour, length - i);
      const uint32_t end = skip ? uint32_t(static_cast<const uint8_t*>(skip) - colours) : length;
      if (end > i) display.PutRow(uint16_t(x + i), cy, std::span<const uint8_t>(colours + i, end - i));
      i = end + 1;
    }
  };
  const uint32_t width = uint32_t(std::max<int32_t>(w, 0));
  uint32_t column = 0;
  auto next_row = [&] {
    draw(width);
    column = 0;
    cy = uint16_t(cy + 1);
  };
  auto put_run = [&](uint8_t colour, uint32_t run) {
    for (uint32_t left = run; left > 0;) {
      const uint32_t piece = std::min<uint32_t>(left, width - column);
      std::memset(row.data() + column, colour, piece);
      column += piece;
      left -= piece;
      if (column == width) next_row();
    }
  };
  uint64_t count = 0;
  while (count < total) {
    const std::span<const uint8_t> bytes = reader.Available();
    if (bytes.empty()) break;
    const uint8_t* p = bytes.data();
    const uint32_t n = uint32_t(bytes.size());
    uint32_t k = 0;
    while (k < n && count < total) {
      if (p[k] > 0xC0) {
        if (k + 1 == n) break;  // the run's colour comes with the next refill
        const uint32_t run = p[k] & 0x3Fu;
        const uint8_t colour = uint8_t(p[k + 1] + colourOffset);
        k += 2;
        count += run;
        if (run <= width - column) {
          uint8_t* at = row.data() + column;
          for (uint32_t i = 0; i < run; ++i) at[i] = colour;
          column += run;
          if (column == width) next_row();
        } else {
          put_run(colour, run);
        }
        continue;
      }
      // A stretch of single pixels, up to the row's end or the last pixel.
      const uint32_t room = uint32_t(std::min<uint64_t>({uint64_t(width - column), total - count,
                                                          uint64_t(n - k)}));
      uint8_t* at = row.data() + column;
      uint32_t j = 0;
      while (j < room && p[k + j] <= 0xC0) {
        at[j] = uint8_t(p[k + j] + colourOffset);
        ++j;
      }
      k += j;
      column += j;
      count += j;
      if (column == width) next_row();
    }
    reader.Take(k);
    if (k + 1 == n && count < total && p[k] > 0xC0) {
      uint8_t value, run;
      if (!NextRun(reader, value, run)) break;
      count += run;
      put_run(uint8_t(value + colourOffset), run);
    }
  }
  draw(column);
}

}  // namespace

PcxLoader::PcxLoader(Display& display, common::Library& library)
    : display_(display), library_(library) {}

bool PcxLoader::WouldRead(const common::CountedString<255>& name) {
  PcxSource source(library_, display_.machine().dos());
  return source.Open(name.view()) && source.Size() >= kHeaderBytes + kPaletteBytes;
}

void PcxLoader::LoadPcx(uint16_t& result, const common::CountedString<255>& name, uint16_t x,
                        uint16_t y, uint8_t firstColour, uint8_t lastColour,
                        uint8_t paletteMode, uint8_t skipColour, uint8_t colourOffset,
                        uint8_t scale) {
  platform::Dos& dos = display_.machine().dos();
  result = 1;
  {
    PcxSource source(library_, dos);
    if (!source.Open(name.view())) return;
    // Too short for a header and a palette: not a picture, nothing changes.
    const uint32_t size = source.Size();
    if (size < kHeaderBytes + kPaletteBytes) return;

    ByteReader reader(dos, source);
    source.Seek(0);
    source.Read(PcxHeader, uint16_t(kHeaderBytes));
    // A right or bottom edge before the left or top one leaves no pixel to draw.
    const int32_t w = int32_t(Word(PcxHeader, 8)) - Word(PcxHeader, 4) + 1;
    const int32_t h = int32_t(Word(PcxHeader, 10)) - Word(PcxHeader, 6) + 1;
    const uint64_t total = w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) : 0;

    std::array<uint8_t, kPaletteBytes> palette{};
    source.Seek(size - kPaletteBytes);
    source.Read(palette, uint16_t(kPaletteBytes));
    // Slots wrap at 256, as the pixel colours do.
    for (int i = firstColour; i <= lastColour; ++i) {
      const size_t slot = 3u * uint8_t(i + colourOffset);
      for (size_t c = 0; c < 3; ++c) display_.TargetPalette[slot + c] = uint8_t(palette[3 * size_t(i) + c] / 4);
    }

    source.Seek(kHeaderBytes);
    if (scale == 0) scale = 1;
    if (scale == 1)
      DrawRuns(display_, reader, x, y, w, total, skipColour, colourOffset);
    else
      DrawScaled(display_, reader, x, y, w, total, skipColour, colourOffset, scale);
  }  // the buffer goes back to the heap, the file is closed

  switch (paletteMode) {
    case 0:
      display_.WorkingPalette = display_.TargetPalette;
      display_.UploadPalette();
      break;
    case 255:
      break;
    default:
      display_.FadePalette(0, 255, paletteMode);
      break;
  }
  result = 0;
}

}  // namespace reader
