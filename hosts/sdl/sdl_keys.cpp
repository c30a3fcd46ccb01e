// SdlKeys: SDL keycodes and modifiers to the script's key names, then to BIOS keys.
#include "hosts/sdl/sdl_keys.h"

#include <string>

namespace hosts {
namespace {

// The script name of a key without modifiers, or "" for none.
std::string BaseName(SDL_Keycode sym, Uint16 mod) {
  // Num Lock matters only for the keypad: with it on, SDLK_KP_8 gets no name here, so
  // BiosKeyForSdl returns nullopt and the digit is left to text input.
  bool num_lock = mod & KMOD_NUM;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_ESCAPE:
      return "Esc";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_TAB:
      return "Tab";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_PAGEUP:
      return "PgUp";
    case SDLK_PAGEDOWN:
      return "PgDn";
    case SDLK_INSERT:
      return "Ins";
    case SDLK_DELETE:
      return "Del";
    default:
      break;
  }
  // Counts on SDL numbering F1 to F10 consecutively: SDLK_F10 is SDLK_F1 + 9, giving "F10". F11
  // and F12 stay nameless.
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return "F" + std::to_string(sym - SDLK_F1 + 1);
  if (!num_lock) {  // the keypad's second labels
    switch (sym) {
      case SDLK_KP_8:
        return "Up";
      case SDLK_KP_2:
        return "Down";
      case SDLK_KP_4:
        return "Left";
      case SDLK_KP_6:
        return "Right";
      case SDLK_KP_7:
        return "Home";
      case SDLK_KP_1:
        return "End";
      case SDLK_KP_9:
        return "PgUp";
      case SDLK_KP_3:
        return "PgDn";
      case SDLK_KP_0:
        return "Ins";
      case SDLK_KP_PERIOD:
        return "Del";
      default:
        break;
    }
  }
  return {};
}

}  // namespace

std::optional<BiosKey> BiosKeyForSdl(SDL_Keycode sym, Uint16 mod) {
  std::string base = BaseName(sym, mod);
  bool letter = sym >= SDLK_a && sym <= SDLK_z;
  bool digit = sym >= SDLK_0 && sym <= SDLK_9;
  // SDL's keycodes for letters and digits are their ASCII codes, so SDLK_d becomes "d" and, with
  // Alt held, is looked up as "Alt+d".
  if (base.empty() && (letter || digit)) base = std::string(1, char(sym));
  if (base.empty()) return std::nullopt;
  std::string prefix;
  // One modifier at most goes into the name, Alt before Ctrl before Shift: Ctrl+Alt+d is looked up
  // as "Alt+d".
  if (mod & KMOD_ALT)
    prefix = "Alt+";
  else if (mod & KMOD_CTRL)
    prefix = "Ctrl+";
  else if (mod & KMOD_SHIFT)
    prefix = "Shift+";
  // A combination that KeyByName does not know falls through: a named key then counts as
  // unmodified, while a letter or digit ends as nullopt, as Shift+a does.
  if (!prefix.empty()) {
    if (auto key = KeyByName(prefix + base)) return key;
  }
  if (letter || digit) return std::nullopt;  // a character: the text input brings it
  return KeyByName(base);
}

}  // namespace hosts
