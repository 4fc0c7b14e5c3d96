/*
 * Checks the text helpers: number formatting that ignores the locale, output of any length,
 * ASCII-only case folding with a strict order, wide-to-UTF-8 conversion at every encoding length,
 * and escaping of control characters and invalid bytes.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

TEST(Format, NumbersIgnoreTheProcessLocale) {
    // Switches the process locale to one whose decimal separator is a comma. Active is false when
    // that locale is not installed.
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    EXPECT_EQ(Format("%g", 12.5), "12.5");
    EXPECT_EQ(Format("%05d|%s|%x", 42, "a", 255), "00042|a|ff");
    EXPECT_EQ(Format("%.2f", 0.25), "0.25");
}

TEST(Format, LongOutputIsNotCut) {
    const std::string longText(1000, 'x');
    // Output of a thousand-plus characters must come back whole.
    EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(Text, CaseFoldingIsAsciiOnlyAndOrderIsStable) {
    EXPECT_TRUE(EqualsNoCase("ABC.jpg", "abc.JPG"));
    EXPECT_FALSE(EqualsNoCase("\xC3\x84", "\xC3\xA4"));  // no folding beyond ASCII
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    // Lower-cased, 'z' (0x7A) sorts after '_' (0x5F). Compared without folding, 'Z' (0x5A) would
    // sort before it.
    EXPECT_GT(CompareNoCase("Z", "_"), 0);  // compared lower-cased: 'z' after '_'
    // Names equal after folding are ordered by their raw bytes: 'A' (0x41) comes before 'a'
    // (0x61), so the order never treats two different names as equal.
    EXPECT_TRUE(LessFoldedThenBytes("A", "a"));
    EXPECT_FALSE(LessFoldedThenBytes("a", "A"));
}

TEST(Text, WideTextBecomesUtf8AtEveryEncodingLength) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"/photos/a.jpg", "/photos/a.jpg"},
        {std::wstring(1, L'\x7F'), "\x7F"},
        {std::wstring(1, L'\x80'), "\xC2\x80"},           // first two-byte value
        {L"Fotos_\u00E4", "Fotos_\xC3\xA4"},
        {std::wstring(1, L'\x7FF'), "\xDF\xBF"},          // last two-byte value
        {std::wstring(1, L'\x800'), "\xE0\xA0\x80"},      // first three-byte value
        {L"\u20AC", "\xE2\x82\xAC"},
        {std::wstring(1, L'\xFFFF'), "\xEF\xBF\xBF"},
        {std::wstring(1, L'\x10000'), "\xF0\x90\x80\x80"},  // first four-byte value
        {std::wstring(1, L'\x1F4F7'), "\xF0\x9F\x93\xB7"},
        {std::wstring(1, L'\x10FFFF'), "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // The last code is kept only for the failure message; it is 0 for the empty case.
        const auto last = static_cast<std::uint32_t>(c.wide.empty() ? 0 : c.wide.back());
        const std::optional<std::string> utf8 = WideToUtf8(c.wide);
        ASSERT_TRUE(utf8.has_value()) << "code " << std::hex << last;
        EXPECT_EQ(*utf8, c.utf8) << "code " << std::hex << last;
    }
    // Surrogates and values past U+10FFFF name no character.
    for (const wchar_t invalid : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(0x7FFFFFFF)}) {
        // One invalid value between valid characters must make the whole conversion fail, rather
        // than be dropped or replaced.
        EXPECT_FALSE(WideToUtf8(std::wstring(L"a") + invalid + L"b").has_value()) << std::hex << static_cast<std::uint32_t>(invalid);
    }
}

TEST(Text, ControlCharactersAndStrayBytesAreEscaped) {
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Blinds.jpg", "Blinds.jpg"},
        {"other scripts kept", "caf\xC3\xA9 \xC2\xA0\xE6\x97\xA5\xF0\x9F\x93\xB7.jpg",
         "caf\xC3\xA9 \xC2\xA0\xE6\x97\xA5\xF0\x9F\x93\xB7.jpg"},
        {"line breaks and tab", "a\nb\rc\td.jpg", "a\\nb\\rc\\td.jpg"},
        {"escape and NUL", std::string("\x1B[2Jx\0y", 7), "\\x1b[2Jx\\x00y"},
        {"DEL", "a\x7F.jpg", "a\\x7f.jpg"},
        {"first and last C1 in UTF-8", "a\xC2\x80" "b\xC2\x85" "c\xC2\x9F.jpg", "a\\u0080b\\u0085c\\u009f.jpg"},
        {"raw C1 byte of a Latin-1 name", "a\x85" "b.jpg", "a\\x85b.jpg"},
        {"other Latin-1 byte", "caf\xE9.jpg", "caf\\xe9.jpg"},
        {"cut sequence at the end", "a\xE2\x82", "a\\xe2\\x82"},
        {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"backslash kept", "a\\b", "a\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.name), c.shown) << c.what;
    }
}

}  // namespace
}  // namespace kelvara
