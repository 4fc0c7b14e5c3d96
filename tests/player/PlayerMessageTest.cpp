// The player's own boxes name the package's file, which anybody may have named: read as the
// person in front of them would, a name shows as written.
#include "player/PlayerMessages.h"

#include <gtest/gtest.h>

#include "player/X11MessageBox.h"

namespace kelvara::test {
namespace {

// Six pixels a character, as the display's "fixed" font.
int FixedWidth(const std::u32string& text) { return 6 * static_cast<int>(text.size()); }

std::u32string Points(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }


TEST(PlayerMessage, ShowsNamesAsWritten) {
    for (const char* name : {"slideShow_<img src=x>.scr", "<b>saver</b>", "a&amp;b.scr", "<!--x-->y.scr"}) {
        const std::string text = std::string("The screen saver is installed as /home/anna/") + name + ".";
        // Drawn character for character: nothing is read as markup or an entity.
        EXPECT_EQ(DrawableText(text), Points(text)) << name;
        const auto lines = WrapText(DrawableText(text), 2000, FixedWidth);
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_EQ(lines[0], Points(text)) << name;
    }
    // A question is answered No by Escape or by closing it; Enter answers Yes.
    EXPECT_EQ(EscapeAnswer(kYesButton | kNoAnswerButton), kNoAnswerButton);
    EXPECT_EQ(DefaultAnswer(kYesButton | kNoAnswerButton), kYesButton);
    EXPECT_EQ(EscapeAnswer(kOkButton), kOkButton);
    EXPECT_EQ(DefaultAnswer(kOkButton), kOkButton);
    EXPECT_EQ(BoxButtons(kYesButton | kNoAnswerButton), (std::vector<PlayerButton>{kYesButton, kNoAnswerButton}));
    EXPECT_EQ(BoxButtons(kOkButton), std::vector<PlayerButton>{kOkButton});
}

// Control characters and bytes that are no UTF-8 would draw as blanks or garbage, or move
// the text; each shows as one '?', and the rest as written.
TEST(PlayerMessage, ControlCharactersAndBrokenBytesShowAsQuestionMarks) {
    const struct {
        const char* name;
        std::string text;
        std::u32string drawn;
    } cases[] = {
        {"escape and carriage return", "a\x1b[31mb\rc", U"a?[31mb?c"},
        {"delete and a C1 control", "x\x7fy\xc2\x85z", U"x?y?z"},
        {"accents and a euro", "Ca\xc3\xa7" "ada \xe2\x82\xac", U"Ca\u00e7ada \u20ac"},
        {"a lone continuation byte", "a\x80z", U"a?z"},
        {"a cut sequence at the end", "ab\xe2\x82", U"ab??"},
        {"an overlong slash", "a\xc0\xafz", U"a??z"},
        {"line breaks and tabs are kept", "a\nb\tc", U"a\nb\tc"},
    };
    for (const auto& item : cases) EXPECT_EQ(DrawableText(item.text), item.drawn) << item.name;
}

TEST(PlayerMessage, TextIsWrappedToTheBoxAtSpaces) {
    const struct {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", "one two", 60, {"one two"}},
        {"broken at the last space that fits", "one two three", 48, {"one two", "three"}},
        {"its own line breaks kept", "one\n\ntwo", 600, {"one", "", "two"}},
        {"a word longer than the box is cut", "abcdefghij", 24, {"abcd", "efgh", "ij"}},
        {"tabs as spaces", "a\tb", 600, {"a b"}},
    };
    for (const auto& item : cases) {
        std::vector<std::u32string> expected;
        for (const std::string& line : item.lines) expected.push_back(Points(line));
        EXPECT_EQ(WrapText(DrawableText(item.text), item.width, FixedWidth), expected) << item.name;
    }
    // A name of 4,000 characters without a space: cut into lines of what fits, none lost.
    const auto cut = WrapText(DrawableText(std::string(4000, 'x')), 120, FixedWidth);
    ASSERT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut.back(), Points(std::string(20, 'x')));
    // No character is lost in wrapping a long path.
    const std::string path = "/home/anna/Pictures/Holiday 2004/slideShow_03-07-2026 with a long name.exe";
    const auto lines = WrapText(DrawableText(path), 120, FixedWidth);
    for (const auto& line : lines) EXPECT_LE(FixedWidth(line), 120);
    std::u32string joined;
    for (const auto& line : lines) joined += line;
    std::string withoutSpaces;
    for (const char c : path)
        if (c != ' ') withoutSpaces += c;
    std::u32string joinedWithoutSpaces;
    for (const char32_t c : joined)
        if (c != U' ') joinedWithoutSpaces += c;
    EXPECT_EQ(joinedWithoutSpaces, Points(withoutSpaces));
}

}  // namespace
}  // namespace kelvara::test
