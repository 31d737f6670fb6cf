#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include "typed_keys.h"

namespace {

TEST(TypedKeys, TextGivesOneCodePerCharacter) {
  struct Case {
    const char* text;
    std::vector<int16_t> codes;
  };
  const Case cases[] = {
      {"+", {43}},
      {" ./*", {32, 46, 47, 42}},
      {"\xC3\xA9", {233}},                          // é, Latin-1
      {"\xE2\x82\xAC", {0x20AC}},                   // €
      {"\xEF\xBC\x8B", {static_cast<int16_t>(0xFF0B)}},  // fullwidth plus: no command
      {"\xF0\x9F\x98\x80+", {static_cast<int16_t>(0xFFFD), 43}},  // beyond 16 bits
      {"\xC3", {static_cast<int16_t>(0xFFFD)}},     // cut short
      {"\x80-", {static_cast<int16_t>(0xFFFD), 45}},  // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(key_codes_of_text(c.text), c.codes) << c.text;
}

// The codes are X11's own translation (XLookupString with the US layout);
// where it would need the layout's shifted or AltGr character the key gives
// nothing, and a character X11 types unchanged comes as text instead.
TEST(TypedKeys, ControlCharactersComeFromKeyPresses) {
  struct Case {
    int32_t key;
    uint16_t mod;
    int code;
  };
  constexpr uint16_t ctrl = KMOD_LCTRL, shift = KMOD_LSHIFT;
  const Case cases[] = {
      // Keys that type a control character whatever the modifiers.
      {SDLK_ESCAPE, KMOD_NONE, 27}, {SDLK_ESCAPE, shift, 27}, {SDLK_ESCAPE, ctrl | KMOD_LALT, 27},
      {SDLK_RETURN, KMOD_NONE, 13}, {SDLK_RETURN, ctrl, 13}, {SDLK_KP_ENTER, KMOD_NONE, 13},
      {SDLK_BACKSPACE, KMOD_NONE, 8}, {SDLK_BACKSPACE, ctrl, 8}, {SDLK_DELETE, KMOD_NONE, 127},
      {SDLK_TAB, KMOD_NONE, 9}, {SDLK_TAB, ctrl, 9}, {SDLK_TAB, shift, -1},
      // Ctrl on a character from '@' to '~' or space keeps its low five bits.
      {SDLK_a, ctrl, 1}, {SDLK_z, KMOD_RCTRL, 26}, {SDLK_LEFTBRACKET, ctrl, 27},
      {SDLK_BACKSLASH, ctrl, 28}, {SDLK_RIGHTBRACKET, ctrl, 29}, {SDLK_BACKQUOTE, ctrl, 0},
      {SDLK_SPACE, ctrl, 0},
      // Ctrl on the digits and the slash, X11's extra cases.
      {SDLK_2, ctrl, 0}, {SDLK_3, ctrl, 27}, {SDLK_4, ctrl, 28}, {SDLK_5, ctrl, 29},
      {SDLK_6, ctrl, 30}, {SDLK_7, ctrl, 31}, {SDLK_8, ctrl, 127}, {SDLK_SLASH, ctrl, 31},
      // Ctrl leaves these characters as they are: they come as text.
      {SDLK_1, ctrl, -1}, {SDLK_9, ctrl, -1}, {SDLK_0, ctrl, -1}, {SDLK_MINUS, ctrl, -1},
      {SDLK_EQUALS, ctrl, -1}, {SDLK_COMMA, ctrl, -1}, {SDLK_PERIOD, ctrl, -1},
      {SDLK_KP_DIVIDE, ctrl, -1}, {SDLK_KP_PLUS, ctrl, -1}, {0xE9, ctrl, -1},
      // Shift: a letter's and the space bar's code stay; Ctrl+Shift+8 types
      // '*' as text, so its key must give nothing.
      {SDLK_a, ctrl | shift, 1}, {SDLK_SPACE, ctrl | shift, 0}, {SDLK_8, ctrl | shift, -1},
      {SDLK_LEFTBRACKET, ctrl | shift, -1}, {SDLK_2, ctrl | shift, -1},
      // Alt may be AltGr, which chooses another character.
      {SDLK_a, ctrl | KMOD_LALT, -1}, {SDLK_LEFTBRACKET, ctrl | KMOD_RALT, -1},
      // No Ctrl: printable keys come as text only.
      {SDLK_a, KMOD_NONE, -1}, {SDLK_LEFTBRACKET, KMOD_NONE, -1}, {SDLK_2, shift, -1},
      {SDLK_PLUS, KMOD_NONE, -1}, {SDLK_F1, KMOD_NONE, -1}, {SDLK_F1, ctrl, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(control_key_code(c.key, c.mod), c.code) << "key " << c.key << " mod " << c.mod;
  }
}

}  // namespace
