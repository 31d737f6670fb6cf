#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The KeyPress codes of typed text, one per character: its UTF-16 code unit
// as a signed 16-bit number. A character beyond 16 bits, or a malformed byte
// sequence, gives U+FFFD, which matches no command.
std::vector<int16_t> key_codes_of_text(std::string_view utf8);

// The code of an SDL key press that types a control character, which SDL
// leaves out of its text events: Escape 27, Enter 13, Backspace 8, Tab 9,
// Ctrl+A to Ctrl+Z 1 to 26. -1 for any other key.
int control_key_code(int32_t sdl_keycode, uint16_t sdl_modifiers);
