// System colours and metrics, and the embossed look of disabled pictures.
//
// The controls are drawn as the desktop platform drew them, from a handful of system colours;
// here each comes from the application's palette (so the program follows the user's theme)
// and each metric from the current style. Every control asks this one table.
#pragma once

#include <vector>

#include "platform/WinTypes.h"

#include <QColor>
#include <QImage>
#include <QPoint>

class QPainter;

namespace kelvara {

// Colour indexes, numbered as on the desktop platform.
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;

// GetSysColor: the colour of an index; black for an index the table does not know.
COLORREF GetSysColor(int index);
QColor SysQColor(int index);

// Metric indexes, numbered as on the desktop platform.
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;

// GetSystemMetrics: the size in pixels; 0 for an index the table does not know.
int GetSystemMetrics(int index);

inline QColor ToQColor(COLORREF color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }
inline COLORREF FromQColor(const QColor& color) {
    return MakeColorRef(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                        static_cast<std::uint8_t>(color.blue()));
}

// The part of a picture a disabled look draws, as a mask of the picture's size (true: drawn).
// Transparent pixels and those of the background or the highlight colour never belong to it,
// nor do near-white fills, so a picture drawn on a light fill (a window, a page) keeps its
// outlines and details instead of turning into one solid block; a picture of light tones
// only is its own shape.
std::vector<bool> DisabledShape(const QImage& picture, COLORREF background);

// The disabled look of a picture: its DisabledShape drawn in COLOR_BTNHIGHLIGHT one pixel right
// and down, then in COLOR_BTNSHADOW at its place; no colour of the picture itself shows.
void DrawDisabledEmbossed(QPainter& painter, QPoint at, const QImage& picture, COLORREF background);

}  // namespace kelvara
