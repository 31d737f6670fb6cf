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

TEST(TypedKeys, ControlCharactersComeFromKeyPresses) {
  struct Case {
    int32_t key;
    uint16_t mod;
    int code;
  };
  const Case cases[] = {
      {SDLK_ESCAPE, KMOD_NONE, 27}, {SDLK_ESCAPE, KMOD_LSHIFT, 27}, {SDLK_RETURN, KMOD_NONE, 13},
      {SDLK_KP_ENTER, KMOD_NONE, 13}, {SDLK_BACKSPACE, KMOD_NONE, 8}, {SDLK_TAB, KMOD_NONE, 9},
      {SDLK_a, KMOD_LCTRL, 1},        {SDLK_z, KMOD_RCTRL, 26},       {SDLK_a, KMOD_NONE, -1},
      {SDLK_a, KMOD_LCTRL | KMOD_LALT, -1}, {SDLK_PLUS, KMOD_NONE, -1}, {SDLK_F1, KMOD_NONE, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(control_key_code(c.key, c.mod), c.code) << c.key;
}

}  // namespace
