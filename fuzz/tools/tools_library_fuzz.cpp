// Fuzz target: PCX and GFX decoding, and a library read as a magazine and checked.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/klt-make/magazine.h"
#include "tools/klt-make/picture.h"
#include "tools/lib/library_writer.h"

// First byte % 3: 0 = PCX, 1 = GFX block, 2 = library file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tools::make;
  if (size < 1) return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  std::string error;
  try {
    switch (data[0] % 3) {
      case 0: {
        IndexedPicture picture;
        if (DecodePcx(bytes, picture, error)) (void)EncodePcx(picture);
        break;
      }
      case 1: {
        int w = 0, h = 0;
        std::vector<uint8_t> pixels;
        if (DecodeBlock(bytes, w, h, pixels, error)) (void)EncodeBlock(w, h, pixels);
        break;
      }
      case 2: {
        std::vector<uint8_t> file(bytes.begin(), bytes.end());
        Magazine m = MagazineFromLibrary(file, "KLT.LIB");
        (void)CheckMagazine(m);
        (void)BuildLibrary(m);
        break;
      }
    }
  } catch (const CompileError&) {
  } catch (const tools::LibraryError&) {
  }
  return 0;
}
