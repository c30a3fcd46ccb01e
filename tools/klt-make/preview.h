// Preview: the screen the reader would show for the menu or an article page, as a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/klt-make/magazine.h"

namespace tools::make {

// An indexed 800 x 600 PNG of the menu screen (article empty) or of page `page` (from 1)
// of the article entry, drawn as the reader draws it: background, buttons, title, text
// added 23 entries up, the page picture in entries 125..250 with 0..20 darkened. Throws
// CompileError when the entry or page does not exist.
std::vector<uint8_t> PreviewScreen(const Magazine& magazine, const std::string& article, int page);

}  // namespace tools::make
