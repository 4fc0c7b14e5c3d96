#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TestSupport.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

struct InPlaceCase {
    const char* input;
    const char* expected;
};

// Applies an in-place helper to each input and names the failing case.
void ExpectInPlace(const char* helperName, const std::function<void(std::string&)>& helper,
                   std::initializer_list<InPlaceCase> cases) {
    for (const InPlaceCase& c : cases) {
        std::string text = c.input;
        helper(text);
        EXPECT_EQ(text, c.expected) << helperName << "('" << c.input << "')";
    }
}

TEST(StringHelpersPaths, JoinPathAddsSeparatorAndExtensionOnlyWhenNeeded) {
    struct Case {
        const char* folder;
        const char* name;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "photo", "jpg", "/data/photo.jpg"},
        {"/data", "photo", ".jpg", "/data/photo.jpg"},
        {"/data/", "photo.png", "jpg", "/data/photo.png"},  // any dot keeps the name as is
        {"/data", "my.photo", "jpg", "/data/my.photo"},
        {"", "photo", "jpg", "photo.jpg"},  // no separator after an empty folder
        {"/data", "*.*", "", "/data/*.*"},
        {"/", "a.jpg", "", "/a.jpg"},                 // the root is not doubled
        {"/data", "/photo", "", "/data//photo"},      // nothing else is normalised
        {"C:\\data", "photo", "", "C:\\data/photo"},  // a backslash is a name byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, c.name, c.extension), c.expected)
            << "JoinPath('" << c.folder << "', '" << c.name << "', '" << c.extension << "')";
    }
    EXPECT_EQ(JoinUrl("images", "a", "jpg"), "images/a.jpg");
    EXPECT_EQ(JoinUrl("http://x/", "a.htm", ""), "http://x/a.htm");
}

TEST(StringHelpersPaths, SplittingHelpersUseTheLocalSeparatorThenTheOther) {
    ExpectInPlace("GetFileNamePart", GetFileNamePart,
                  {{"/a/b.jpg", "b.jpg"},
                   {"/a/", ""},
                   {"a/b/c.htm", "c.htm"},
                   {"name", "name"},
                   {"C:\\a\\b.jpg", "b.jpg"},    // no '/', so the backslash splits
                   {"/my\\dir/b.jpg", "b.jpg"},  // '/' wins over '\\'
                   {"/", ""}});
    for (const char* path : {"/a/b.jpg", "/a/", "name", "C:\\a\\b.jpg", "/my\\dir/b.jpg"}) {
        std::string inPlace = path;
        GetFileNamePart(inPlace);
        EXPECT_EQ(FileNameOf(path), inPlace) << path;
    }
    ExpectInPlace("RemoveFileName", RemoveFileName,
                  {{"/a/b.jpg", "/a"},
                   {"/photos/", "/photos"},  // the folder tree's trailing separator
                   {"/a.jpg", "/"},          // the root is never cut to ""
                   {"/", "/"},
                   {"C:\\b.jpg", "C:"},
                   {"/my\\dir/b.jpg", "/my\\dir"},
                   {"name", "name"}});
    ExpectInPlace("CutAtLastBackslash", CutAtLastBackslash,
                  {{"/a/b/c", "/a/b"}, {"/a", "/"}, {"a\\b", "a\\b"}, {"plain", "plain"}});
}

TEST(StringHelpersPaths, TrailingSeparatorsAreAddedOnce) {
    ExpectInPlace("EnsureTrailingBackslash", EnsureTrailingBackslash,
                  {{"/data", "/data/"}, {"/data/", "/data/"}, {"", ""}, {"/", "/"}});
    ExpectInPlace("EnsureTrailingSlash", EnsureTrailingSlash,
                  {{"site", "site/"}, {"site/", "site/"}, {"", ""}});
    const struct {
        const char* path;
        const char* stripped;
    } stripped[] = {{"/a/b//", "/a/b"}, {"/a/b", "/a/b"}, {"/", "/"}, {"///", "/"}, {"", ""}, {"a\\", "a\\"}};
    for (const auto& entry : stripped) EXPECT_EQ(WithoutTrailingSeparators(entry.path), entry.stripped) << entry.path;
}

TEST(StringHelpersPaths, ExtensionsAreFoundAndAddedBySubstring) {
    EXPECT_EQ(GetExtensionPart("/my.folder/file"), "folder/file");
    EXPECT_EQ(GetExtensionPart("/folder/file"), "");
    EXPECT_EQ(GetExtensionPart("a.tar.gz"), "gz");
    EXPECT_EQ(GetExtensionPart("name."), "");
    const auto addJpg = [](std::string& path) { AddExtensionIfMissing(path, "jpg"); };
    ExpectInPlace("AddExtensionIfMissing", addJpg,
                  {{"photo", "photo.jpg"},
                   {"photo.jpg.txt", "photo.jpg.txt"},  // found anywhere
                   {"X.JPG", "X.JPG"},                  // ignoring case
                   {"photojpg", "photojpg.jpg"}});      // the dot is part of the test
    // No extension adds nothing, not a lone ".".
    const auto addNone = [](std::string& path) { AddExtensionIfMissing(path, ""); };
    ExpectInPlace("AddExtensionIfMissing without extension", addNone,
                  {{"photo", "photo"}, {"photo.jpg", "photo.jpg"}, {"", ""}});
    const auto appendJpg = [](std::string& path) { AppendExtensionIfMissing(path, "jpg"); };
    ExpectInPlace("AppendExtensionIfMissing", appendJpg,
                  {{"photo", "photo.jpg"}, {"X.JPG", "X.JPG"}});
}

TEST(StringHelpersPaths, CuttingAndTrimming) {
    const auto cutAtDot = [](std::string& text) { CutAtSubstring(text, "."); };
    ExpectInPlace("CutAtSubstring", cutAtDot,
                  {{"my photo.1.jpg", "my photo"}, {"nodot", "nodot"}, {".hidden", ""}});
    const auto cutAtAb = [](std::string& text) { CutAtSubstring(text, "Ab"); };
    ExpectInPlace("CutAtSubstring", cutAtAb, {{"xabyAbz", "xaby"}});  // case-sensitive
    ExpectInPlace("TrimString", TrimString,
                  {{" \t\r\n\v\fa b\f\v\n\r\t ", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}});
    ExpectInPlace("CutAtLastStar", CutAtLastStar, {{"a*b*c", "a*b"}, {"abc", "abc"}});
    ExpectInPlace("CutAtLastQuestionMark", CutAtLastQuestionMark, {{"p?a=1?b", "p?a=1"}});
    ExpectInPlace("TabsToBlanks", TabsToBlanks, {{"a\tb\t\tc", "a b  c"}});
    const auto cutAtX = [](std::string& text) { CutAtLastChar(text, 'x'); };
    ExpectInPlace("CutAtLastChar", cutAtX, {{"axbxc", "axb"}, {"abc", "abc"}});
}

TEST(StringHelpersTokenize, ModesSplitAtTheirSeparatorsAndDropEmptyTokens) {
    struct Case {
        std::string source;
        TokenizeMode mode;
        StringList expected;
    };
    const Case cases[] = {
        {",,a,,b,", TokenizeMode::LinesAndCommas, {"a", "b"}},
        {"jpg, png", TokenizeMode::LinesAndCommas, {"jpg", " png"}},  // blanks stay inside
        {"a b\tc,d\re\nf", TokenizeMode::WhiteSpaceAndCommas, {"a", "b", "c", "d", "e", "f"}},
        {"a b\tc,d", TokenizeMode::TabsAndLines, {"a b", "c,d"}},
        {"a,b\r\nc d", TokenizeMode::Lines, {"a,b", "c d"}},
        {"a|b\nc", TokenizeMode::LinesAndBars, {"a", "b", "c"}},
        {"a~b\rc", TokenizeMode::LinesAndTildes, {"a", "b", "c"}},
        {std::string("/dir\0a.jpg\0b.jpg\0\0\0", 19),
         TokenizeMode::Nul,
         {"/dir", "a.jpg", "b.jpg"}},
        {"www.example.com", TokenizeMode::Dots, {"www", "example", "com"}},
        {"\\a\\\\b\\", TokenizeMode::Backslashes, {"a", "b"}},
        {"/a//b/c\\d/", TokenizeMode::Slashes, {"a", "b", "c\\d"}},
        {"a,b c", static_cast<TokenizeMode>(42), {"a,b c"}},
        {"\xC3\xA9,\xFF", TokenizeMode::LinesAndCommas, {"\xC3\xA9", "\xFF"}},  // high bytes
    };
    for (const Case& c : cases) {
        StringList output;
        Tokenize(c.source, output, c.mode);
        EXPECT_EQ(output, c.expected)
            << "mode " << static_cast<int>(c.mode) << " of '" << c.source << "'";
    }
}

TEST(StringHelpersTokenize, AppendsWithoutClearingAndEmptyTextGivesNothing) {
    StringList output{"kept"};
    for (int mode = 0; mode <= 10; ++mode) Tokenize("", output, static_cast<TokenizeMode>(mode));
    Tokenize(",,,", output, TokenizeMode::LinesAndCommas);
    EXPECT_EQ(output, StringList{"kept"});
    Tokenize("x,y", output, TokenizeMode::LinesAndCommas);
    EXPECT_EQ(output, (StringList{"kept", "x", "y"}));
}

TEST(StringHelpersLists, SortIsStableAndIgnoresCase) {
    StringList list{"b", "A", "a", "B"};
    SortStringsNoCase(list);
    EXPECT_EQ(list, (StringList{"A", "a", "b", "B"}));

    // Folded text compares byte by byte: '_' (0x5F) sorts before letters once they are
    // lower-cased, and an earlier equal element stays first.
    StringList mixed{"Zeta", "_x", "alpha", "ALPHA", "Beta", "alpha"};
    SortStringsNoCase(mixed);
    EXPECT_EQ(mixed, (StringList{"_x", "alpha", "ALPHA", "alpha", "Beta", "Zeta"}));
}

TEST(StringHelpersLists, SearchRemoveAndJoin) {
    StringList list{"One.JPG", "two", "ONE.jpg"};
    EXPECT_TRUE(ContainsStringNoCase(list, "one.jpg"));
    EXPECT_FALSE(ContainsStringNoCase(list, "one"));
    EXPECT_EQ(FindStringContainingNoCase(list, "WO"), "two");
    EXPECT_EQ(FindStringContainingNoCase(list, "zzz"), "");
    EXPECT_TRUE(RemoveStringNoCase(list, "one.jpg"));  // only the first match goes
    EXPECT_EQ(list, (StringList{"two", "ONE.jpg"}));
    EXPECT_FALSE(RemoveStringNoCase(list, "three"));

    EXPECT_EQ(JoinWithCommas({"/out/a.zip", "a.jpg", "b.png"}), "/out/a.zip,a.jpg,b.png");
    EXPECT_EQ(JoinWithCommas({}), "");
    EXPECT_EQ(JoinWithTabs({"a", "b"}), "a\tb");
    EXPECT_EQ(JoinWithBars({"a", "", "b"}), "a||b");

    EXPECT_EQ(FindLastSubstring("abcabc", "bc"), 4);
    EXPECT_EQ(FindLastSubstring("abc", "x"), -1);
}

TEST(StringHelpersLists, CompareTextMatchesWholeOrSubstring) {
    for (const bool ignoreCase : {false, true}) {
        EXPECT_TRUE(CompareText("Holiday_1", "_", ignoreCase, true));
        EXPECT_TRUE(CompareText("anything", "", ignoreCase, true));
        EXPECT_TRUE(CompareText("abc", "abc", ignoreCase, false));
        EXPECT_FALSE(CompareText("abc", "ab", ignoreCase, false));
    }
    EXPECT_TRUE(CompareText("ABC", "abc", true, false));
    EXPECT_FALSE(CompareText("ABC", "abc", false, false));
    EXPECT_TRUE(CompareText("xABCx", "bc", true, true));
    EXPECT_FALSE(CompareText("xABCx", "bc", false, true));
}

TEST(StringHelpersNumbers, ParseLikeTheCLibraryAndClampOverflow) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case intCases[] = {
        {" 12abc", 12},
        {"x", 0},
        {"", 0},
        {"-7", -7},
        {"+8", 8},
        {"\t\n 3 4", 3},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : intCases)
        EXPECT_EQ(ParseInt(c.text), c.expected) << "ParseInt('" << c.text << "')";

    const Case hexCases[] = {
        {"ff", 255}, {"0x1A", 26},     {" 41zz", 0x41},   {"g", 0},
        {"0x", 0},   {"ffffffff", -1}, {"123456789", -1},  // saturates at 32 bits
        {"-1", -1},
    };
    for (const Case& c : hexCases)
        EXPECT_EQ(ParseHex(c.text), c.expected) << "ParseHex('" << c.text << "')";

    EXPECT_EQ(FormatInt(-42), "-42");
    EXPECT_TRUE(IntToBool(-1));
    EXPECT_FALSE(IntToBool(0));
    EXPECT_TRUE(ByteToBool(0x80));
    EXPECT_FALSE(ByteToBool(0));
}

TEST(StringHelpersNumbers, DecimalPointHoldsUnderACommaDecimalLocale) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    EXPECT_EQ(FormatDouble(25.0), "25");
    EXPECT_EQ(FormatDouble(12.5), "12.5");
    EXPECT_EQ(FormatDouble(1234567.0), "1.23457e+06");
    EXPECT_DOUBLE_EQ(ParseDouble(" 2.5kb"), 2.5);
    EXPECT_DOUBLE_EQ(ParseDouble("1,5"), 1.0);  // a comma ends the number
    EXPECT_DOUBLE_EQ(ParseDouble("none"), 0.0);
    EXPECT_FLOAT_EQ(ParseFloat("-0.75"), -0.75f);
    EXPECT_FLOAT_EQ(ParseFloat("x"), 0.0f);
}

TEST(StringHelpersNumbers, CountsTakeTheSingularOnlyForOne) {
    EXPECT_EQ(CountText(1, "file", "files"), "1 file");
    EXPECT_EQ(CountText(2, "file", "files"), "2 files");
    EXPECT_EQ(CountText(0, "file", "files"), "0 files");
    EXPECT_EQ(CountText(-1, "file", "files"), "-1 files");
    EXPECT_EQ(CountText(3000000000LL, "thumbnail", "thumbnails"), "3000000000 thumbnails");
}

TEST(StringHelpersNumbers, FileNameLinesNameTheFirstAndCountTheRest) {
    const StringList paths{"/o/a.jpg", "/o/b.jpg", "c.jpg"};
    const struct {
        std::size_t shown;
        const char* lines;
    } cases[] = {
        {3, "\na.jpg\nb.jpg\nc.jpg"},
        {20, "\na.jpg\nb.jpg\nc.jpg"},
        {2, "\na.jpg\nb.jpg\nand 1 more"},
        {0, "\nand 3 more"},
    };
    for (const auto& item : cases) EXPECT_EQ(FileNameLines(paths, item.shown), item.lines) << item.shown;
    EXPECT_EQ(FileNameLines({}, 20), "");
}

TEST(StringHelpersNumbers, FlagsAsText) {
    EXPECT_TRUE(IsTrueText("TRUE"));
    EXPECT_TRUE(StringToBool("True"));
    EXPECT_FALSE(IsTrueText("true "));
    EXPECT_FALSE(StringToBool("1"));
    EXPECT_EQ(BoolToString(true), "true");
    EXPECT_EQ(BoolToString(false), "false");
    EXPECT_TRUE(AlwaysTrue());
}

TEST(StringHelpersNumbers, ParseDateTimeReadsMonthFirstTwoDigitYears) {
    std::tm expected{};
    expected.tm_year = 2021 - 1900;
    expected.tm_mon = 2;
    expected.tm_mday = 4;
    expected.tm_hour = 13;
    expected.tm_min = 5;
    expected.tm_sec = 9;
    expected.tm_isdst = -1;
    EXPECT_EQ(ParseDateTime("3/4/21 13:05:09"), std::mktime(&expected));

    std::tm dateOnly = expected;
    dateOnly.tm_hour = dateOnly.tm_min = dateOnly.tm_sec = 0;
    dateOnly.tm_isdst = -1;
    EXPECT_EQ(ParseDateTime("3/4/21"), std::mktime(&dateOnly));

    // Texts that name no date give 0 instead of a date the library invented.
    for (const char* text : {"", "garbage", "2/30/21", "13/1/21", "3/4/21 25:00:00", "3/4/2021"}) {
        EXPECT_EQ(ParseDateTime(text), 0) << text;
    }
}

TEST(StringHelpersAddresses, MediaAndFileTypeTests) {
    EXPECT_TRUE(IsHttpUrl("see HTTPS://x"));
    EXPECT_FALSE(IsHttpUrl("ftp://x"));
    EXPECT_TRUE(IsMediaFileName("A.JPEG"));
    EXPECT_TRUE(IsMediaFileName("notes.gzip"));  // substring match
    EXPECT_FALSE(IsMediaFileName("a.jpg?x=1"));
    EXPECT_FALSE(IsMediaFileName("a.txt"));
    EXPECT_TRUE(MatchesFileTypeList("Report.PDF"));
    EXPECT_TRUE(MatchesFileTypeList("a.zip?b?c"));
    EXPECT_FALSE(MatchesFileTypeList("a?b.zip"));  // the query part is cut off first
    StringList media{"keep"};
    CollectMediaFiles({"a.jpg", "b.doc", "c.png?x", "d.tif"}, media);
    EXPECT_EQ(media, (StringList{"keep", "a.jpg", "d.tif"}));
}

TEST(StringHelpersAddresses, HostsAndFileNamesFromAddresses) {
    EXPECT_EQ(HostFromUrl("http://www.example.com/a/b.htm"), "www.example.com");
    EXPECT_EQ(HostFromUrl("www.example.com\\x"), "www.example.com");
    EXPECT_EQ(HostFromUrl("http://host:8080/x"), "8080");  // ':' left: file-name form
    EXPECT_EQ(HostFromUrl("http:"), "");
    EXPECT_EQ(LastTwoDotParts("www.example.com"), "example.com");
    EXPECT_EQ(LastTwoDotParts("localhost"), "localhost");
    EXPECT_EQ(LastTwoDotParts("a..b."), "a.b");

    EXPECT_EQ(UrlToFileName("http://www.x.com/a%20b&c*d@e|f.htm?q=1", false),
              "--www_x_com-a20bcdef_htm");
    EXPECT_EQ(UrlToFileName("http://www.x.com/pics/a.jpg", true), "-www_x_com-pics-a_jpg");
    EXPECT_EQ(UrlToFileName("host\\dir/file", true), "dir-file");
    EXPECT_EQ(UrlToFileName(std::string(300, 'a'), false).size(), 100u);
    EXPECT_EQ(HexTokensToText("41 42,7a 1f 100 zz"), "ABz...");
}

}  // namespace
}  // namespace kelvara
