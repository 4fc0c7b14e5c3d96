/*
 * Tests how a LOGFONT description becomes a Font and its QFont. The sign of lfHeight chooses
 * between a character height and a cell height in pixels. Platform face names map to installed
 * metric-compatible faces, and style fields carry over to the QFont. Out-of-range descriptions are
 * clamped, and the text helpers convert between byte strings and QString.
 */
#include "platform/qt/Font.h"

#include "platform/qt/QtText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace kelvara::test {
namespace {

// Sets only height, weight and face; the face copy stops one byte short of the array.
LOGFONT Describe(std::int32_t height, const char* face, std::int32_t weight = FW_NORMAL) {
    LOGFONT logFont;
    logFont.lfHeight = height;
    logFont.lfWeight = weight;
    std::strncpy(logFont.lfFaceName, face, sizeof logFont.lfFaceName - 1);
    return logFont;
}

// A negative height asks for an em of that many pixels, so -100 gives pixel size 100 and a cell
// about 112 pixels tall, within 2.
TEST(DrawingFontTest, NegativeHeightIsTheCharacterHeightInPixels) {
    for (const int height : {-9, -16, -24, -100}) {
        const Font font = Font::FromLogFont(Describe(height, "Arial"));
        EXPECT_EQ(font.PixelSize(), -height);
        EXPECT_EQ(font.ToQFont().pixelSize(), -height);
        // Arial's cell is about 1.117 em; Liberation Sans shares its metrics.
        EXPECT_NEAR(font.Height(), -height * 1.117, 2.0) << height;
    }
}

// A positive height is the whole cell, so the chosen em must be smaller, and the cell may fall up
// to 2 pixels short.
TEST(DrawingFontTest, PositiveHeightIsTheCellHeight) {
    for (const int height : {12, 16, 18, 24, 40, 100}) {
        const Font font = Font::FromLogFont(Describe(height, "Arial"));
        EXPECT_LE(font.Height(), height) << height;
        EXPECT_GE(font.Height(), height - 2) << height;
        EXPECT_LT(font.PixelSize(), height) << height;
    }
}

TEST(DrawingFontTest, CellMetricsHoldTheFontsAscentAndDescent) {
    const Font font = Font::FromLogFont(Describe(-16, "Arial"));
    const QFontMetricsF metrics(font.ToQFont());
    // Ascent is the metric ascent rounded up to a whole pixel, and Height is exactly Ascent plus
    // Descent.
    EXPECT_GE(font.Ascent(), metrics.ascent());
    EXPECT_LT(font.Ascent(), metrics.ascent() + 1);
    EXPECT_GE(font.Descent(), metrics.descent());
    EXPECT_EQ(font.Height(), font.Ascent() + font.Descent());
}

TEST(DrawingFontTest, WindowsFacesMapToTheirMetricCompatibleFaces) {
    struct Case {
        const char* face;
        const char* installed;
    };
    // Matching ignores case, and an empty face and the dialog face both fall back to the sans
    // face; QFontInfo confirms the mapped face is the one actually resolved.
    const Case cases[] = {
        {"Arial", "Liberation Sans"},           {"ARIAL", "Liberation Sans"},
        {"", "Liberation Sans"},                {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},     {"MS Shell Dlg", "Liberation Sans"},
    };
    for (const Case& c : cases) {
        const Font font = Font::FromLogFont(Describe(-20, c.face));
        EXPECT_EQ(font.Family().toStdString(), c.installed) << c.face;
        EXPECT_EQ(QFontInfo(font.ToQFont()).family().toStdString(), c.installed) << c.face;
    }
    // A face with no mapping passes through unchanged.
    EXPECT_EQ(MapFaceName("DejaVu Sans"), "DejaVu Sans");
}

TEST(DrawingFontTest, ArialTextHasArialsWidth) {
    // Arial advances in 1/2048 em: H 1479, e 1139, l 455, o 1139.
    const Font font = Font::FromLogFont(Describe(-100, "Arial"));
    // At a 100-pixel em, 4667 units give 4667 × 100 / 2048 ≈ 227.9 pixels.
    const double expected = (1479 + 1139 + 455 + 455 + 1139) * 100.0 / 2048;
    EXPECT_NEAR(QFontMetricsF(font.ToQFont()).horizontalAdvance("Hello"), expected, 1.5);
}

TEST(DrawingFontTest, StyleFieldsReachTheFont) {
    LOGFONT logFont = Describe(-20, "Arial", FW_BOLD);
    logFont.lfItalic = 1;
    logFont.lfUnderline = 1;
    logFont.lfStrikeOut = 1;
    const QFont font = Font::FromLogFont(logFont).ToQFont();
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_TRUE(QFontInfo(font).bold());
    EXPECT_TRUE(QFontInfo(font).italic());

    EXPECT_EQ(Font::FromLogFont(Describe(-20, "Arial", 0)).ToQFont().weight(), QFont::Normal)
        << "weight 0 means the default weight";
    LOGFONT jagged = Describe(-20, "Arial");
    jagged.lfQuality = NONANTIALIASED_QUALITY;
    EXPECT_TRUE(Font::FromLogFont(jagged).ToQFont().styleStrategy() & QFont::NoAntialias);
}

TEST(DrawingFontTest, TheDescriptionIsKeptAsGiven) {
    const LOGFONT logFont = Describe(-23, "Arial", 600);
    // LogFont() returns the description byte for byte, including an unusual weight such as 600.
    EXPECT_EQ(std::memcmp(&Font::FromLogFont(logFont).LogFont(), &logFont, sizeof logFont), 0);
}

TEST(DrawingFontTest, PointSizesBecomePixelsAt96Dpi) {
    struct Case {
        std::int32_t tenths;
        std::int32_t pixels;
    };
    // lfHeight is read in tenths of a point and stored back as a negative pixel height at 96 dpi,
    // rounded to nearest: 100 tenths is 10 pt, 10 × 96 / 72 = 13.33, giving -13.
    for (const Case c : {Case{80, -11}, Case{90, -12}, Case{100, -13}, Case{120, -16}, Case{75, -10}}) {
        const Font font = Font::FromPointLogFont(Describe(c.tenths, "Arial"));
        EXPECT_EQ(font.LogFont().lfHeight, c.pixels) << c.tenths;
        EXPECT_EQ(font.PixelSize(), -c.pixels) << c.tenths;
    }
}

TEST(DrawingFontTest, DamagedDescriptionsGiveAUsableFont) {
    // INT_MIN cannot be negated in int, and the face array has no terminating zero; the font still
    // gets the largest pixel size and a 32-character family read from within the array.
    LOGFONT unterminated = Describe(INT_MIN, "");
    std::memset(unterminated.lfFaceName, 'A', sizeof unterminated.lfFaceName);
    const Font huge = Font::FromLogFont(unterminated);
    EXPECT_EQ(huge.PixelSize(), kMaxFontPixelSize);
    EXPECT_EQ(huge.Family().size(), 32);

    EXPECT_EQ(Font::FromLogFont(Describe(INT_MAX, "Arial")).PixelSize(), kMaxFontPixelSize);
    EXPECT_EQ(Font::FromPointLogFont(Describe(INT_MIN, "Arial")).PixelSize(), kMaxFontPixelSize);
    // Weights above the range are clamped to 1000.
    EXPECT_EQ(Font::FromLogFont(Describe(-20, "Arial", 5000)).ToQFont().weight(), 1000);
}

TEST(DrawingFontTest, TextIsUtf8WithWindows1252AsFallback) {
    // Valid UTF-8 is decoded as UTF-8; bytes that are not valid UTF-8, including a sequence cut
    // off at the end, are each read as Windows-1252. Conversion back produces UTF-8.
    EXPECT_EQ(ToQString("caf\xC3\xA9 \xC2\xA9"), QString::fromUtf8("café ©"));
    EXPECT_EQ(ToQString("\xA9 2005 Kelvara\x99"), QString::fromUtf8("© 2005 Kelvara™"));
    EXPECT_EQ(ToQString("\x80\x81"), QString::fromUtf8("€\xC2\x81"));
    EXPECT_EQ(ToQString("truncated \xC3"), QString::fromUtf8("truncated Ã"));
    EXPECT_EQ(FromQString(QString::fromUtf8("™")), "\xE2\x84\xA2");
}

}  // namespace
}  // namespace kelvara::test
