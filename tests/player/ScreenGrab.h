// The pixels of an X display's screen, for tests that look at what a program shows there. Kept
// apart from the tests' Qt code: Xlib's headers define macros (Bool, Status) that Qt's refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::test {

// The top left `width` x `height` pixels of the screen of `display` as 0xFFRRGGBB, row by row;
// empty when the display cannot be opened or read.
std::vector<std::uint32_t> GrabScreen(const std::string& display, int width, int height);

}  // namespace kelvara::test
