// Display: the VESA 800x600x256 screen through the 64 KB bank window, and the palettes.
#include "reader/graphics/display.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/devices/vga.h"
#include "platform/machine.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define KLT_DISPLAY_X86 1
#include <immintrin.h>
#endif

namespace reader {

namespace {
constexpr uint32_t kWindow = platform::Memory::kWindowBase;  // A000:0000
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
}  // namespace

Display::Display(platform::Machine& machine, const uint8_t& bankFactor)
    : machine_(machine), bankFactor_(bankFactor) {}

void Display::SetVesaMode() {
  platform::Registers r;
  r.ax = 0x4F02;
  r.bx = 0x0103;
  machine_.Int(0x10, r);
}

void Display::SetTextMode() {
  platform::Registers r;
  r.ax = 0x0003;
  machine_.Int(0x10, r);
}

void Display::SetBank(uint8_t bank) {
  // Window position = bank x BankFactor, set in window A, then in window B.
  uint16_t position = uint16_t(bank * bankFactor_);
  for (uint16_t window : {uint16_t(0), uint16_t(1)}) {
    platform::Registers r;
    r.ax = 0x4F05;
    r.bx = window;
    r.dx = position;
    machine_.Int(0x10, r);
  }
}

namespace {
// The window address of the screen offset, mapping its bank first when it is not the cached one.
inline uint32_t Window(Display& d, uint32_t offset) {
  uint8_t bank = uint8_t(offset >> 16);
  if (bank != d.CurrentBank) {
    d.CurrentBank = bank;
    d.SetBank(bank);
  }
  return kWindow + (offset & 0xFFFF);
}

inline uint32_t Locate(Display& d, uint16_t x, uint16_t y) {
  return Window(d, uint32_t(y) * d.ScreenPitch + x);
}

// Splits count pixels from (x, y) into runs that stay in one bank and do not wrap at 16 bits
// of x, and calls run(first pixel index, length, screen offset) for each, left to right.
template <class Run>
inline void ForEachRun(const Display& d, uint16_t x, uint16_t y, uint32_t count, Run run) {
  for (uint32_t i = 0; i < count;) {
    const uint16_t px = uint16_t(x + i);
    const uint32_t offset = uint32_t(y) * d.ScreenPitch + px;
    const uint32_t n = std::min({count - i, 0x10000u - px, 0x10000u - (offset & 0xFFFFu)});
    run(i, n, offset);
    i += n;
  }
}

// The bits of mask for pixels i .. i + n - 1, shifted down to bit 0 (n <= 64).
inline uint64_t MaskBits(uint64_t mask, uint32_t i, uint32_t n) {
  const uint64_t bits = i < 64 ? mask >> i : 0;
  return n < 64 ? bits & ((uint64_t(1) << n) - 1) : bits;
}
}  // namespace

void Display::PutPixel(uint16_t x, uint16_t y, uint8_t colour) {
  machine_.memory().Write8(Locate(*this, x, y), colour);
}

void Display::AddPixel(uint16_t x, uint16_t y, uint8_t amount) {
  uint32_t a = Locate(*this, x, y);
  machine_.memory().Write8(a, uint8_t(machine_.memory().Read8(a) + amount));
}

void Display::SubPixel(uint16_t x, uint16_t y, uint8_t amount) {
  uint32_t a = Locate(*this, x, y);
  machine_.memory().Write8(a, uint8_t(machine_.memory().Read8(a) - amount));
}

uint8_t Display::GetPixel(uint16_t x, uint16_t y) {
  return machine_.memory().Read8(Locate(*this, x, y));
}

void Display::FillRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour) {
  if (x2 <= x1 || y2 <= y1) return;
  for (uint32_t y = y1; y < y2; ++y) FillRow(x1, uint16_t(y), uint32_t(x2 - x1), colour);
}

std::span<uint8_t> Display::View(uint32_t window_address, uint32_t count) {
  platform::Vga& vga = machine_.vga();
  if (machine_.memory().window() != &vga) return {};
  return vga.WindowView(uint16_t(window_address - kWindow), count);
}

namespace {

// Eight pixels are handled as one 64-bit word, pixel i in byte i.
static_assert(std::endian::native == std::endian::little);

// 0xFF in byte i where bit i of the index is set.
constexpr std::array<uint64_t, 256> kBitBytes = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t bits = 0; bits < 256; ++bits)
    for (uint32_t i = 0; i < 8; ++i)
      if (bits >> i & 1) t[bits] |= uint64_t(0xFF) << (8 * i);
  return t;
}();

// Eight bytes added pairwise modulo 256, without carries from one byte into the next.
inline uint64_t AddBytes(uint64_t a, uint64_t b) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
}

// A row's group of eight at p (VRAM byte `address`): the bytes of the ink (in its low byte,
// not 0) plus the amount in each byte of `amounts`, the change marked with `generation`.
inline void AddGroupOfEight(platform::Vga& vga, uint8_t* p, uint32_t address, uint32_t ink,
                            uint64_t amounts, uint64_t generation) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  v = AddBytes(v, kBitBytes[ink] & amounts);
  std::memcpy(p, &v, 8);
  vga.MarkShortChange(address + uint32_t(std::countr_zero(ink)),
                      address + uint32_t(31 - std::countl_zero(ink)), generation);
}

// Bytes needed from p for the groups of eight AddMaskedBytes touches (mask != 0).
inline uint32_t MaskedBytesSpan(uint64_t mask) {
  return (uint32_t(63 - std::countl_zero(mask)) / 8 + 1) * 8;
}

// Byte i of p increased by `amount` where bit i of `mask` is set, eight bytes at a time:
// the groups up to the last set bit are read and written whole, their other bytes unchanged.
inline void AddMaskedBytes(uint8_t* p, uint64_t mask, uint8_t amount) {
  const uint64_t amounts = amount * 0x0101010101010101ull;
  for (; mask; mask >>= 8, p += 8) {
    const uint32_t bits = uint32_t(mask & 0xFF);
    if (bits == 0) continue;
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = AddBytes(v, kBitBytes[bits] & amounts);
    std::memcpy(p, &v, 8);
  }
}

}  // namespace

void Display::PutRow(uint16_t x, uint16_t y, std::span<const uint8_t> pixels) {
  ForEachRun(*this, x, y, uint32_t(pixels.size()), [&](uint32_t i, uint32_t n, uint32_t offset) {
    const uint32_t at = Window(*this, offset);
    const std::span<const uint8_t> from = pixels.subspan(i, n);
    if (const std::span<uint8_t> to = View(at, n); !to.empty()) {
      if (std::memcmp(to.data(), from.data(), n) == 0) return;
      std::memcpy(to.data(), from.data(), n);
      machine_.vga().MarkChanged(machine_.vga().VramAddressOf(to.data()), n);
      return;
    }
    machine_.memory().WriteWindowRun(at, from);
  });
}

void Display::GetRow(uint16_t x, uint16_t y, std::span<uint8_t> pixels) {
  ForEachRun(*this, x, y, uint32_t(pixels.size()), [&](uint32_t i, uint32_t n, uint32_t offset) {
    const uint32_t at = Window(*this, offset);
    if (const std::span<uint8_t> from = View(at, n); !from.empty()) {
      std::memcpy(pixels.data() + i, from.data(), n);
      return;
    }
    machine_.memory().ReadWindowRun(at, pixels.subspan(i, n));
  });
}

void Display::FillRow(uint16_t x, uint16_t y, uint32_t count, uint8_t colour) {
  ForEachRun(*this, x, y, count, [&](uint32_t, uint32_t n, uint32_t offset) {
    const uint32_t at = Window(*this, offset);
    if (const std::span<uint8_t> to = View(at, n); !to.empty()) {
      if (std::all_of(to.begin(), to.end(), [colour](uint8_t b) { return b == colour; })) return;
      std::memset(to.data(), colour, n);
      machine_.vga().MarkChanged(machine_.vga().VramAddressOf(to.data()), n);
      return;
    }
    machine_.memory().FillWindowRun(at, n, colour);
  });
}

// The runs of a masked row that hold some of its pixels, each from its first one:
// run(window address, its mask bits from bit 0, length).
template <class Run>
void ForEachMaskedRun(Display& d, uint16_t x, uint16_t y, uint64_t mask, uint32_t count, Run run) {
  ForEachRun(d, x, y, std::min(count, 64u), [&](uint32_t i, uint32_t n, uint32_t offset) {
    const uint64_t bits = MaskBits(mask, i, n);
    if (bits == 0) return;
    const uint32_t first = uint32_t(std::countr_zero(bits));
    run(Window(d, offset + first), bits >> first, n - first);
  });
}

void Display::PutRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t colour) {
  ForEachMaskedRun(*this, x, y, mask, count, [&](uint32_t at, uint64_t bits, uint32_t n) {
    if (const std::span<uint8_t> to = View(at, n); !to.empty()) {
      platform::Vga& vga = machine_.vga();
      const uint32_t address = vga.VramAddressOf(to.data());
      for (; bits; bits &= bits - 1) {
        const uint32_t i = uint32_t(std::countr_zero(bits));
        if (to[i] == colour) continue;
        to[i] = colour;
        vga.MarkShortChange(address + i, address + i, vga.BeginChange());
      }
      return;
    }
    machine_.memory().PutWindowMasked(at, bits, n, colour);
  });
}

void Display::AddRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t amount) {
  ForEachMaskedRun(*this, x, y, mask, count, [&](uint32_t at, uint64_t bits, uint32_t n) {
    if (const std::span<uint8_t> to = View(at, MaskedBytesSpan(bits)); !to.empty()) {
      if (amount == 0) return;  // nothing changes
      AddMaskedBytes(to.data(), bits, amount);
      const uint32_t address = machine_.vga().VramAddressOf(to.data());
      machine_.vga().MarkShortChange(address, address + uint32_t(63 - std::countl_zero(bits)),
                                     machine_.vga().BeginChange());
      return;
    }
    machine_.memory().AddWindowMasked(at, bits, n, amount);
  });
}

void Display::SubRowMasked(uint16_t x, uint16_t y, uint64_t mask, uint32_t count, uint8_t amount) {
  AddRowMasked(x, y, mask, count, uint8_t(0u - amount));
}

void Display::AddRowsMasked(uint16_t x, uint16_t y, std::span<const uint64_t> masks,
                            uint32_t count, uint8_t amount) {
  count = std::min(count, 64u);
  const uint64_t columns = count < 64 ? (uint64_t(1) << count) - 1 : ~uint64_t(0);
  const uint32_t rows = uint32_t(masks.size());
  // The bytes of a row the groups of eight reach (see AddMaskedBytes).
  const uint32_t reach = (count + 7) / 8 * 8;
  // Rows that wrap neither in x nor in y, taken as stretches of rows that lie in one bank
  // (with the bytes the groups reach): the stretch's bank is mapped at its first inked
  // pixel, as row by row, and its rows go straight into the view of the bank. A row across
  // a bank edge goes as a row.
  const bool plain = uint32_t(x) + count > 0x10000;
  const uint32_t unwrapped = std::min<uint32_t>(rows, 0x10000u - y);  // rows before y wraps
  for (uint32_t r = 0; r < rows;) {
    if ((masks[r] & columns) == 0) {
      ++r;
      continue;
    }
    const uint32_t first = (uint32_t(y) + r) * ScreenPitch + x;
    const uint32_t bank = first >> 16;
    if (plain || r >= unwrapped || (first + reach - 1) >> 16 != bank) {
      AddRowMasked(x, uint16_t(y + r), masks[r], count, amount);
      ++r;
      continue;
    }
    // The stretch: rows r .. end - 1, those whose bytes end before the next bank.
    const uint32_t in_bank = (((bank + 1) << 16) - first - reach) / ScreenPitch + 1;
    const uint32_t end = std::min(unwrapped, r + in_bank);
    const uint32_t at = Window(*this, first);
    const std::span<uint8_t> view = View(at, (end - 1 - r) * ScreenPitch + reach);
    if (view.empty()) {
      for (; r < end; ++r) AddRowMasked(x, uint16_t(y + r), masks[r], count, amount);
      continue;
    }
    if (amount != 0) {  // (an amount of 0 changes nothing)
      uint8_t* p = view.data();
      platform::Vga& vga = machine_.vga();
      uint32_t address = vga.VramAddressOf(p);
      const uint64_t generation = vga.BeginChange();
      if (reach == 8) {
        // One group a row, each row's change marked as it is written; the columns lie in
        // the mask's low byte.
        const uint64_t amounts = amount * 0x0101010101010101ull;
        for (uint32_t k = r; k < end; ++k, p += ScreenPitch, address += ScreenPitch)
          if (const uint32_t ink = uint32_t(masks[k] & columns); ink != 0)
            AddGroupOfEight(vga, p, address, ink, amounts, generation);
      } else {
        for (uint32_t k = r; k < end; ++k, p += ScreenPitch) AddMaskedBytes(p, masks[k] & columns, amount);
        // The changes, once the bytes are written.
        for (uint32_t k = r; k < end; ++k, address += ScreenPitch) {
          const uint64_t ink = masks[k] & columns;
          if (ink == 0) continue;
          vga.MarkShortChange(address + uint32_t(std::countr_zero(ink)),
                              address + uint32_t(63 - std::countl_zero(ink)), generation);
        }
      }
    }
    r = end;
  }
}

void Display::AddCellsMasked(uint16_t x, uint16_t y, uint32_t cellWidth, uint32_t rows,
                             std::span<const uint64_t> masks, uint32_t count, uint8_t amount) {
  if (rows == 0) return;
  const size_t cells = masks.size() / rows;
  auto cell_by_cell = [&](size_t from) {
    for (size_t k = from; k < cells; ++k)
      AddRowsMasked(uint16_t(x + k * cellWidth), y, masks.subspan(k * rows, rows), count, amount);
  };
  count = std::min(count, 64u);
  const uint64_t columns = count < 64 ? (uint64_t(1) << count) - 1 : ~uint64_t(0);
  // The first inked row of the first cell with ink: where cell by cell the bank is mapped.
  size_t first = 0;
  while (first < masks.size() && (masks[first] & columns) == 0) ++first;
  if (first == masks.size()) return;  // no cell has ink: none would do anything
  const size_t first_cell = first / rows;
  // Cells up to eight wide whose rows all lie in one bank, wrapping neither in x nor in y:
  // each cell maps that bank at its first ink, so only the first cell's mapping can change
  // it, and every cell goes straight into the one view of the bank, as cell by cell.
  const uint32_t right = uint32_t(x) + uint32_t(cells - 1) * cellWidth;  // the last cell's x
  const uint32_t top = uint32_t(y) * ScreenPitch + x;
  const uint32_t end = (uint32_t(y) + rows - 1) * ScreenPitch + right + 8;  // past the last group
  if (count == 0 || count > 8 || right + count > 0x10000 || uint32_t(y) + rows > 0x10000 ||
      top >> 16 != (end - 1) >> 16) {
    cell_by_cell(0);
    return;
  }
  Window(*this, (uint32_t(y) + uint32_t(first % rows)) * ScreenPitch + x +
                    uint32_t(first_cell) * cellWidth);
  const std::span<uint8_t> view = View(kWindow + (top & 0xFFFF), end - top);
  if (view.empty()) {
    cell_by_cell(first_cell);  // the cells before it have no ink
    return;
  }
  if (amount == 0) return;  // (an amount of 0 changes nothing)
  platform::Vga& vga = machine_.vga();
  const uint64_t amounts = amount * 0x0101010101010101ull;
  for (size_t k = first_cell; k < cells; ++k) {
    const uint64_t* const cell = masks.data() + k * rows;
    uint8_t* p = view.data() + k * cellWidth;
    uint32_t address = vga.VramAddressOf(p);
    uint64_t generation = 0;  // the cell's, taken at its first ink
    for (uint32_t r = 0; r < rows; ++r, p += ScreenPitch, address += ScreenPitch) {
      const uint32_t ink = uint32_t(cell[r] & columns);
      if (ink == 0) continue;
      if (generation == 0) generation = vga.BeginChange();
      AddGroupOfEight(vga, p, address, ink, amounts, generation);
    }
  }
}

namespace {

// 1 in bit i where byte i of v is not 0.
inline uint32_t NonzeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t high = (((v & kLow7) + kLow7) | v) & ~kLow7;  // bit 7 of each such byte
  return uint32_t(((high >> 7) * 0x0102040810204080ull) >> 56);
}

// Row r of cell h + i (i < 8) in byte i, the rest 0.
inline uint64_t EightCells(const uint8_t* row, uint32_t h, uint32_t cells) {
  uint64_t bits = 0;
  if (h + 8 <= cells)
    std::memcpy(&bits, row + h, 8);
  else
    for (uint32_t i = 0; h + i < cells; ++i) bits |= uint64_t(row[h + i]) << (8 * i);
  return bits;
}

// One row of n eight-pixel cells' groups at p, cell k's row in ink[k] masked with `columns`
// in each byte: amount added where it has a bit.
void AddRowOfCellsPlain(uint8_t* p, const uint8_t* ink, uint32_t n, uint64_t columns,
                        uint8_t amount) {
  const uint64_t amounts = amount * 0x0101010101010101ull;
  for (uint32_t h = 0; h < n; h += 8) {
    const uint64_t bits = EightCells(ink, h, n) & columns;
    for (uint32_t left = NonzeroBytes(bits); left != 0; left &= left - 1) {
      const uint32_t i = uint32_t(std::countr_zero(left));
      uint8_t* group = p + 8 * (h + i);
      uint64_t v;
      std::memcpy(&v, group, 8);
      v = AddBytes(v, kBitBytes[bits >> (8 * i) & 0xFF] & amounts);
      std::memcpy(group, &v, 8);
    }
  }
}

#ifdef KLT_DISPLAY_X86
// As AddRowOfCellsPlain, eight cells' groups at a time through a byte mask (the last groups,
// fewer than eight, read and write only the bytes with a bit).
[[gnu::target("avx512f,avx512bw")]] void AddRowOfCellsAvx512(uint8_t* p, const uint8_t* ink,
                                                             uint32_t n, uint64_t columns,
                                                             uint8_t amount) {
  const __m512i amounts = _mm512_set1_epi8(char(amount));
  uint32_t h = 0;
  for (; h + 8 <= n; h += 8) {  // eight whole groups: the bytes without a bit kept
    const __mmask64 m = _cvtu64_mask64(EightCells(ink, h, n) & columns);
    const __m512i v = _mm512_loadu_si512(p + 8 * h);
    _mm512_storeu_si512(p + 8 * h, _mm512_mask_add_epi8(v, m, v, amounts));
  }
  if (h < n) {
    const __mmask64 m = _cvtu64_mask64(EightCells(ink, h, n) & columns);
    const __m512i v = _mm512_maskz_loadu_epi8(m, p + 8 * h);
    _mm512_mask_storeu_epi8(p + 8 * h, m, _mm512_add_epi8(v, amounts));
  }
}

// Bit k of in_row[r] where ink[r * cells + k] has a bit of `columns` (cells <= 64).
[[gnu::target("avx512f,avx512bw")]] void InkedCellsAvx512(const uint8_t* ink, uint32_t rows,
                                                         uint32_t cells, uint8_t columns,
                                                         uint64_t* in_row) {
  const __m512i bits = _mm512_set1_epi8(char(columns));
  const __mmask64 row = _cvtu64_mask64(~0ull >> (64 - cells));
  for (uint32_t r = 0; r < rows; ++r)
    in_row[r] = _cvtmask64_u64(
        _mm512_test_epi8_mask(_mm512_maskz_loadu_epi8(row, ink + size_t(r) * cells), bits));
}

bool HasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }();
  return has;
}
#endif

Display::VectorPath allowed_vectors = Display::VectorPath::kAvx512;

// The chunks of the change tracking that one row of n eight-pixel cells at VRAM `address`
// (on the eight-pixel grid) reaches, each marked with the generation of the last cell with
// ink there (bit k of `inked`), as cell by cell.
void MarkRowOfCells(platform::Vga& vga, uint32_t address, uint64_t inked, uint32_t n,
                    const uint64_t* generation) {
  constexpr uint32_t kChunk = platform::Vga::kChunkBytes;
  if (n < 64) inked &= (uint64_t(1) << n) - 1;  // only the row's own cells
  // The chunk of the last inked cell among `cells` (cell bits), from cell `from` on.
  auto mark_last = [&](uint64_t cells, uint32_t from) {
    if (cells == 0) return;
    const uint32_t last = from + uint32_t(63 - std::countl_zero(cells));
    vga.MarkShortChange(address + 8 * last, address + 8 * last, generation[last]);
  };
  if (n <= kChunk / 8) {  // two chunks at most: the cells up to the first one's end, the rest
    const uint32_t in_first = (kChunk - address % kChunk) / 8;
    const uint64_t first = in_first >= n ? inked : inked & ((uint64_t(1) << in_first) - 1);
    mark_last(first, 0);
    mark_last(inked & ~first, 0);
    return;
  }
  for (uint32_t k = 0; k < n && (inked >> k) != 0;) {
    const uint32_t at = address + 8 * k;
    const uint32_t stop = std::min(n, k + (kChunk - at % kChunk + 7) / 8);  // past the chunk's
    mark_last((inked >> k) & (stop - k < 64 ? (uint64_t(1) << (stop - k)) - 1 : ~0ull), k);
    k = stop;
  }
}

}  // namespace

void Display::LimitVectors(VectorPath fastest) { allowed_vectors = fastest; }

Display::VectorPath Display::FastestVectors() {
#ifdef KLT_DISPLAY_X86
  if (HasAvx512()) return VectorPath::kAvx512;
#endif
  return VectorPath::kPlain;
}

Display::VectorPath Display::Vectors() { return std::min(allowed_vectors, FastestVectors()); }

bool Display::AddEightWideCells(uint16_t x, uint16_t y, uint32_t rows, uint32_t cells,
                                std::span<const uint8_t> ink, uint32_t count, uint8_t amount) {
  constexpr uint32_t kMaxCells = 64, kMaxRows = 48;
  count = std::min(count, 64u);
  if (rows == 0 || cells == 0 || cells > kMaxCells || rows > kMaxRows || count == 0 || count > 8 ||
      ink.size() < size_t(rows) * cells)
    return false;
  const uint8_t columns = uint8_t(count < 8 ? (1u << count) - 1 : 0xFF);
  const uint64_t column_bytes = columns * 0x0101010101010101ull;
  [[maybe_unused]] const bool avx512 = Vectors() == VectorPath::kAvx512;
  // Which cells have ink in each row, and at all.
  std::array<uint64_t, kMaxRows> in_row;  // (rows 0 .. rows - 1 set below)
#ifdef KLT_DISPLAY_X86
  if (avx512) {
    InkedCellsAvx512(ink.data(), rows, cells, columns, in_row.data());
  } else
#endif
  {
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = ink.data() + size_t(r) * cells;
      uint64_t bits = 0;
      for (uint32_t h = 0; h < cells; h += 8)
        bits |= uint64_t(NonzeroBytes(EightCells(row, h, cells) & column_bytes)) << h;
      in_row[r] = bits;
    }
  }
  uint64_t inked = 0;
  for (uint32_t r = 0; r < rows; ++r) inked |= in_row[r];
  if (inked == 0) return false;  // (the cell-by-cell way does nothing then)
  // Cells on the eight-pixel grid wrapping neither in x nor in y, the window the video card,
  // their rows in one bank or in two (a line is shorter than a bank).
  const uint32_t right = uint32_t(x) + (cells - 1) * 8;
  const uint32_t top = uint32_t(y) * ScreenPitch + x;
  const uint32_t end = (uint32_t(y) + rows - 1) * ScreenPitch + right + 8;
  if (right + count > 0x10000 || uint32_t(y) + rows > 0x10000 || top % 8 != 0 ||
      (end - 1) >> 16 > (top >> 16) + 1 || machine_.memory().window() != &machine_.vga())
    return false;
  const uint32_t edge = ((top >> 16) + 1) << 16;  // the next bank's first byte
  // The cells of row r before the edge: the first in_first(r).
  auto in_first = [&](uint32_t r) {
    const uint32_t at = top + r * ScreenPitch;
    return at >= edge ? 0u : std::min(cells, (edge - at) / 8);
  };
  // Cell by cell, cell k maps the bank of its first row with ink, then, for its rows past the
  // edge, the next bank at the first of those with ink; each such stretch of rows takes a
  // generation and marks its rows' groups' chunks with it. A chunk thus ends with the
  // generation of the last cell with ink there in that row. (A row is longer than a chunk, so
  // no two rows share one.)
  uint64_t before = 0, past = 0;  // bit k: cell k has ink before the edge, past it
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t n = in_first(r);
    const uint64_t first_n = n == 0 ? 0 : ~0ull >> (64 - n);
    before |= in_row[r] & first_n;
    past |= in_row[r] & ~first_n;
  }
  platform::Vga& vga = machine_.vga();
  std::array<uint64_t, kMaxCells> before_edge, past_edge;  // the stretches' generations
  std::span<uint8_t> view[2];  // the banks' views: from `top`, from `edge`
  if (past == 0) {             // one bank: only the first cell's mapping can change it
    Window(*this, top);
    view[0] = View(kWindow + (top & 0xFFFF), std::min(edge, end) - top);
    if (view[0].empty()) return true;  // cannot be: the window is the video card's
    if (amount == 0) return true;
    uint64_t next = vga.BeginChanges(uint32_t(std::popcount(before)));
    for (uint64_t left = before; left != 0; left &= left - 1)
      before_edge[uint32_t(std::countr_zero(left))] = next++;
  }
  for (uint64_t left = past == 0 ? 0 : before | past; left != 0; left &= left - 1) {
    const uint32_t k = uint32_t(std::countr_zero(left));
    for (uint32_t side = 0; side < 2; ++side) {
      if (((side == 0 ? before : past) >> k & 1) == 0) continue;
      Window(*this, side == 0 ? top : edge);  // (any byte of the stretch's bank)
      if (view[side].empty()) {
        view[side] = side == 0 ? View(kWindow + (top & 0xFFFF), std::min(edge, end) - top)
                               : View(kWindow, end - edge);
        if (view[side].empty()) return true;  // cannot be: the window is the video card's
      }
      if (amount != 0) (side == 0 ? before_edge : past_edge)[k] = vga.BeginChange();
    }
  }
  if (amount == 0) return true;  // (an amount of 0 changes nothing)
  for (uint32_t r = 0; r < rows; ++r) {
    const uint64_t here = in_row[r];
    if (here == 0) continue;
    const uint8_t* row = ink.data() + size_t(r) * cells;
    // Cells [from, to) of the row at `at` (a byte of the screen) in the view from `base`.
    auto part = [&](uint32_t from, uint32_t to, std::span<uint8_t> view_of, uint32_t base,
                    uint32_t at, const uint64_t* generation) {
      const uint64_t width = to - from < 64 ? (uint64_t(1) << (to - from)) - 1 : ~0ull;
      if (from >= to || ((here >> from) & width) == 0) return;  // (a view only where there is ink)
      uint8_t* p = view_of.data() + (at - base);
      const uint32_t n = to - from;
#ifdef KLT_DISPLAY_X86
      if (avx512)
        AddRowOfCellsAvx512(p, row + from, n, column_bytes, amount);
      else
#endif
        AddRowOfCellsPlain(p, row + from, n, column_bytes, amount);
      MarkRowOfCells(vga, vga.VramAddressOf(p), (here >> from) & width, n, generation + from);
    };
    const uint32_t at = top + r * ScreenPitch, n = in_first(r);
    part(0, n, view[0], top, at, before_edge.data());
    part(n, cells, view[1], edge, at + 8 * n, past_edge.data());
  }
  return true;
}

void Display::ClearPalette(uint8_t first, uint8_t last) {
  if (last <= first) return;
  std::fill(WorkingPalette.begin() + 3 * first, WorkingPalette.begin() + 3 * last, uint8_t(0));
}

void Display::UploadPalette() {
  machine_.Out(kDacWriteIndex, 0);
  machine_.OutRun(kDacData, WorkingPalette);
}

void Display::WaitRetrace() {
  while (!(machine_.In(kInputStatus) & kVerticalRetrace)) {
  }
}

void Display::FadePalette(uint8_t first, uint8_t last, uint8_t waits) {
  bool changed;
  do {
    changed = false;
    if (first <= last) {
      for (uint32_t i = 3u * first; i < 3u * last + 3; ++i) {
        uint8_t& w = WorkingPalette[i];
        const uint8_t t = TargetPalette[i];
        if (w > t) {
          --w;
          changed = true;
        }
        if (w < t) {
          ++w;
          changed = true;
        }
      }
    }
    for (int n = 0; n < waits; ++n) WaitRetrace();
    UploadPalette();
  } while (changed);
}

}  // namespace reader
