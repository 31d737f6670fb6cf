#include "typed_keys.h"

#include <SDL_keyboard.h>

namespace {

// Next code point of UTF-8 text, or U+FFFD for a malformed sequence.
char32_t next_code_point(std::string_view& text) {
  const auto c = static_cast<unsigned char>(text.front());
  text.remove_prefix(1);
  int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (; extra > 0; --extra) {
    if (text.empty() || (static_cast<unsigned char>(text.front()) & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (static_cast<unsigned char>(text.front()) & 0x3F);
    text.remove_prefix(1);
  }
  return cp;
}

}  // namespace

std::vector<int16_t> key_codes_of_text(std::string_view utf8) {
  std::vector<int16_t> codes;
  while (!utf8.empty()) {
    char32_t cp = next_code_point(utf8);
    if (cp > 0xFFFF) cp = 0xFFFD;
    codes.push_back(static_cast<int16_t>(static_cast<uint16_t>(cp)));
  }
  return codes;
}

int control_key_code(int32_t sdl_keycode, uint16_t sdl_modifiers) {
  switch (sdl_keycode) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: break;
  }
  if ((sdl_modifiers & KMOD_CTRL) && !(sdl_modifiers & KMOD_ALT) && sdl_keycode >= SDLK_a &&
      sdl_keycode <= SDLK_z) {
    return sdl_keycode - SDLK_a + 1;
  }
  return -1;
}
