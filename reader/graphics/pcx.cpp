// PcxLoader: 256-colour PCX pictures, run-length decoded straight onto the screen.
//
//   offset 0    4    manufacturer, version, encoding, bits per pixel (not examined)
//   offset 4    8    xmin, ymin, xmax, ymax (16-bit LE, max inclusive)
//   offset 12   116  not examined (bytes per line included: rows must not be padded)
//   offset 128  ...  runs: C1h..FFh = run of (b & 3Fh) of the next byte, else one pixel b
//   size - 768  768  palette, 256 x (r, g, b) in 8 bits
#include "reader/graphics/pcx.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/library.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/graphics/pcx_scan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define KLT_PCX_X86 1
#include <immintrin.h>
#endif

namespace reader {

namespace {

constexpr uint32_t kBufferBytes = 2048;
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kLongestRun = 63;
constexpr uint32_t kRunStore = 64;  // bytes a run's store may write

// The picture's bytes, from a library entry or a disk file of 1-byte records. Reads are
// served from a read-ahead of kAheadBytes taken from the source at once (the source gives
// the same bytes in fewer, larger reads): what each Read delivers is what the source would
// have delivered to it. The library's position is put back where those reads would have
// left it.
class PcxSource {
 public:
  static constexpr uint32_t kAheadBytes = 31 * kBufferBytes;  // within one 16-bit read

  PcxSource(common::Library& library, platform::Dos& dos) : library_(library), dos_(dos) {}
  ~PcxSource() {
    if (file_.is_open()) dos_.Close(file_);
    if (from_library_ && ahead_taken_ > ahead_used_) library_.SeekEntry(position_);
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
    if (from_library_) {
      library_.SeekEntry(int32_t(position));
      position_ = library_.position();
    } else {
      dos_.Seek(file_, position);
    }
    ahead_used_ = ahead_taken_ = 0;
    dry_ = false;
  }
  // Reads up to `count` bytes; how many came is the answer (fewer at the end, never an error).
  // Read takes them from the source as they are asked for (a header, a palette), Stream
  // through the read-ahead (the picture's data); Seek comes between the two.
  uint16_t Read(std::span<uint8_t> into, uint16_t count) {
    const uint16_t got = ReadSource(into, count);
    position_ += got;
    return got;
  }
  uint16_t Stream(std::span<uint8_t> into, uint16_t count) {
    const uint32_t want = std::min<uint32_t>(count, uint32_t(into.size()));
    if (ahead_taken_ - ahead_used_ < want && !dry_) {
      // Keep what is left, then fill up behind it.
      std::memmove(ahead_.get(), ahead_.get() + ahead_used_, ahead_taken_ - ahead_used_);
      ahead_taken_ -= ahead_used_;
      ahead_used_ = 0;
      const uint16_t room = uint16_t(kAheadBytes - ahead_taken_);
      const uint16_t got =
          ReadSource(std::span<uint8_t>(ahead_.get() + ahead_taken_, kAheadBytes - ahead_taken_), room);
      ahead_taken_ += got;
      dry_ = got < room;  // a short read is the end of the source
    }
    const uint32_t n = std::min(want, ahead_taken_ - ahead_used_);
    // Through the library call: an inlined string move is slower at these sizes.
    std::memmove(into.data(), ahead_.get() + ahead_used_, n);
    ahead_used_ += n;
    position_ += int32_t(n);
    return uint16_t(n);
  }

 private:
  uint16_t ReadSource(std::span<uint8_t> into, uint16_t count) {
    uint16_t got = 0;
    if (from_library_)
      library_.ReadEntry(into, count, got);
    else
      dos_.BlockRead(file_, into, count, &got);
    return got;
  }

  common::Library& library_;
  platform::Dos& dos_;
  platform::DosFile file_;
  bool from_library_ = false;
  std::unique_ptr<uint8_t[]> ahead_{new uint8_t[kAheadBytes]};  // [ahead_used_, ahead_taken_) read
  uint32_t ahead_used_ = 0, ahead_taken_ = 0;
  bool dry_ = false;
  int32_t position_ = 0;  // the library entry's position as the reads leave it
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
      filled_ = source_.Stream(bytes_, uint16_t(kBufferBytes));
      index_ = 0;
      if (filled_ == 0) return false;
    }
    b = bytes_[index_++];
    return true;
  }
  // The bytes not taken yet, refilling first when none are left; empty once dry.
  std::span<const uint8_t> Available() {
    if (index_ >= filled_) {
      filled_ = source_.Stream(bytes_, uint16_t(kBufferBytes));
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

// Sixteen bytes of each colour: a run is stored from them, 16 bytes at a time.
struct RunFills {
  alignas(16) uint8_t of[256][16];
  explicit RunFills(uint8_t colourOffset) {
    for (uint32_t v = 0; v < 256; ++v) std::memset(of[v], uint8_t(v + colourOffset), 16);
  }
  // `run` bytes of picture value v (its colour) at `to`, written as 16 or 64 (to has room).
  void Store(uint8_t* to, uint8_t v, uint32_t run) const {
    std::memcpy(to, of[v], 16);
    if (run > 16) {
      std::memcpy(to + 16, of[v], 16);
      std::memcpy(to + 32, of[v], 16);
      std::memcpy(to + 48, of[v], 16);
    }
  }
};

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

// row[0, length) at (x, y), cut where the skipped colour stands (`may_skip`: it may be there).
void DrawRow(Display& display, uint16_t x, uint16_t y, const uint8_t* row, uint32_t length,
             uint8_t skipColour, bool may_skip = true) {
  if (!may_skip) {
    if (length > 0) display.PutRow(x, y, std::span<const uint8_t>(row, length));
    return;
  }
  for (uint32_t i = 0; i < length;) {
    const void* skip = std::memchr(row + i, skipColour, length - i);
    const uint32_t end = skip ? uint32_t(static_cast<const uint8_t*>(skip) - row) : length;
    if (end > i) display.PutRow(uint16_t(x + i), y, std::span<const uint8_t>(row + i, end - i));
    i = end + 1;
  }
}

// One pixel per picture pixel: each picture row decoded into a row of colours, then drawn
// as rows of pixels cut only where the skipped colour stands. Every pixel of the last run
// is drawn, also past the picture's last pixel, as in the pixel-by-pixel order.
void DrawRuns(Display& display, ByteReader& reader, uint16_t x, uint16_t y, int32_t w,
              uint64_t total, uint8_t skipColour, uint8_t colourOffset) {
  if (total == 0) return;
  const uint32_t width = uint32_t(w);
  // Every row but the last run's overhang is whole: the data ends with the last row.
  const uint64_t rows = total / width;
  std::vector<uint8_t> buffer(width + kRunStore);
  const RunFills fills(colourOffset);
  uint8_t* const row = buffer.data();
  uint16_t cy = y;
  auto draw = [&](uint32_t length) { DrawRow(display, x, cy, row, length, skipColour); };
  uint32_t column = 0;
  uint64_t rows_done = 0;  // the pixels so far: rows_done x width + column
  auto next_row = [&] {
    draw(width);
    column = 0;
    cy = uint16_t(cy + 1);
    ++rows_done;
  };
  auto put_run = [&](uint8_t colour, uint32_t run) {
    for (uint32_t left = run; left > 0;) {
      const uint32_t piece = std::min<uint32_t>(left, width - column);
      std::memset(row + column, colour, piece);
      column += piece;
      left -= piece;
      if (column == width) next_row();
    }
  };
  while (rows_done < rows) {
    const std::span<const uint8_t> bytes = reader.Available();
    if (bytes.empty()) break;
    const uint8_t* p = bytes.data();
    const uint32_t n = uint32_t(bytes.size());
    uint32_t k = 0;
    while (k < n && rows_done < rows) {
      // Where every run fits in the row and has its colour in the buffer, items go without
      // further checks. A run is stored as 16 or 64 bytes (RunFills): the bytes past it are
      // written again before the row is drawn, or lie past its end.
      if (column + kLongestRun <= width && k + 1 < n) {
        const uint8_t* q = p + k;
        const uint8_t* const q_end = p + n - 1;  // a run needs q < q_end
        uint8_t* out = row + column;
        uint8_t* const out_end = row + width - kLongestRun;  // a run needs out <= out_end
        while (q < q_end && out <= out_end) {
          const uint8_t b = *q;
          if (b > 0xC0) {
            fills.Store(out, q[1], b & 0x3Fu);
            out += b & 0x3Fu;
            q += 2;
          } else {
            const uint32_t j = pcx_scan::CopySingles(
                q, uint32_t(std::min<ptrdiff_t>(q_end + 1 - q, row + width - out)), colourOffset, out);
            q += j;
            out += j;
          }
        }
        k = uint32_t(q - p);
        column = uint32_t(out - row);
        if (column == width) next_row();
        continue;
      }
      if (p[k] > 0xC0) {
        if (k + 1 == n) break;  // the run's colour comes with the next refill
        const uint32_t run = p[k] & 0x3Fu;
        const uint8_t value = p[k + 1], colour = uint8_t(value + colourOffset);
        k += 2;
        if (run <= width - column) {
          fills.Store(row + column, value, run);
          column += run;
          if (column == width) next_row();
        } else {
          put_run(colour, run);
        }
        continue;
      }
      // A stretch of single pixels, up to the row's end (the last row ends with the picture).
      const uint32_t j = pcx_scan::CopySingles(p + k, std::min(width - column, n - k),
                                               colourOffset, row + column);
      k += j;
      column += j;
      if (column == width) next_row();
    }
    reader.Take(k);
    if (k + 1 == n && rows_done < rows && p[k] > 0xC0) {
      uint8_t value, run;
      if (!NextRun(reader, value, run)) break;
      put_run(uint8_t(value + colourOffset), run);
    }
  }
  draw(column);
}

// --- The picture as one stream of pixels, decoded 64 data bytes at a time.
//
// The pixels go into a buffer holding the rows not drawn yet; every row is drawn once it is
// whole, as DrawRuns draws them, and before the next refill, so the reads and the draws
// come in the same order.

// A run byte at the end of the bytes decoded so far, its colour byte still to come.
struct PendingRun {
  bool pending = false;
  uint8_t length = 0;
};

// The pixels decoded so far: whether one of them has the skipped colour.
struct SkipSeen {
  uint8_t colour;
  bool seen = false;
  void Check(uint8_t c) { seen |= c == colour; }
};

// The items of p[0, n) onto `out` one by one, a pending run's colour first; stops after
// the item that brings `left` (the pixels until the last row is whole) to 0 or below.
// `out` needs room for 32 runs of 63. Notes in `skip` a pixel of the skipped colour. Gives
// the bytes used.
size_t DecodeItems(const uint8_t* p, size_t n, PendingRun& run, uint8_t*& out, int64_t& left,
                   uint8_t offset, SkipSeen& skip) {
  size_t k = 0;
  if (run.pending && n > 0) {
    skip.Check(uint8_t(p[0] + offset));
    std::memset(out, uint8_t(p[0] + offset), run.length);
    out += run.length;
    left -= run.length;
    run.pending = false;
    k = 1;
  }
  while (k < n && left > 0) {
    const uint8_t b = p[k];
    if (b > 0xC0) {
      if (k + 1 == n) {
        run = {true, uint8_t(b & 0x3F)};
        return n;
      }
      const uint8_t length = b & 0x3F;
      skip.Check(uint8_t(p[k + 1] + offset));
      std::memset(out, uint8_t(p[k + 1] + offset), length);
      out += length;
      left -= length;
      k += 2;
    } else {
      skip.Check(uint8_t(b + offset));
      *out++ = uint8_t(b + offset);
      --left;
      ++k;
    }
  }
  return k;
}

// The most pixels of any 64 bytes: a pending run's colour, 31 runs of 63 and a single pixel.
constexpr size_t kBlockMostLonger = 63 + 31 * 63 + 1;
constexpr size_t kBatchBlocks = 32;  // blocks decoded before their pixels are put out
// Those pixels as 64-byte stores.
constexpr size_t kBatchRoom = kBatchBlocks * kBlockMostLonger + 64;
// 64 bytes item by item: a pending run's colour, 31 runs and one pixel at most.
constexpr size_t kItemsRoom = 33 * 63;

#ifdef KLT_PCX_X86
// The same without runs longer than 8.
constexpr size_t kBlockMost = 8 + 31 * 8 + 1;
// From this many runs longer than eight among 64 colours, each of the 64 is stored on its
// own: where most of them are such runs, a store each costs less than the groups between.
constexpr int kLongerMany = 4;

// Lane i of v from lane idx[i]. (The zero-masking form, all lanes kept: GCC 12 warns of an
// uninitialised operand in the plain one.)
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512i Permute(
    __m512i idx, __m512i v) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64(0), idx, v);
}

// The pixels of `groups` eight colours with their counts onto `out`: each colour copied into
// eight bytes of which the first `count` are kept (a compress). Gives the end of them.
[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"), gnu::always_inline]] inline uint8_t*
PutGroups(uint8_t* out, __m512i colours, __m512i counts, size_t groups) {
  struct Tables {
    alignas(64) uint8_t slot[64];    // lane i from lane i / 8
    alignas(64) uint8_t within[64];  // lane i's place in its eight
  };
  static constexpr Tables kTables = [] {
    Tables t{};
    for (size_t i = 0; i < 64; ++i) {
      t.slot[i] = uint8_t(i / 8);
      t.within[i] = uint8_t(i % 8);
    }
    return t;
  }();
  const __m512i within = _mm512_load_si512(kTables.within), eights = _mm512_set1_epi8(8);
  __m512i from = _mm512_load_si512(kTables.slot);
#pragma GCC unroll 8
  for (size_t g = 0; g < groups; ++g) {
    const __mmask64 mask = _mm512_cmplt_epu8_mask(within, Permute(from, counts));
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(mask, Permute(from, colours)));
    out += std::popcount(_cvtmask64_u64(mask));
    from = _mm512_add_epi8(from, eights);
  }
  return out;
}

// The pixels of m colours (up to 64) with their counts (up to 8, 0 past the m) onto `out`:
// 64 of them stored as they are where all are single, else in groups.
[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"), gnu::always_inline]] inline uint8_t*
PutColours(uint8_t* out, __m512i colours, __m512i counts, size_t m) {
  if (m < 64) return PutGroups(out, colours, counts, (m + 7) / 8);
  if (_mm512_cmpneq_epi8_mask(counts, _mm512_set1_epi8(1)) == 0) {
    _mm512_storeu_si512(out, colours);
    return out + 64;
  }
  return PutGroups(out, colours, counts, 8);
}

// A batch's `items` colours and counts (up to 8) onto `out`, 64 at a time. The arrays have
// room for 64 bytes past the last.
[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2"), gnu::always_inline]] inline uint8_t*
PutBatch(uint8_t* out, const uint8_t* colours_of, const uint8_t* counts_of, size_t items) {
  size_t i = 0;
  for (; i + 64 <= items; i += 64)
    out = PutColours(out, _mm512_load_si512(colours_of + i), _mm512_load_si512(counts_of + i), 64);
  if (i < items) {
    const __mmask64 rest = _bzhi_u64(~uint64_t(0), uint32_t(items - i));
    out = PutColours(out, _mm512_maskz_loadu_epi8(rest, colours_of + i),
                     _mm512_maskz_loadu_epi8(rest, counts_of + i), items - i);
  }
  return out;
}

// As PutBatch, with counts up to 63: a run longer than eight is stored as 64 bytes of its
// colour, the colours before it in groups; where 64 colours hold kLongerMany such runs or
// more, each of them is stored so.
[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2"), gnu::always_inline]] inline uint8_t*
PutBatchWithLonger(uint8_t* out, const uint8_t* colours_of, const uint8_t* counts_of, size_t items) {
  const __m512i eights = _mm512_set1_epi8(8);
  for (size_t i = 0; i < items;) {
    const size_t m = std::min<size_t>(64, items - i);
    const __mmask64 valid = _bzhi_u64(~uint64_t(0), uint32_t(m));
    const __m512i colours = _mm512_loadu_si512(colours_of + i);
    const __m512i counts = _mm512_maskz_loadu_epi8(valid, counts_of + i);
    const uint64_t longer = _cvtmask64_u64(_mm512_cmpgt_epu8_mask(counts, eights));
    if (longer == 0) {
      out = PutColours(out, colours, counts, m);
      i += m;
    } else if (std::popcount(longer) >= kLongerMany) {
      for (const size_t end = i + m; i < end; ++i) {
        _mm512_storeu_si512(out, _mm512_set1_epi8(char(colours_of[i])));
        out += counts_of[i];
      }
    } else {
      const uint32_t before = uint32_t(std::countr_zero(longer));
      if (before > 0)
        out = PutGroups(out, colours, _mm512_maskz_mov_epi8(_bzhi_u64(~uint64_t(0), before), counts),
                        (before + 7) / 8);
      _mm512_storeu_si512(out, _mm512_set1_epi8(char(colours_of[i + before])));
      out += counts_of[i + before];
      i += before + 1;
    }
  }
  return out;
}

// Blocks of 64 bytes of p[0, n) onto `out`, in batches of up to kBatchBlocks. First each
// block of a batch: which bytes are run bytes (a byte above C0h that is not a run's colour:
// in a stretch of such bytes, every other one from the stretch's first), each byte's pixel
// count (a run's colour the run's length, a single pixel 1, a run byte 0), and the colours
// and counts without the run bytes appended to the batch's. Then the batch's colours eight
// at a time, each copied into eight bytes of which the first `count` are kept (a compress).
// Runs longer than eight are stored on their own as 64 bytes of their colour, the colours
// between them in groups as before. Stops before a block whose most pixels (kBlockMost, or
// kBlockMostLonger with a longer run) could make the last row whole (bring `left` to 0) or
// have no room before `room_end`, and before the last 63 bytes. Notes in `skip` a pixel of the
// skipped colour. Gives the bytes used, a multiple of 64.
[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2")]] size_t DecodeBlocksAvx512(
    const uint8_t* p, size_t n, PendingRun& run, uint8_t*& out_ref, int64_t& left_ref,
    uint8_t offset, const uint8_t* room_end, SkipSeen& skip) {
  constexpr uint64_t kEven = 0x5555555555555555ull, kOdd = ~kEven;
  struct Tables {
    alignas(64) uint8_t before[64];  // lane i from lane i - 1
  };
  static constexpr Tables kTables = [] {
    Tables t{};
    for (size_t i = 0; i < 64; ++i) t.before[i] = uint8_t((i + 63) % 64);
    return t;
  }();
  // A block's run bytes, given the lanes above C0h that are not a pending run's colour.
  auto run_bytes = [](uint64_t high) {
    const uint64_t starts = high & ~(high << 1);
    const uint64_t from_even = high & ~(high + (starts & kEven));  // stretches begun at even lanes
    return (from_even & kEven) | (high & ~from_even & kOdd);
  };
  const __m512i before = _mm512_load_si512(kTables.before);
  const __m512i ones = _mm512_set1_epi8(1), eights = _mm512_set1_epi8(8);
  const __m512i low6 = _mm512_set1_epi8(0x3F), offsets = _mm512_set1_epi8(char(offset));
  const __m512i c0 = _mm512_set1_epi8(char(0xC0));
  const __m512i skipped = _mm512_set1_epi8(char(skip.colour));
  uint64_t skips = 0;  // lanes of a pixel of the skipped colour, over all blocks
  // A batch's colours and counts, with room for a block's 64-byte store past the last.
  alignas(64) uint8_t colours_of[(kBatchBlocks + 1) * 64];
  alignas(64) uint8_t counts_of[(kBatchBlocks + 1) * 64];
  uint8_t* out = out_ref;
  int64_t left = left_ref;
  uint64_t first = run.pending ? 1 : 0;  // lane 0 is the pending run's colour
  uint8_t first_length = run.length;
  size_t k = 0;
  for (;;) {
    const size_t fit = std::min<size_t>(
        {kBatchBlocks, (n - k) / 64,
         left > int64_t(kBlockMost) ? size_t(left - 1) / kBlockMost : 0,
         room_end - out > 64 ? size_t(room_end - out - 64) / kBlockMost : 0});
    if (fit == 0) break;
    // What blocks with longer runs may take beyond their kBlockMost.
    int64_t spare = std::min<int64_t>(left - 1, room_end - out - 64) - int64_t(fit * kBlockMost);
    bool longer = false;  // a run longer than eight in the batch
    uint8_t* const batch_out = out;
    size_t items = 0, blocks = 0;
    for (; blocks < fit; ++blocks) {
      const uint8_t* const q = p + k + 64 * blocks;
      const __m512i v = _mm512_loadu_si512(q);
      const __m512i colour = _mm512_add_epi8(v, offsets);
      const uint64_t above = _cvtmask64_u64(_mm512_cmpgt_epu8_mask(v, c0));
      if ((above | first) == 0) {  // single pixels only: put out at once before any other
        skips |= _mm512_cmpeq_epi8_mask(colour, skipped);
        if (items == 0) {
          _mm512_storeu_si512(out, colour);
          out += 64;
        } else {
          _mm512_storeu_si512(colours_of + items, colour);
          _mm512_storeu_si512(counts_of + items, ones);
          items += 64;
        }
        continue;
      }
      // A first byte that is a pending run's colour is no run byte.
      const uint64_t runs = run_bytes(above & ~first);
      const uint64_t colours = (runs << 1) | first;
      // Each byte's predecessor, the pending run's byte first: read from the byte before
      // where there is one here, else moved over, with the pending run's length put in.
      __m512i lengths;
      if (k + 64 * blocks > 0) {
        lengths = _mm512_and_si512(_mm512_loadu_si512(q - 1), low6);
      } else {
        lengths = _mm512_and_si512(Permute(before, v), low6);
        lengths = _mm512_mask_set1_epi8(lengths, first, char(first_length));
      }
      const __m512i counts =
          _mm512_maskz_mov_epi8(~runs, _mm512_mask_mov_epi8(ones, colours, lengths));
      if (_mm512_cmpgt_epu8_mask(counts, eights) != 0) {
        spare -= int64_t(kBlockMostLonger - kBlockMost);
        if (spare < 0) break;
        longer = true;
      }
      const uint64_t carriers = ~runs;
      skips |= _mm512_mask_cmpeq_epi8_mask(carriers, colour, skipped);
      _mm512_storeu_si512(colours_of + items, _mm512_maskz_compress_epi8(carriers, colour));
      _mm512_storeu_si512(counts_of + items, _mm512_maskz_compress_epi8(carriers, counts));
      items += size_t(std::popcount(carriers));
      first = runs >> 63;
      first_length = q[63] & 0x3F;
    }
    out = longer ? PutBatchWithLonger(out, colours_of, counts_of, items)
                 : PutBatch(out, colours_of, counts_of, items);
    left -= out - batch_out;
    k += 64 * blocks;
    if (blocks < fit) break;  // no room for a block's longer runs
  }
  out_ref = out;
  left_ref = left;
  skip.seen |= skips != 0;
  run = {first != 0, first_length};
  return k;
}
#endif

// As DrawRuns, through DecodeBlocksAvx512 where it takes the bytes.
void DrawInBlocks(Display& display, ByteReader& reader, uint16_t x, uint16_t y, int32_t w,
                  uint64_t total, uint8_t skipColour, uint8_t colourOffset) {
  if (total == 0) return;
  const uint32_t width = uint32_t(w);
  constexpr size_t kRoom = 16384;
  const size_t room = width + kRoom + kBatchRoom;
  std::unique_ptr<uint8_t[]> storage(new uint8_t[room]);
  const std::span<uint8_t> buffer(storage.get(), room);
  uint8_t* const begin = buffer.data();
  const uint8_t* const room_end = begin + buffer.size();
  uint8_t* row = begin;  // the first pixel not drawn, at the start of a row
  uint8_t* out = begin;
  int64_t left = int64_t(total);  // pixels until the last row is whole (w x h)
  uint16_t cy = y;
  // Rows are cut at the skipped colour only once a pixel of it has been decoded.
  SkipSeen skip{skipColour};
  auto draw = [&](uint32_t length) {
    DrawRow(display, x, cy, row, length, skipColour, skip.seen);
  };
  auto flush = [&] {
    for (; uint32_t(out - row) >= width; row += width, cy = uint16_t(cy + 1)) draw(width);
  };
  PendingRun run;
  while (left > 0) {
    const std::span<const uint8_t> bytes = reader.Available();
    if (bytes.empty()) break;
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    size_t k = 0;
    while (k < n && left > 0) {
      if (room_end - out < ptrdiff_t(std::max(kItemsRoom, kBatchRoom))) {
        flush();
        const size_t kept = size_t(out - row);
        std::memmove(begin, row, kept);
        row = begin;
        out = begin + kept;
      }
#ifdef KLT_PCX_X86
      k += DecodeBlocksAvx512(p + k, n - k, run, out, left, colourOffset, room_end, skip);
      if (room_end - out < ptrdiff_t(kItemsRoom)) continue;
#endif
      k += DecodeItems(p + k, std::min<size_t>(64, n - k), run, out, left, colourOffset, skip);
      flush();
    }
    reader.Take(uint32_t(k));
  }
  flush();
  draw(uint32_t(out - row));
}

PcxLoader::DecodingPath allowed = PcxLoader::DecodingPath::kAvx512;

PcxLoader::DecodingPath Available() {
#ifdef KLT_PCX_X86
  static const PcxLoader::DecodingPath has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                   __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2")
               ? PcxLoader::DecodingPath::kAvx512
               : PcxLoader::DecodingPath::kPlain;
  }();
  return has;
#else
  return PcxLoader::DecodingPath::kPlain;
#endif
}

PcxLoader::DecodingPath Path() { return std::min(allowed, Available()); }

}  // namespace

void PcxLoader::LimitDecoding(DecodingPath fastest) { allowed = fastest; }
PcxLoader::DecodingPath PcxLoader::FastestDecoding() { return Available(); }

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
    if (scale == 1 && Path() == DecodingPath::kAvx512)
      DrawInBlocks(display_, reader, x, y, w, total, skipColour, colourOffset);
    else if (scale == 1)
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
