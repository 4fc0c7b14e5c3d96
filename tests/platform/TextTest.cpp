#include "platform/Text.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

TEST(Format, NumbersIgnoreTheProcessLocale) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    EXPECT_EQ(Format("%g", 12.5), "12.5");
    EXPECT_EQ(Format("%05d|%s|%x", 42, "a", 255), "00042|a|ff");
    EXPECT_EQ(Format("%.2f", 0.25), "0.25");
}

TEST(Format, LongOutputIsNotCut) {
    const std::string longText(1000, 'x');
    EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(Text, CaseFoldingIsAsciiOnlyAndOrderIsStable) {
    EXPECT_TRUE(EqualsNoCase("ABC.jpg", "abc.JPG"));
    EXPECT_FALSE(EqualsNoCase("\xC3\x84", "\xC3\xA4"));  // no folding beyond ASCII
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    EXPECT_GT(CompareNoCase("Z", "_"), 0);  // compared lower-cased: 'z' after '_'
    EXPECT_TRUE(LessFoldedThenBytes("A", "a"));
    EXPECT_FALSE(LessFoldedThenBytes("a", "A"));
}

}  // namespace
}  // namespace kelvara
