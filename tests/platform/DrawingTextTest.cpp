/*
 * Tests DrawText on a DeviceContext: measuring with DT_CALCRECT, line breaks, ampersand prefixes,
 * clipping, alignment, background modes, the window origin and rendering on several threads.
 * TextCanvas prepares a white bitmap with black, transparent text in a chosen font. InkOf finds
 * the bounding box of every non-background pixel, and many tests compare that box with a rectangle
 * the same context measured.
 */
#include "platform/qt/Drawing.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace kelvara::test {
namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

Font ArialFont(std::int32_t height, std::int32_t weight = FW_NORMAL) {
    LOGFONT logFont;
    logFont.lfHeight = height;
    logFont.lfWeight = weight;
    std::strcpy(logFont.lfFaceName, "Arial");
    return Font::FromLogFont(logFont);
}

// A white memory context with black text in a given font.
struct TextCanvas {
    // Members are initialised in declaration order: font is copied first so SelectFont points at
    // the canvas's own copy, and dc exists before CreateCompatibleBitmap uses it.
    TextCanvas(int width, int height, const Font& font) : font(font), bitmap(CreateCompatibleBitmap(dc, width, height)) {
        dc.SelectBitmap(&bitmap);
        dc.FillRect(RECT{0, 0, width, height}, kWhite);
        dc.SelectFont(&this->font);
        dc.SetTextColor(kBlack);
        dc.SetBkMode(TRANSPARENT);
    }
    // DT_CALCRECT makes DrawText resize the rectangle to the text instead of drawing; by default
    // measuring starts from an empty rectangle at the origin.
    RECT Measure(std::string_view text, std::uint32_t format = 0, RECT start = RECT{0, 0, 0, 0}) {
        dc.DrawText(text, start, format | DT_CALCRECT);
        return start;
    }
    QRect Ink(COLORREF background = kWhite) const;
    Font font;
    DeviceContext dc;
    BitmapHandle bitmap;
};

// The smallest device rectangle holding every pixel that is not the background.
QRect InkOf(const QImage& image, COLORREF background = kWhite) {
    // Each non-background pixel is united in as a 1 × 1 rectangle, so an image without ink gives
    // an empty QRect.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (ToColorRef(image.pixel(x, y)) != background) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QRect TextCanvas::Ink(COLORREF background) const { return InkOf(bitmap.Image(), background); }

// The text drawn at (2, 2) on a fresh white canvas.
QImage Render(std::string_view text, std::uint32_t format, const Font& font, QSize size) {
    TextCanvas canvas(size.width(), size.height(), font);
    RECT rect{2, 2, size.width(), size.height()};
    canvas.dc.DrawText(text, rect, format);
    return canvas.bitmap.Image();
}

// RECT's right and bottom are exclusive, so its width and height map straight onto a QRect.
QRect ToQRect(const RECT& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

TEST(DrawingTextTest, CalcRectMeasuresOneLineFromTheRectanglesCorner) {
    TextCanvas canvas(10, 10, ArialFont(-20));
    RECT rect{5, 7, 500, 500};
    // The width is the text advance rounded up, the height and the return value are one cell, left
    // and top stay put, and nothing is drawn.
    const int height = canvas.dc.DrawText("Hello", rect, DT_CALCRECT);

    QFontMetricsF metrics(canvas.font.ToQFont());
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 7);
    EXPECT_EQ(rect.Width(), static_cast<int>(std::ceil(metrics.horizontalAdvance("Hello"))));
    EXPECT_EQ(rect.Height(), canvas.font.Height());
    EXPECT_EQ(height, canvas.font.Height());
    EXPECT_EQ(canvas.Ink(), QRect()) << "measuring draws nothing";
}

TEST(DrawingTextTest, LinesBreakOnlyAtTheTextsOwnLineBreaks) {
    struct Case {
        const char* text;
        std::uint32_t format;
        int lines;
        const char* widest;  // the line that sets the width
    };
    // Breaks are CR LF, lone CR or lone LF; a trailing break adds no line, empty text still
    // measures one line, and without DT_WORDBREAK a 20-pixel rectangle does not wrap.
    // DT_SINGLELINE drops the breaks and joins the text.
    const Case cases[] = {
        {"short\r\nthe longest line\nmid", 0, 3, "the longest line"},
        {"one\rtwo", 0, 2, "one"},
        {"one\n\ntwo", 0, 3, "one"},
        {"trailing break\r\n", 0, 1, "trailing break"},
        {"", 0, 1, ""},
        {"a rather long line that a narrow rectangle does not break", 0, 1,
         "a rather long line that a narrow rectangle does not break"},
        {"one\r\ntwo", DT_SINGLELINE, 1, "onetwo"},
    };
    TextCanvas canvas(10, 10, ArialFont(-16));
    for (const Case& c : cases) {
        const RECT rect = canvas.Measure(c.text, c.format, RECT{0, 0, 20, 0});
        const RECT widest = canvas.Measure(c.widest, DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_EQ(rect.Height(), c.lines * canvas.font.Height()) << '"' << c.text << '"';
        EXPECT_EQ(rect.Width(), widest.Width()) << '"' << c.text << '"';
    }
}

TEST(DrawingTextTest, WordBreakWrapsBetweenWordsButNeverInsideOne) {
    TextCanvas canvas(10, 10, ArialFont(-16));
    const int twoWords = canvas.Measure("alpha beta").Width();
    // One pixel wider than "alpha beta" fits those two words but not "gamma", giving two lines as
    // wide as the wider one.
    const RECT wrapped = canvas.Measure("alpha beta gamma", DT_WORDBREAK, RECT{0, 0, twoWords + 1, 0});
    EXPECT_EQ(wrapped.Height(), 2 * canvas.font.Height());
    EXPECT_EQ(wrapped.Width(), twoWords);

    // In a 5-pixel rectangle each word gets its own line; the long word is not split but widens
    // the result to its own width.
    const RECT longWord = canvas.Measure("a extraordinarily b", DT_WORDBREAK, RECT{0, 0, 5, 0});
    EXPECT_EQ(longWord.Height(), 3 * canvas.font.Height());
    EXPECT_EQ(longWord.Width(), canvas.Measure("extraordinarily").Width()) << "the widest word widens the rectangle";
}

TEST(DrawingTextTest, AmpersandPrefixes) {
    TextCanvas canvas(10, 10, ArialFont(-16));
    // "&&" shows one ampersand, a single "&" before a character is hidden, and a trailing "&"
    // draws nothing; with DT_NOPREFIX the ampersand shows, so the text is wider.
    EXPECT_EQ(canvas.Measure("R&&D").Width(), canvas.Measure("R&D", DT_NOPREFIX).Width());
    EXPECT_EQ(canvas.Measure("&File").Width(), canvas.Measure("File").Width());
    EXPECT_EQ(canvas.Measure("end&").Width(), canvas.Measure("end").Width());
    EXPECT_GT(canvas.Measure("&File", DT_NOPREFIX).Width(), canvas.Measure("File").Width());
}

TEST(DrawingTextTest, DoubleAmpersandDrawsOneAmpersand) {
    const Font font = ArialFont(-20);
    EXPECT_EQ(Render("R&&D", 0, font, QSize(80, 30)), Render("R&D", DT_NOPREFIX, font, QSize(80, 30)));
}

TEST(DrawingTextTest, PrefixedCharacterIsUnderlinedBelowTheBaseline) {
    const Font font = ArialFont(-24);
    const QImage prefixed = Render("&x", 0, font, QSize(80, 40));
    const QImage plain = Render("x", 0, font, QSize(80, 40));

    // Drawn at top 2, the baseline is 2 plus the ascent; every pixel the prefix changes must lie
    // on or below it and within 2 pixels of the glyph horizontally.
    const int baseline = 2 + font.Ascent();
    const QRect glyph = InkOf(plain);
    int differences = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (prefixed.pixel(x, y) == plain.pixel(x, y)) continue;
            ++differences;
            EXPECT_GE(y, baseline) << "only the underline differs";
            EXPECT_GE(x, glyph.left() - 2);
            EXPECT_LE(x, glyph.right() + 2);
        }
    }
    EXPECT_GT(differences, 0);
}

TEST(DrawingTextTest, InkStaysInsideTheMeasuredRectangle) {
    struct Case {
        const char* name;
        Font font;
        const char* text;
    };
    LOGFONT times;
    times.lfHeight = 30;
    std::strcpy(times.lfFaceName, "Times New Roman");
    const Case cases[] = {
        {"Arial 24 px", ArialFont(-24), "Wjgpqy|"},
        {"Arial bold cell 40", ArialFont(40, FW_BOLD), "Quality\r\ngypsy jig"},
        {"Times cell 30", Font::FromLogFont(times), "fjord (Ag)"},
        {"Arial 9 px", ArialFont(-9), "W_y,g"},
    };
    for (const Case& c : cases) {
        TextCanvas canvas(400, 200, c.font);
        // Measuring from a zero-size rectangle at (30, 20) and drawing with DT_NOCLIP lets no
        // clipping hide stray ink; descenders, bold and a positive cell height must all fit the
        // measured box.
        RECT rect = canvas.Measure(c.text, 0, RECT{30, 20, 30, 20});
        RECT drawn = rect;
        canvas.dc.DrawText(c.text, drawn, DT_NOCLIP);
        const QRect ink = canvas.Ink();
        EXPECT_FALSE(ink.isEmpty()) << c.name;
        EXPECT_TRUE(ToQRect(rect).contains(ink)) << c.name << ": ink " << ink.x() << "," << ink.y() << " "
                                                  << ink.width() << "x" << ink.height();
    }
}

TEST(DrawingTextTest, DrawingIsClippedToTheRectangleUnlessNoClip) {
    TextCanvas canvas(200, 60, ArialFont(-40));
    RECT small{10, 10, 30, 25};
    // Text far wider than the 20 × 15 rectangle is cut at its edges; DT_NOCLIP lets the same text
    // spill past them.
    canvas.dc.DrawText("Wide text", small, 0);
    const QRect ink = canvas.Ink();
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_TRUE(ToQRect(small).contains(ink));

    TextCanvas unclipped(200, 60, ArialFont(-40));
    RECT same{10, 10, 30, 25};
    unclipped.dc.DrawText("Wide text", same, DT_NOCLIP);
    EXPECT_FALSE(ToQRect(same).contains(unclipped.Ink()));
}

TEST(DrawingTextTest, HorizontalAlignmentPlacesEachLine) {
    struct Case {
        std::uint32_t format;
        const char* name;
    };
    for (const Case& c : {Case{DT_LEFT, "left"}, Case{DT_CENTER, "center"}, Case{DT_RIGHT, "right"}}) {
        TextCanvas canvas(300, 40, ArialFont(-20));
        const int width = canvas.Measure("Centre").Width();
        RECT rect{10, 5, 290, 40};
        canvas.dc.DrawText("Centre", rect, c.format);
        // Centred, a 60-pixel word starts at 10 + (280 - 60) / 2 = 120. Ink may begin one pixel
        // left of that or up to three right, for side bearings.
        const int expectedLeft = c.format == DT_CENTER ? 10 + (280 - width) / 2 : c.format == DT_RIGHT ? 290 - width : 10;
        const QRect ink = canvas.Ink();
        EXPECT_GE(ink.left(), expectedLeft - 1) << c.name;
        EXPECT_LE(ink.right(), expectedLeft + width) << c.name;
        EXPECT_LE(ink.left(), expectedLeft + 3) << c.name;
    }
}

TEST(DrawingTextTest, SingleLineVerticalAlignmentAndItsResult) {
    TextCanvas canvas(200, 100, ArialFont(-20));
    const int line = canvas.font.Height();
    RECT top{0, 10, 200, 90};
    // DrawText returns the text's bottom measured from the rectangle's top: one line at the top,
    // (80 - line) / 2 + line centred, 80 at the bottom; a 22-pixel line centred would give 29 + 22
    // = 51.
    EXPECT_EQ(canvas.dc.DrawText("A", top, DT_SINGLELINE), line);
    RECT centre{0, 10, 200, 90};
    EXPECT_EQ(canvas.dc.DrawText("A", centre, DT_SINGLELINE | DT_VCENTER), (80 - line) / 2 + line);
    RECT bottom{0, 10, 200, 90};
    EXPECT_EQ(canvas.dc.DrawText("A", bottom, DT_SINGLELINE | DT_BOTTOM), 80);
    const QRect ink = canvas.Ink();
    // The lowest ink belongs to the bottom-aligned A: above row 90 but within its descent plus 4
    // pixels of it.
    EXPECT_GT(ink.bottom(), 90 - canvas.font.Descent() - 4) << "the bottom-aligned A sits on the rectangle's bottom";
    EXPECT_LT(ink.bottom(), 90);
}

TEST(DrawingTextTest, BackgroundModeAndColours) {
    const COLORREF red = MakeColorRef(255, 0, 0);
    const COLORREF green = MakeColorRef(0, 128, 0);
    TextCanvas canvas(200, 60, ArialFont(-40));
    canvas.dc.SetTextColor(red);
    canvas.dc.SetBkColor(green);
    canvas.dc.SetBkMode(OPAQUE);
    RECT rect{0, 0, 200, 60};
    canvas.dc.DrawText("I", rect, 0);
    const RECT extent = canvas.Measure("I");
    // With OPAQUE, green fills exactly the measured extent of "I", so the non-white area equals
    // it; the middle column must hold red, and the bottom-left corner green.
    EXPECT_EQ(canvas.Ink(), ToQRect(extent)) << "an opaque background fills the text's extent only";
    bool fullyCovered = false;
    for (int y = 0; y < extent.bottom; ++y) fullyCovered |= canvas.dc.GetPixel(extent.Width() / 2, y) == red;
    EXPECT_TRUE(fullyCovered) << "the stem of the I is drawn in exactly the text colour";
    EXPECT_EQ(canvas.dc.GetPixel(0, extent.bottom - 1), green);
}

TEST(DrawingTextTest, WindowOriginMovesTheText) {
    TextCanvas moved(100, 40, ArialFont(-20));
    TextCanvas plain(100, 40, ArialFont(-20));
    // Origin (100, 200) turns logical (105, 210) into device (5, 10), so both images must match
    // exactly.
    moved.dc.SetWindowOrg(100, 200);
    RECT logical{105, 210, 200, 240};
    RECT device{5, 10, 100, 40};
    moved.dc.DrawText("Origin", logical, 0);
    plain.dc.DrawText("Origin", device, 0);
    EXPECT_EQ(moved.bitmap.Image(), plain.bitmap.Image());
}

// Watermark text is rendered on batch workers, possibly two at once.
TEST(DrawingTextTest, WorkerThreadsRenderTheSameTextAsTheUiThread) {
    // Each call builds its own canvas and fonts, and nullptr selects the default font; four
    // threads run it at once, and each image must match the one drawn on this thread.
    const auto render = [] {
        TextCanvas canvas(160, 40, ArialFont(-22, FW_BOLD));
        RECT rect{0, 0, 160, 40};
        canvas.dc.DrawText("Kelvara <c>", rect, 0);
        RECT defaultFont{0, 20, 160, 40};
        canvas.dc.SelectFont(nullptr);
        canvas.dc.DrawText("default", defaultFont, 0);
        return canvas.bitmap.Image();
    };
    const QImage expected = render();
    std::vector<QImage> results(4);
    std::vector<std::thread> workers;
    for (QImage& result : results) workers.emplace_back([&render, &result] { result = render(); });
    for (std::thread& worker : workers) worker.join();
    for (const QImage& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace kelvara::test
