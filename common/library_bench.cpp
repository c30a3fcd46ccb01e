// Benchmarks of the library reader: a lookup that walks all 256 slots, and chunked reads.
#include <benchmark/benchmark.h>

#include "common/library.h"
#include "platform/dos/temp_folder_test_support.h"
#include "platform/machine.h"
#include "tools/lib/library_writer.h"

namespace {

// The order of the members matters: lib is built from machine and keeps a reference to it, so
// machine must be declared first. The 255 small entries take slots 0 to 254, which puts BIG.DAT in
// slot 255.
struct Fixture {
  platform::TempFolder folder;
  platform::Machine machine;
  common::Library lib{machine};
  Fixture() {
    tools::LibraryWriter w;
    for (int i = 0; i < 255; ++i) w.Add("E" + std::to_string(i), {uint8_t(i)});
    w.Add("BIG.DAT", std::vector<uint8_t>(1 << 20, 0x5A));
    w.Write(folder / "KLT.LIB");
    machine.dos().Mount('C', {folder.path()});
    lib.InitLibrary();
    lib.OpenLibrary("KLT.LIB");
  }
};

void BM_SelectLastSlot(benchmark::State& state) {
  Fixture f;
  // The names before it have 2 to 4 characters, so their length byte alone rules them out.
  for (auto _ : state) benchmark::DoNotOptimize(f.lib.SelectEntry("big.dat"));
}
BENCHMARK(BM_SelectLastSlot);

void BM_ReadEntryIn4096ByteChunks(benchmark::State& state) {
  Fixture f;
  std::vector<uint8_t> buf(4096);
  for (auto _ : state) {
    // Selecting again puts the position back to 0.
    f.lib.SelectEntry("BIG.DAT");
    uint16_t got = 0;
    do f.lib.ReadEntry(buf, 4096, got);
    while (got);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ReadEntryIn4096ByteChunks);

}  // namespace
