#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The KeyPress codes of typed text, one per character: its UTF-16 code unit
// as a signed 16-bit number. A character beyond 16 bits, or a malformed byte
// sequence, gives U+FFFD, which matches no command.
std::vector<int16_t> key_codes_of_text(std::string_view utf8);

// The code of an SDL key press that types a control character, which SDL
// leaves out of its text events, as X11 translates it: Escape 27, Enter 13,
// Backspace 8, Tab 9, Delete 127, and Ctrl with a key as X11's Ctrl rule
// gives it (Ctrl+A to Ctrl+Z 1 to 26, Ctrl+[ 27, Ctrl+2 0, Ctrl+8 127 ...).
// -1 for any other key, and for a Ctrl combination whose character the
// modifiers could change on an unknown layout.
int control_key_code(int32_t sdl_keycode, uint16_t sdl_modifiers);
