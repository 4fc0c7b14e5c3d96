// The player's message box on an X11 display: a small window under the message's caption, its
// icon, its text wrapped to the box, its buttons, and the details behind "Show Details...".
// It draws with a core X font, which every X server has; text is drawn as written, never read
// as markup.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "player/PlayerMessages.h"

namespace kelvara {

// The buttons a box shows, left to right.
std::vector<PlayerButton> BoxButtons(PlayerButtons buttons);
// The answer of Enter (Yes, else OK) and of Escape or closing the box (No, else OK).
PlayerButton DefaultAnswer(PlayerButtons buttons);
PlayerButton EscapeAnswer(PlayerButtons buttons);
// "OK", "Yes", "No".
const char* ButtonLabel(PlayerButton button);

// UTF-8 text as the code points a core font draws: bytes that are no UTF-8 and control
// characters (other than the line breaks and tabs the caller splits on) become '?'.
std::u32string DrawableText(const std::string& text);

// `text` in lines no wider than `width` by `measure`, broken at spaces where it can and within
// a word where it must; its own line breaks kept, tabs as spaces.
std::vector<std::u32string> WrapText(const std::u32string& text, int width,
                                     const std::function<int(const std::u32string&)>& measure);

// Shows the box on the display DISPLAY names and waits for its answer. Without a display it
// says so on standard error and answers with no button.
PlayerButton ShowX11MessageBox(const PlayerMessage& message);

}  // namespace kelvara
