/*
 * Checks how ExpandWatermarkTags replaces the lower-case tags in watermark text. The time is taken
 * from a std::tm and the file name from the last part of an output path. The tests cover a locale
 * that would change number and date formats, the 12-hour clock, two-digit years and file names
 * that contain tags themselves.
 */
#include "engine/WatermarkTags.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// Takes calendar values and converts them to std::tm conventions: years count from 1900 and months
// from 0. The remaining fields stay zero.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

struct ExpansionCase {
    const char* text;
    const char* expected;
};

// 3 July 2005, 14:05:09, with the output file "/photos/out/Summer day 01.jpg".
TEST(WatermarkTags, EveryTagUnderACommaDecimalGermanLocale) {
    // A locale with comma decimals is switched on so that the expected plain English, slash and
    // dot forms prove that the output does not follow the process locale.
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    const std::tm time = LocalTime(2005, 7, 3, 14, 5, 9);
    // Tags match only in lower case and in their exact form. Unknown, upper-case or unclosed tags
    // stay as typed, repeated tags each expand, and a '<' before a tag is kept.
    const ExpansionCase cases[] = {
        {"<time>", "02:05:09 PM"},
        {"<time24>", "14:05:09"},
        {"<year>", "2005"},
        {"<month>", "July"},
        {"<day>", "03"},
        {"<date>", "07/03/05"},
        {"<eudate>", "03.07.05"},
        {"<c>", "\xC2\xA9"},
        {"<tm>", "\xE2\x84\xA2"},
        {"<r>", "\xC2\xAE"},
        {"<fn>", "Summer day 01.jpg"},
        {"<fdate>", "<fdate>"},
        {"<TIME> <Year> <FN>", "<TIME> <Year> <FN>"},
        {"<weekday> <time <>", "<weekday> <time <>"},
        {"<c> <year> Anna, <month> <day>", "\xC2\xA9 2005 Anna, July 03"},
        {"<year><year>-<year>", "20052005-2005"},
        {"<<c>>", "<\xC2\xA9>"},
        {"a & b <c>\n<eudate>", "a & b \xC2\xA9\n03.07.05"},
        {"", ""},
    };
    for (const ExpansionCase& item : cases) {
        EXPECT_EQ(ExpandWatermarkTags(item.text, "/photos/out/Summer day 01.jpg", time), item.expected)
            << "text: " << item.text;
    }
}

// The 12-hour form maps hour 0 to 12 AM and hour 12 to 12 PM. For example, hour 23 becomes 11 PM,
// while the 24-hour form keeps the hour as it is.
TEST(WatermarkTags, TwelveHourClockAroundMidnightAndNoon) {
    const struct {
        int hour;
        const char* expected;
    } cases[] = {
        {0, "12:30:00 AM 00:30:00"},
        {11, "11:30:00 AM 11:30:00"},
        {12, "12:30:00 PM 12:30:00"},
        {23, "11:30:00 PM 23:30:00"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(ExpandWatermarkTags("<time> <time24>", "", LocalTime(1999, 1, 1, item.hour, 30, 0)),
                  item.expected)
            << "hour " << item.hour;
    }
}

// Years are printed as two digits, so a year ending the century gives "00". Day and month are
// zero-padded in both the US and the European order.
TEST(WatermarkTags, DatesAtTheEdgesOfTheYearAndCentury) {
    EXPECT_EQ(ExpandWatermarkTags("<month> <date> <eudate>", "", LocalTime(2000, 1, 9, 0, 0, 0)),
              "January 01/09/00 09.01.00");
    EXPECT_EQ(ExpandWatermarkTags("<month> <date> <eudate>", "", LocalTime(1999, 12, 31, 0, 0, 0)),
              "December 12/31/99 31.12.99");
}

// The name taken from the path is inserted as literal text, so tags inside it are not expanded
// again. A path that ends in a separator gives an empty name.
TEST(WatermarkTags, FileNameIsTheLastPartOfThePathAndIsNotExpandedAgain) {
    const std::tm time = LocalTime(2005, 7, 3, 14, 5, 9);
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/out/<date> and <c>.jpg", "<date> and <c>.jpg"},
        {"C:\\pictures\\out\\beach.jpg", "beach.jpg"},  // no '/': the other separator splits
        {"plain.png", "plain.png"},
        {"/out/", ""},
        {"", ""},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(ExpandWatermarkTags("<fn>", item.path, time), item.expected) << "path: " << item.path;
    }
}

}  // namespace
}  // namespace kelvara
