/*
 * Turns LOGFONT descriptions into Fonts. The face name is read with a bounded length and mapped
 * through a case-insensitive substitute table. The pixel size comes from lfHeight: a negative
 * value is the em height, clamped to 1..kMaxFontPixelSize, while a positive or zero value is a
 * cell height, resolved by probing font metrics. The constructor caches ascent and descent from
 * the realised QFont. ToQFont builds a new QFont on each call from the family, the pixel size and
 * the LOGFONT style fields. FromPointLogFont first converts tenths of a point into a negative
 * pixel height.
 */
#include "platform/qt/Font.h"

#include "platform/qt/QtText.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kelvara {

namespace {

constexpr int kScreenDpi = 96;
// Used both for lfHeight 0 and for the default font.
constexpr std::int32_t kDefaultCellHeight = 16;
constexpr const char* kDefaultFace = "Liberation Sans";

struct FaceSubstitute {
    const char* windowsFace;
    const char* installedFace;
};

// Matched case-insensitively in order; a name with no entry is used as it is.
constexpr FaceSubstitute kFaceSubstitutes[] = {
    {"Arial", "Liberation Sans"},          {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},  {"Microsoft Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},   {"MS Shell Dlg 2", "Liberation Sans"},
    {"System", "Liberation Sans"},         {"Tahoma", "Liberation Sans"},
    {"Segoe UI", "Liberation Sans"},       {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},         {"MS Serif", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},    {"Courier", "Liberation Mono"},
    {"Lucida Console", "Liberation Mono"},
};

QString FaceNameOf(const LOGFONT& logFont) {
    // A damaged description may lack the terminating zero.
    const std::size_t length = strnlen(logFont.lfFaceName, sizeof logFont.lfFaceName);
    return ToQString(std::string_view(logFont.lfFaceName, length));
}

// Rounds, then clamps, so zero, negative or huge sizes become 1 to 4096 pixels.
int ClampPixelSize(double pixels) {
    return static_cast<int>(std::clamp(std::lround(pixels), 1L, static_cast<long>(kMaxFontPixelSize)));
}

struct CellMetrics {
    int ascent;
    int descent;
};

CellMetrics CellMetricsOf(const QFont& font) {
    const QFontMetricsF metrics(font);
    // Rounded up so every glyph fits; an ascent of 12.2 becomes 13.
    return {static_cast<int>(std::ceil(metrics.ascent())), static_cast<int>(std::ceil(metrics.descent()))};
}

CellMetrics CellMetricsAt(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    return CellMetricsOf(font);
}

// The largest em height whose cell (ascent plus descent) fits in the given height.
int PixelSizeForCellHeight(const QString& family, std::int64_t cellHeight) {
    constexpr int kProbeSize = 1000;
    const CellMetrics probe = CellMetricsAt(family, kProbeSize);
    const double cellPerEm = static_cast<double>(probe.ascent + probe.descent) / kProbeSize;
    int pixelSize = ClampPixelSize(cellPerEm > 0 ? static_cast<double>(cellHeight) / cellPerEm : cellHeight);
    while (pixelSize > 1) {
        const CellMetrics cell = CellMetricsAt(family, pixelSize);
        if (cell.ascent + cell.descent <= cellHeight) break;
        --pixelSize;
    }
    return pixelSize;
}

}  // namespace

QString MapFaceName(const QString& faceName) {
    // An empty name gives the default face.
    if (faceName.isEmpty()) return QString::fromLatin1(kDefaultFace);
    for (const FaceSubstitute& substitute : kFaceSubstitutes) {
        if (faceName.compare(QLatin1String(substitute.windowsFace), Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(substitute.installedFace);
        }
    }
    return faceName;
}

namespace {

LOGFONT DefaultLogFont() {
    LOGFONT defaults;
    defaults.lfHeight = kDefaultCellHeight;
    defaults.lfWeight = FW_NORMAL;
    // "Arial" maps to the default face through the substitute table.
    std::strcpy(defaults.lfFaceName, "Arial");
    return defaults;
}

}  // namespace

Font::Font() : Font(DefaultLogFont()) {}

Font::Font(const LOGFONT& logFont) : logFont_(logFont), family_(MapFaceName(FaceNameOf(logFont))) {
    // Widened to 64 bits so negating the most negative 32-bit height cannot overflow.
    const std::int64_t height = logFont.lfHeight;
    if (height < 0) {
        pixelSize_ = ClampPixelSize(static_cast<double>(-height));
    } else {
        pixelSize_ = PixelSizeForCellHeight(family_, height == 0 ? kDefaultCellHeight : height);
    }
    // Measured on the styled QFont, so weight and italic affect the cached ascent and descent.
    const CellMetrics cell = CellMetricsOf(ToQFont());
    ascent_ = cell.ascent;
    descent_ = cell.descent;
}

Font Font::FromLogFont(const LOGFONT& logFont) { return Font(logFont); }

Font Font::FromPointLogFont(const LOGFONT& logFont) {
    LOGFONT converted = logFont;
    // Tenths of a point to pixels, rounded half away from zero as MulDiv does.
    const std::int64_t tenths = std::llabs(static_cast<std::int64_t>(logFont.lfHeight));
    // Example: 100 tenths (10 pt) gives (9600 + 360) / 720 = 13 pixels. Fewer than 4 tenths give
    // 0, which then takes the default cell height.
    const std::int64_t pixels = (tenths * kScreenDpi + 360) / 720;
    converted.lfHeight = -static_cast<std::int32_t>(std::min<std::int64_t>(pixels, kMaxFontPixelSize));
    return FromLogFont(converted);
}

QFont Font::ToQFont() const {
    QFont font(family_);
    font.setPixelSize(pixelSize_);
    // A weight of zero or below means QFont::Normal; others are capped at 1000 and passed on as
    // they are.
    const int weight = logFont_.lfWeight <= 0 ? static_cast<int>(QFont::Normal) : std::min(logFont_.lfWeight, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(logFont_.lfItalic != 0);
    font.setUnderline(logFont_.lfUnderline != 0);
    font.setStrikeOut(logFont_.lfStrikeOut != 0);
    // Text output on the desktop platform neither kerned nor used colour fringes.
    font.setKerning(false);
    // Only NONANTIALIASED_QUALITY turns antialiasing off; subpixel antialiasing is always off.
    const int antialias = logFont_.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferAntialias;
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(antialias | QFont::NoSubpixelAntialias));
    return font;
}

}  // namespace kelvara
