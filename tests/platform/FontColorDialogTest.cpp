/*
 * Tests the contrast measure, the choice of a readable sample background, and the font-and-colour
 * dialog's drawn sample. ContrastRatio is checked at its ends and for symmetry. ReadableBackground
 * is checked against a table and across a colour grid on three window colours. The dialog's
 * rendered sample is then grabbed as an image, so both its background contrast and the presence of
 * glyphs in the chosen colour are checked, including after a new colour is picked.
 */
#include "platform/ui/FontColorDialog.h"

#include "platform/qt/QtText.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/SystemColors.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>

namespace kelvara {
namespace {

constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
constexpr COLORREF kBlack = MakeColorRef(0, 0, 0);

// The ratio is symmetric in its two arguments and runs from 1 for equal colours to 21 for black
// against white.
TEST(ContrastRatio, RunsFromOneForEqualColoursToTwentyOneForBlackOnWhite) {
    EXPECT_DOUBLE_EQ(ContrastRatio(kWhite, kWhite), 1.0);
    EXPECT_NEAR(ContrastRatio(kBlack, kWhite), 21.0, 1e-9);
    EXPECT_DOUBLE_EQ(ContrastRatio(kWhite, kBlack), ContrastRatio(kBlack, kWhite));
    // Mid grey against white, a known value of the sRGB formula.
    EXPECT_NEAR(ContrastRatio(MakeColorRef(0x77, 0x77, 0x77), kWhite), 4.48, 0.01);
}

TEST(ReadableBackground, KeepsTheWindowColourWhereTheTextReadsAndElseFindsOneItDoes) {
    const struct {
        const char* name;
        COLORREF text;
        COLORREF window;
        COLORREF background;
    } cases[] = {
        {"dark red on a white window", MakeColorRef(0x9B, 0x1C, 0x1C), kWhite, kWhite},
        {"black on a white window", kBlack, kWhite, kWhite},
        {"white on a white window", kWhite, kWhite, MakeColorRef(0x30, 0x30, 0x30)},
        {"yellow on a white window", MakeColorRef(255, 255, 0), kWhite, MakeColorRef(0x30, 0x30, 0x30)},
        {"mid grey on a white window", MakeColorRef(0x80, 0x80, 0x80), kWhite, kBlack},
        {"white on a dark window", kWhite, MakeColorRef(0x20, 0x22, 0x25), MakeColorRef(0x20, 0x22, 0x25)},
        {"black on a dark window", kBlack, MakeColorRef(0x20, 0x22, 0x25), kWhite},
    };
    // Each row expects the window colour to be kept when the text already reads on it; otherwise
    // it expects a dark grey, black or white background.
    for (const auto& entry : cases) EXPECT_EQ(ReadableBackground(entry.text, entry.window), entry.background) << entry.name;

    // Whatever the colour and the window, the sample reads.
    for (const COLORREF window : {kWhite, kBlack, MakeColorRef(0x80, 0x80, 0x80)}) {
        // A step of 15 gives 18 values per channel (0 to 255 inclusive), so 5832 colours are tried
        // against each of the three windows.
        for (int red = 0; red <= 255; red += 15) {
            for (int green = 0; green <= 255; green += 15) {
                for (int blue = 0; blue <= 255; blue += 15) {
                    const COLORREF text = MakeColorRef(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                                       static_cast<std::uint8_t>(blue));
                    // ASSERT ends the test at the first colour that fails, rather than reporting
                    // thousands of failures.
                    ASSERT_GE(ContrastRatio(text, ReadableBackground(text, window)), 4.5) << red << "," << green << "," << blue;
                }
            }
        }
    }
}

// The sample as drawn: its background colour and how many of its pixels are near the text colour.
struct DrawnSample {
    QColor background;
    int textPixels = 0;
};

// Reads the background at pixel (3,3), a point assumed to lie inside the sample's margin. Text
// pixels are those whose summed channel difference from the text colour is under 30; for example,
// (250,250,250) against white differs by 15 and counts.
DrawnSample Draw(QLabel& sample, COLORREF text) {
    const QImage picture = sample.grab().toImage();
    DrawnSample drawn;
    drawn.background = picture.pixelColor(3, 3);
    const QColor wanted = ToQColor(text);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - wanted.red()) + std::abs(pixel.green() - wanted.green()) +
                    std::abs(pixel.blue() - wanted.blue()) < 30) {
                ++drawn.textPixels;
            }
        }
    }
    return drawn;
}

TEST(FontColorDialog, TheSampleReadsInEveryColourAndFollowsANewColour) {
    FakeServices services;
    FontAndColor initial;
    std::strcpy(initial.font.lfFaceName, "Arial");
    initial.font.lfHeight = FontColorDialog::HeightFromPoints(20);
    initial.font.lfWeight = FW_BOLD;
    // White and yellow need a dark background on a white window, while black and the dark red keep
    // a light one.
    for (const COLORREF color : {kWhite, kBlack, MakeColorRef(255, 255, 0), MakeColorRef(0x9B, 0x1C, 0x1C)}) {
        initial.color = color;
        FontColorDialog dialog(initial);
        dialog.show();
        const DrawnSample drawn = Draw(*dialog.Sample(), color);
        EXPECT_GE(ContrastRatio(color, MakeColorRef(static_cast<std::uint8_t>(drawn.background.red()),
                                                    static_cast<std::uint8_t>(drawn.background.green()),
                                                    static_cast<std::uint8_t>(drawn.background.blue()))),
                  4.5)
            << std::hex << color;
        // More than 50 matching pixels shows the letters are drawn in the colour, not merely that
        // the background contrasts.
        EXPECT_GT(drawn.textPixels, 50) << "the sample's letters are drawn in the colour, " << std::hex << color;
    }

    // A colour picked later moves the background with it.
    initial.color = kBlack;
    FontColorDialog dialog(initial);
    dialog.show();
    // The picker answers white, so the Colour button turns black text into white text.
    services.pickers.colorAnswer = kWhite;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // The button is found by its label, ampersand included; if the label differs, nothing is
        // clicked and the check on the colour below fails.
        if (button->text() == QStringLiteral("&Colour...")) button->click();
    }
    EXPECT_EQ(dialog.Value().color, kWhite);
    const DrawnSample drawn = Draw(*dialog.Sample(), kWhite);
    // A lightness under 100 shows the background moved to a dark one, as white text needs.
    EXPECT_LT(drawn.background.lightness(), 100);
    EXPECT_GT(drawn.textPixels, 50);
}

}  // namespace
}  // namespace kelvara
