/*
 * Answers the desktop-platform colour and metric indexes from Qt: colours from the application
 * palette, read afresh on each call, and metrics from the current style or fixed sizes. The
 * disabled look takes two steps. DisabledShape reduces a picture to a mask of the pixels worth
 * drawing. DrawDisabledEmbossed then paints that mask twice, in the highlight and the shadow
 * colour.
 */
#include "platform/ui/SystemColors.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace kelvara {
namespace {

QPalette ApplicationPalette() { return QApplication::palette(); }

}  // namespace

QColor SysQColor(int index) {
    const QPalette palette = ApplicationPalette();
    // COLOR_MENU shares the button face's Window role, and grey text is the Disabled group's text.
    // Every other colour comes from the Active group.
    switch (index) {
    case COLOR_MENU:
    case COLOR_BTNFACE: return palette.color(QPalette::Active, QPalette::Window);
    case COLOR_WINDOW: return palette.color(QPalette::Active, QPalette::Base);
    case COLOR_WINDOWTEXT: return palette.color(QPalette::Active, QPalette::Text);
    case COLOR_MENUTEXT: return palette.color(QPalette::Active, QPalette::WindowText);
    case COLOR_HIGHLIGHT: return palette.color(QPalette::Active, QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case COLOR_BTNSHADOW: return palette.color(QPalette::Active, QPalette::Dark);
    case COLOR_GRAYTEXT: return palette.color(QPalette::Disabled, QPalette::Text);
    case COLOR_BTNTEXT: return palette.color(QPalette::Active, QPalette::ButtonText);
    case COLOR_BTNHIGHLIGHT: return palette.color(QPalette::Active, QPalette::Light);
    case COLOR_3DDKSHADOW: return palette.color(QPalette::Active, QPalette::Shadow);
    case COLOR_3DLIGHT: return palette.color(QPalette::Active, QPalette::Midlight);
    default: return Qt::black;
    }
}

// Any alpha is dropped: a COLORREF carries only red, green and blue.
COLORREF GetSysColor(int index) { return FromQColor(SysQColor(index)); }

int GetSystemMetrics(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
    case SM_CXVSCROLL:
    // 16 only when there is no application style.
    case SM_CYHSCROLL: return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: {
        // A menu line: the menu font's height with the platform's padding.
        const QFontMetrics metrics(QApplication::font("QMenu"));
        // Example: a menu font 17 pixels high gives 23; one 12 pixels high gives 18, which is
        // raised to the floor of 19.
        return std::max(19, metrics.height() + 6);
    }
    default: return 0;
    }
}

std::vector<bool> DisabledShape(const QImage& picture, COLORREF background) {
    // Near-white fills (paper, the light inside of a window or a page) are left out like the
    // background, so a picture drawn on one keeps its outlines instead of becoming a block.
    constexpr int kLightFill = 224;
    // Converted so that each scan line reads as QRgb words, whatever the picture's own format.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    // Both sides are forced opaque, so the comparisons look at colour alone.
    const QRgb backgroundRgb = qRgb(RedOf(background), GreenOf(background), BlueOf(background)) | 0xFF000000u;
    const QRgb highlightRgb = SysQColor(COLOR_BTNHIGHLIGHT).rgb() | 0xFF000000u;
    const int width = source.width();
    std::vector<bool> shape(static_cast<std::size_t>(width) * static_cast<std::size_t>(source.height()), false);
    std::vector<bool> lightFill(shape.size(), false);
    bool anyDark = false;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row[x] | 0xFF000000u;
            // Pixels under half opacity, and those of exactly the background or highlight colour,
            // go into neither mask.
            if (qAlpha(row[x]) < 128 || pixel == backgroundRgb || pixel == highlightRgb) continue;
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            // Example: white (grey 255) or a pale fill of grey 230 goes to the light mask; a mid
            // grey of 128, or black, goes into the shape.
            if (qGray(pixel) >= kLightFill) {
                lightFill[at] = true;
            } else {
                shape[at] = true;
                anyDark = true;
            }
        }
    }
    // A picture drawn in light tones only is shown whole.
    return anyDark ? shape : lightFill;
}

void DrawDisabledEmbossed(QPainter& painter, QPoint at, const QImage& picture, COLORREF background) {
    // A null picture draws nothing.
    if (picture.isNull()) return;
    const std::vector<bool> shape = DisabledShape(picture, background);
    // One silhouette in each colour; the picture's own colours never reach the target.
    QImage lightShape(picture.size(), QImage::Format_ARGB32);
    QImage darkShape(picture.size(), QImage::Format_ARGB32);
    const QRgb light = SysQColor(COLOR_BTNHIGHLIGHT).rgb();
    const QRgb dark = SysQColor(COLOR_BTNSHADOW).rgb();
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* lightRow = reinterpret_cast<QRgb*>(lightShape.scanLine(y));
        QRgb* darkRow = reinterpret_cast<QRgb*>(darkShape.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const bool inShape = shape[static_cast<std::size_t>(y) * picture.width() + x];
            // Zero is fully transparent, so pixels outside the mask leave the target untouched.
            lightRow[x] = inShape ? light : 0;
            darkRow[x] = inShape ? dark : 0;
        }
    }
    // The light copy is drawn first, one pixel right and down, then the dark one on top at the
    // picture's place. The dark copy covers most of the light one, leaving a light edge only at
    // the shape's right and bottom.
    painter.drawImage(at + QPoint(1, 1), lightShape);
    painter.drawImage(at, darkShape);
}

}  // namespace kelvara
