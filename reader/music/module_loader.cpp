// Module loader: reads a 31-instrument, 4-channel module into the player's song data.
#include <algorithm>

#include "common/library.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "reader/music/music_player.h"

namespace reader {

namespace {

uint16_t BigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

void MusicPlayer::LoadModule(std::string_view name) {
  try {
    Load(name);
  } catch (const platform::ProcessExit&) {
    if (loadFailure_) loadFailure_();
    throw;
  }
}

void MusicPlayer::ReadExactly(bool fromLibrary, std::span<uint8_t> buffer) {
  platform::Dos& dos = machine_.dos();
  uint16_t count = uint16_t(buffer.size());  // at most 64 KiB - 2 by construction
  uint16_t got = 0;
  if (fromLibrary) {
    library_.ReadEntry(buffer, count, got);
  } else {
    dos.BlockRead(file_, buffer, count, &got);
  }
  if (got < count) dos.Halt(1);
}

void MusicPlayer::Load(std::string_view name) {
  platform::Dos& dos = machine_.dos();
  song.InstrumentTable.fill(Instrument{});

  // Source: the library entry, or the plain file while no library is open.
  bool fromLibrary = library_.LibraryIsOpen();
  if (fromLibrary) {
    if (!library_.SelectEntry(name)) dos.Halt(1);
  } else {
    if (file_.is_open()) dos.Close(file_);
    if (dos.Reset(file_, name, 1) != 0) dos.Halt(1);
  }

  ReadExactly(fromLibrary, song.ModuleHeader);
  if (song.songLength() == 255) dos.RunError(platform::dos_error::kRangeCheck);
  song.ordersLeft = uint8_t(song.songLength() + 1);

  // A file of the common layout stores as many patterns as the highest number anywhere in
  // its order list asks for, so all 128 positions count (not only those the song plays).
  uint8_t highest = 0;
  for (size_t i = 0; i < kOrderPositions; ++i) highest = std::max(highest, song.OrderList(i));
  uint32_t patterns = uint32_t(highest) + 1;
  if (patterns > kMaxPatterns) dos.RunError(platform::dos_error::kArithmeticOverflow);
  song.PatternBlock = dos.GetMem(patterns * kPatternBytes);
  song.patterns = dos.Bytes(song.PatternBlock);
  ReadExactly(fromLibrary, song.patterns);

  ConvertSampleHeaders();
  for (int i = 0; i < kInstrumentCount; ++i) {
    Instrument& ins = song.InstrumentTable[size_t(i)];
    if (ins.length == 0) continue;  // an empty instrument takes no bytes
    platform::HeapBlock& block = song.instrumentBlocks[size_t(i)];
    block = dos.GetMem(ins.length);
    std::span<uint8_t> bytes = dos.Bytes(block);
    ReadExactly(fromLibrary, bytes);
    ins.data = bytes;
  }
}

// Lengths in words become bytes, field by field; a count of 8000h or more (twice it would
// not fit 16 bits) stops the whole conversion there.
void MusicPlayer::ConvertSampleHeaders() {
  for (int i = 0; i < kInstrumentCount; ++i) {
    const uint8_t* header = &song.ModuleHeader[kSampleHeadersAt + size_t(i) * kSampleHeaderBytes];
    Instrument& ins = song.InstrumentTable[size_t(i)];
    const std::array<std::pair<size_t, uint16_t*>, 3> fields = {
        {{22, &ins.length}, {26, &ins.loopStart}, {28, &ins.loopLength}}};
    for (auto [offset, field] : fields) {
      uint16_t words = BigEndian16(header + offset);
      if (words >= 0x8000) return;
      *field = uint16_t(words * 2);
    }
    ins.volume = header[25];  // no limit applied
  }
}

void MusicPlayer::FreeModule() {
  platform::Dos& dos = machine_.dos();
  SilenceChannels();  // no channel may go on reading a released sample
  if (!song.PatternBlock.IsNull()) dos.FreeMem(song.PatternBlock, song.PatternBlock.size);
  song.patterns = {};
  for (int i = 0; i < kInstrumentCount; ++i) {
    platform::HeapBlock& block = song.instrumentBlocks[size_t(i)];
    if (!block.IsNull()) dos.FreeMem(block, block.size);
    song.InstrumentTable[size_t(i)].data = {};
  }
  ResetSequencer();
}

}  // namespace reader
