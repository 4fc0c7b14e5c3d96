// Fonts described by the stored LOGFONT layout, realised as Qt fonts at a fixed 96 dpi.
//
// lfHeight < 0 is the character (em) height in pixels, lfHeight > 0 the cell height (ascent
// plus descent), 0 a default size. Weight, italic, underline, strike-out and the face name are
// honoured; width, escapement and orientation are not. The Windows core faces map to their
// metric-compatible Liberation faces ("Arial" -> "Liberation Sans", "Times New Roman" ->
// "Liberation Serif", "Courier New" -> "Liberation Mono"), so stored fonts naming them keep their metrics.
#pragma once

#include "platform/WinTypes.h"

#include <QFont>
#include <QString>

namespace kelvara {

inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr std::uint8_t ANTIALIASED_QUALITY = 4;

// Sizes beyond this come only from damaged settings; rendering them would exhaust memory.
inline constexpr int kMaxFontPixelSize = 4096;

class Font {
public:
    // The font of a new device context: "Arial" with a 16-pixel cell.
    Font();

    // CreateFontIndirect: the font the description asks for.
    static Font FromLogFont(const LOGFONT& logFont);
    // CreatePointFontIndirect: lfHeight holds tenths of a point; it becomes the character
    // height in pixels at 96 dpi (negative lfHeight), as the returned LogFont shows.
    static Font FromPointLogFont(const LOGFONT& logFont);

    // GetObject: the description the font was made from.
    const LOGFONT& LogFont() const { return logFont_; }

    // The realised face and character (em) height in pixels.
    const QString& Family() const { return family_; }
    int PixelSize() const { return pixelSize_; }

    // Whole-pixel cell metrics: ascent and descent rounded up so every glyph fits, and
    // their sum, the height of one line of text.
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int Height() const { return ascent_ + descent_; }

    // A fresh QFont, not shared with any other, so each thread may use its own.
    QFont ToQFont() const;

private:
    explicit Font(const LOGFONT& logFont);

    LOGFONT logFont_;
    QString family_;
    int pixelSize_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
};

// The installed face that stands in for a Windows face name (case-insensitive); other names
// are returned unchanged, and an empty name gives the default face.
QString MapFaceName(const QString& faceName);

}  // namespace kelvara
