// The pixels of an X display's screen and keys sent to its windows, for tests that look at what
// a program shows there and use it as a person would. Kept apart from the tests' Qt code:
// Xlib's headers define macros (Bool, Status) that Qt's refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::test {

// The top left `width` x `height` pixels of the screen of `display` as 0xFFRRGGBB, row by row;
// empty when the display cannot be opened or read.
std::vector<std::uint32_t> GrabScreen(const std::string& display, int width, int height);

// Presses and releases the key of `keysym` (X11/keysym.h) in the top-level window captioned
// `caption`; false when there is no such window.
bool PressKey(const std::string& display, const std::string& caption, unsigned long keysym);
// Presses and releases mouse button `button` (1 left, 3 right) in the middle of that window.
bool ClickIn(const std::string& display, const std::string& caption, unsigned button);

}  // namespace kelvara::test
