// ImageButton: loading two GFX pictures from the library, drawing a state, hit testing.
#include "reader/graphics/image_button.h"

#include <algorithm>

#include "common/library.h"
#include "platform/machine.h"
#include "reader/graphics/display.h"
#include "reader/graphics/pointer.h"
#include "reader/graphics/screen_block.h"

namespace reader {

namespace {
// Reads the entry `name` whole into a heap block. A missing entry, one of more than 65535
// bytes, or one too short for the width x height it declares gives no picture. With
// `onlyIfRoom` a picture the largest free block cannot hold is not taken and the answer is
// false; otherwise the answer is always true.
bool LoadPicture(common::Library& library, platform::Dos& dos,
                 const common::CountedString<12>& name, uint16_t& size,
                 platform::HeapBlock& image, bool onlyIfRoom) {
  size = 0;
  image = {};
  if (!library.SelectEntry(name.view())) return true;
  const int32_t entry = library.EntrySize();
  if (entry < int32_t(kBlockHeaderBytes) || entry > 0xFFFF) return true;
  if (onlyIfRoom && dos.MaxAvail() < uint32_t(entry)) return false;
  platform::HeapBlock block = dos.GetMem(uint32_t(entry));
  std::span<uint8_t> bytes = dos.Bytes(block);
  uint16_t got = 0;
  library.ReadEntry(bytes, uint16_t(entry), got);
  uint16_t width, height;
  BlockExtent(bytes.first(got), width, height);
  if (got != entry || uint32_t(width) * height + kBlockHeaderBytes > uint32_t(entry)) {
    dos.FreeMem(block, uint32_t(entry));
    return true;
  }
  size = uint16_t(entry);
  image = block;
  return true;
}

std::span<const uint8_t> Picture(platform::Dos& dos, const platform::HeapBlock& image,
                                 uint16_t size) {
  if (image.IsNull() || size == 0) return {};
  std::span<uint8_t> bytes = dos.Bytes(image);
  return bytes.first(std::min<size_t>(bytes.size(), size));
}
}  // namespace

void LoadButton(common::Library& library, platform::Dos& dos,
                const common::CountedString<12>& name1, const common::CountedString<12>& name2,
                uint16_t x, uint16_t y, uint8_t keyColour, ImageButton& button) {
  LoadPicture(library, dos, name1, button.size1, button.image1, false);
  LoadPicture(library, dos, name2, button.size2, button.image2, false);
  button.x = x;
  button.y = y;
  button.keyColour = keyColour;
}

bool LoadButtonIfRoom(common::Library& library, platform::Dos& dos,
                      const common::CountedString<12>& name1,
                      const common::CountedString<12>& name2, uint16_t x, uint16_t y,
                      uint8_t keyColour, ImageButton& button) {
  ImageButton loaded;
  loaded.x = x;
  loaded.y = y;
  loaded.keyColour = keyColour;
  if (!LoadPicture(library, dos, name1, loaded.size1, loaded.image1, true) ||
      !LoadPicture(library, dos, name2, loaded.size2, loaded.image2, true)) {
    FreeButton(dos, loaded);
    return false;
  }
  button = loaded;
  return true;
}

void DrawButton(Display& display, uint8_t state, const ImageButton& button) {
  platform::Dos& dos = display.machine().dos();
  std::span<const uint8_t> picture = state == 2 ? Picture(dos, button.image2, button.size2)
                                                : Picture(dos, button.image1, button.size1);
  if (!picture.empty()) PutBlock(display, button.x, button.y, picture);
}

bool ButtonHit(platform::Dos& dos, const Pointer& pointer, uint16_t x, uint16_t y,
               const ImageButton& button) {
  std::span<const uint8_t> picture = Picture(dos, button.image1, button.size1);
  if (picture.empty()) return false;
  uint16_t w, h;
  BlockExtent(picture, w, h);
  // The box is inclusive at both ends: one column and one row beyond the picture.
  if (x < button.x || uint32_t(x) > uint32_t(button.x) + w || y < button.y ||
      uint32_t(y) > uint32_t(button.y) + h)
    return false;
  return pointer.PixelUnderPointer() != button.keyColour;
}

void FreeButton(platform::Dos& dos, ImageButton& button) {
  if (!button.image1.IsNull()) dos.FreeMem(button.image1, button.size1);
  if (!button.image2.IsNull()) dos.FreeMem(button.image2, button.size2);
  button.image1 = button.image2 = {};
  button.size1 = button.size2 = 0;
}

}  // namespace reader
