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
  const bool shift = sdl_modifiers & KMOD_SHIFT, ctrl = sdl_modifiers & KMOD_CTRL,
             alt = sdl_modifiers & KMOD_ALT;
  switch (sdl_keycode) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_DELETE: return 127;
    case SDLK_TAB: return shift ? -1 : 9;  // Shift+Tab is ISO_Left_Tab, which types nothing
    default: break;
  }
  // The keycode names the key's character without modifiers. Shift, or an
  // Alt that may be AltGr, could choose another character on the layout;
  // only a letter's or the space bar's stays the same under Shift.
  if (!ctrl || alt) return -1;
  const int32_t c = sdl_keycode;
  if (shift && !(c == ' ' || (c >= 'a' && c <= 'z'))) return -1;
  // X11's own translation of Ctrl; any other character is typed unchanged
  // and comes as text.
  if ((c >= '@' && c <= '~') || c == ' ') return c & 0x1F;
  if (c == '2') return 0;
  if (c >= '3' && c <= '7') return c - '3' + 27;
  if (c == '8') return 127;
  if (c == '/') return 31;
  return -1;
}
