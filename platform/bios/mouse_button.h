// MouseButton: the three buttons of the int 33h driver, numbered as its button bits.
#pragma once

#include <cstdint>

namespace platform {

enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };

}  // namespace platform
