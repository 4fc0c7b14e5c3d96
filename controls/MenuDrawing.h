// The pictures and drawing helpers of the owner-draw menu: the toolbar resource reader, image
// lists, the faded and shaded copies of an image, the two disabled looks, the drawn check mark
// and radio dot, colour swatches, the colour blends, and the off-screen context of the flat
// style. Images are QImages; a masked image list keeps each image with alpha, its key colour
// made transparent.
#pragma once

#include "platform/WinTypes.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

namespace kelvara {

// COLORREF blends. f outside (0, 1] leaves the colour as it is; each channel is truncated.
COLORREF Lighten(COLORREF color, double f);
COLORREF Darken(COLORREF color, double f);

// A toolbar resource: button image size and the command of each button (0: separator).
struct ToolbarResource {
    int width = 0;
    int height = 0;
    std::vector<int> commands;
};

// Reads the binary toolbar layout; nothing for a short or inconsistent resource (a count
// that runs past the end, a zero or huge image size).
std::optional<ToolbarResource> ParseToolbarResource(const std::string& bytes);

// MenuToolBar: a toolbar resource and its bitmap strip, loaded by id.
class MenuToolBar {
public:
    bool LoadToolBar(int id);
    void GetImageSize(int* width, int* height) const;

    const ToolbarResource& Resource() const { return resource_; }
    const QImage& Strip() const { return strip_; }
    // The button index of a command; -1 when it has none.
    int CommandToIndex(int command) const;

private:
    ToolbarResource resource_;
    QImage strip_;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
};

// An image list of equal-sized images with alpha.
struct ImageList {
    int width = 0;
    int height = 0;
    std::vector<QImage> images;

    bool IsNull() const { return width <= 0 || height <= 0; }
    int Count() const { return static_cast<int>(images.size()); }
    // Cuts strip into width-wide images, the key colour made transparent. False when the
    // strip is not at least one image wide and exactly one image high.
    bool AddMasked(const QImage& strip, COLORREF key);
    // One image, scaled to the list's size when it differs.
    int Add(const QImage& image);
};

// The command of each slot of the shared image list of all menus: with the flat style's
// extras a command holds three slots in a row, its image, the faded and the shaded copy.
bool HasImageTriplet(const std::vector<int>& imageIds, int index);
int GlobalImageOffset(const std::vector<int>& imageIds, int command);
// One image of source into a new list of that size; false when a list is missing or the
// index is outside the source.
bool DuplicateImage(const ImageList* source, int index, ImageList* destination);

// Image on a solid background, as the flat style's copies start from.
QImage ImageOnBackground(const QImage& image, int width, int height, COLORREF background);
// Every pixel other than the background becomes Lighten(pixel, 0.3).
QImage MakeFadedBitmap(const QImage& bitmap, COLORREF background);
// Every pixel other than the background becomes the shadow colour: a flat silhouette.
QImage MakeShadedBitmap(const QImage& bitmap, COLORREF background, COLORREF shadow);

// The disabled looks, both on background: the image's silhouette in COLOR_BTNHIGHLIGHT one
// pixel right and down and in COLOR_BTNSHADOW at its place. The embossed one leaves out the
// image's transparent, face-coloured and highlight-coloured pixels; the mono one its
// transparent and white ones.
void DrawDisabledEmbossed(QPainter& painter, int x, int y, const QImage& image, COLORREF background);
void DrawDisabledMono(QPainter& painter, int x, int y, const QImage& image, COLORREF background);

// The check mark: seven 3-pixel vertical strokes from (x, y) with its lowest point in the
// third column; the radio dot: an ellipse in (x, y, x + 6, y + 6).
void DrawCheckMark(QPainter& painter, int x, int y, COLORREF color);
void DrawRadioDot(QPainter& painter, int x, int y, COLORREF color);
void DrawClassicCheck(QPainter& painter, const QRect& cell, bool selected, bool radio, bool newShell);
void DrawFlatCheck(QPainter& painter, const QRect& cell, bool radio, COLORREF highlight);

// A colour swatch of swatch size centred in an image of image size.
QImage ColorBitmap(QSize swatch, QSize image, COLORREF fill, COLORREF border, int hatch);

// MenuMemoryDC: drawing of one rectangle goes to an off-screen picture in the target's
// coordinates and is copied to the target when the object ends. It paints no background.
class MenuMemoryDC {
public:
    MenuMemoryDC(QPainter& target, const QRect& rect);
    ~MenuMemoryDC();
    MenuMemoryDC(const MenuMemoryDC&) = delete;
    MenuMemoryDC& operator=(const MenuMemoryDC&) = delete;

    QPainter& Painter() { return painter_; }

private:
    QPainter& target_;
    QRect rect_;
    QImage picture_;
    QPainter painter_;
};

}  // namespace kelvara
