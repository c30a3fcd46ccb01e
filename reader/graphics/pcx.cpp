// PcxLoader: 256-colour PCX pictures, run-length decoded straight onto the screen.
//
//   offset 0    4    manufacturer, version, encoding, bits per pixel (not examined)
//   offset 4    8    xmin, ymin, xmax, ymax (16-bit LE, max inclusive)
//   offset 12   116  not examined (bytes per line included: rows must not be padded)
//   offset 128  ...  runs: C1h..FFh = run of (b & 3Fh) of the next byte, else one pixel b
//   size - 768  768  palette, 256 x (r, g, b) in 8 bits
#include "reader/graphics/pcx.h"

#include <algorithm>
#include <span>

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
      for (int c = 0; c < 3; ++c) display_.TargetPalette[slot + c] = palette[3u * i + c] / 4;
    }

    source.Seek(kHeaderBytes);
    if (scale == 0) scale = 1;
    uint16_t cx = x, cy = y;
    int32_t column = 0;
    uint64_t count = 0;
    while (count < total) {
      uint8_t b, value, run = 1;
      if (!reader.Next(b)) break;
      value = b;
      if (b > 0xC0) {
        run = b & 0x3F;
        if (!reader.Next(value)) break;
      }
      count += run;
      for (int p = 0; p < run; ++p) {
        const uint8_t colour = uint8_t(value + colourOffset);
        if (colour != skipColour) {
          if (scale == 1)
            display_.PutPixel(cx, cy, colour);
          else
            display_.FillRect(cx, cy, uint16_t(cx + scale), uint16_t(cy + scale), colour);
        }
        cx = uint16_t(cx + scale);
        if (++column >= w) {
          column = 0;
          cx = x;
          cy = uint16_t(cy + scale);
        }
      }
    }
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
