/*
 * Loads a toolbar's command list and picture strip from resources, slices strips into key-masked
 * image lists, and produces what an owner-drawn menu item draws: faded, shaded and embossed or
 * monochrome disabled pictures, check and radio glyphs in classic and flat styles, and colour
 * swatches. ParseToolbarResource validates the raw bytes before LoadToolBar commits anything.
 * Image positions are looked up in id vectors by first match. MenuMemoryDC collects drawing in an
 * off-screen image that reaches the target only when the object is destroyed.
 */
#include "controls/MenuDrawing.h"

#include "platform/ui/Resources.h"
#include "platform/ui/SystemColors.h"

#include <cmath>

namespace kelvara {
namespace {

// Toolbars larger than this are damaged data, not pictures.
constexpr int kMaxToolbarImageSide = 256;
constexpr int kMaxToolbarButtons = 4096;

std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
    // Little-endian 16-bit read; the caller must keep offset + 1 in range. Bytes 0x10, 0x00 read
    // as 16.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                      (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

COLORREF Blend(COLORREF color, double f, bool toWhite) {
    // An f outside (0, 1] leaves the colour unchanged. Lightening channel 100 by 0.3 gives 146
    // (100 + 155 x 0.3 = 146.5, truncated), and darkening it by 0.3 gives 70.
    if (f <= 0.0 || f > 1.0) return color;
    const auto channel = [&](std::uint8_t v) {
        const double value = toWhite ? v + (255 - v) * f : v - v * f;
        return static_cast<std::uint8_t>(std::trunc(value));
    };
    return MakeColorRef(channel(RedOf(color)), channel(GreenOf(color)), channel(BlueOf(color)));
}

QRgb Opaque(COLORREF color) { return qRgb(RedOf(color), GreenOf(color), BlueOf(color)); }

// The silhouette of an image in one colour, transparent elsewhere.
QImage Silhouette(const QImage& image, QRgb color, const std::vector<QRgb>& leftOut) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage shape(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // A pixel joins the shape when it is at least half opaque and its RGB, alpha ignored,
            // matches none of leftOut. Every output pixel is written, so the new image needs no
            // fill.
            bool inShape = qAlpha(in[x]) >= 128;
            for (const QRgb excluded : leftOut) inShape = inShape && (in[x] | 0xFF000000u) != (excluded | 0xFF000000u);
            out[x] = inShape ? (color | 0xFF000000u) : 0;
        }
    }
    return shape;
}

void DrawTwoSilhouettes(QPainter& painter, int x, int y, const QImage& image, COLORREF background,
                        const std::vector<QRgb>& leftOut) {
    painter.fillRect(QRect(x, y, image.width(), image.height()), ToQColor(background));
    // The highlight copy sits one pixel down and right, beneath the shadow copy, so it shows only
    // where the shadow does not cover it. Its last row and column fall outside the filled
    // background.
    painter.drawImage(x + 1, y + 1, Silhouette(image, Opaque(GetSysColor(COLOR_BTNHIGHLIGHT)), leftOut));
    painter.drawImage(x, y, Silhouette(image, Opaque(GetSysColor(COLOR_BTNSHADOW)), leftOut));
}

// Every pixel other than the background reference becomes what change makes of it.
template <class Change>
QImage MapForeground(const QImage& bitmap, COLORREF background, const Change& change) {
    QImage result = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb reference = Opaque(background);
    for (int y = 0; y < result.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (qAlpha(row[x]) == 0 || (row[x] | 0xFF000000u) == reference) continue;
            row[x] = change(row[x]);
        }
    }
    return result;
}

}  // namespace

COLORREF Lighten(COLORREF color, double f) { return Blend(color, f, true); }
COLORREF Darken(COLORREF color, double f) { return Blend(color, f, false); }

std::optional<ToolbarResource> ParseToolbarResource(const std::string& bytes) {
    // Bytes 0 and 1 are not read; width, height and command count are 16-bit words at 2, 4 and 6,
    // followed by the commands, so three commands need 14 bytes. The size is checked before the
    // reads, so every WordAt stays in range.
    if (bytes.size() < 8) return std::nullopt;
    ToolbarResource toolbar;
    toolbar.width = WordAt(bytes, 2);
    toolbar.height = WordAt(bytes, 4);
    const std::size_t count = WordAt(bytes, 6);
    if (toolbar.width <= 0 || toolbar.height <= 0 || toolbar.width > kMaxToolbarImageSide ||
        toolbar.height > kMaxToolbarImageSide || count > kMaxToolbarButtons || bytes.size() < 8 + 2 * count) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i) toolbar.commands.push_back(WordAt(bytes, 8 + 2 * i));
    return toolbar;
}

bool MenuToolBar::LoadToolBar(int id) {
    const std::optional<std::string> bytes = LoadResourceData(resources::RT_TOOLBAR, id);
    if (!bytes) return false;
    std::optional<ToolbarResource> toolbar = ParseToolbarResource(*bytes);
    if (!toolbar) return false;
    QImage strip = LoadBitmapResource(id);
    if (strip.isNull()) return false;
    // Members change only after the resource, its parse and its bitmap all succeed, so a failed
    // load keeps the previous toolbar.
    resource_ = std::move(*toolbar);
    strip_ = std::move(strip);
    imageWidth_ = resource_.width;
    imageHeight_ = resource_.height;
    return true;
}

void MenuToolBar::GetImageSize(int* width, int* height) const {
    if (width) *width = imageWidth_;
    if (height) *height = imageHeight_;
}

int MenuToolBar::CommandToIndex(int command) const {
    for (std::size_t i = 0; i < resource_.commands.size(); ++i) {
        if (resource_.commands[i] == command) return static_cast<int>(i);
    }
    return -1;
}

bool ImageList::AddMasked(const QImage& strip, COLORREF key) {
    if (IsNull() || strip.width() < width || strip.height() != height) return false;
    const QRgb keyRgb = Opaque(key);
    // The strip is sliced left to right, and trailing columns narrower than one image are dropped:
    // a 40-pixel strip of 16-wide images yields two images and discards columns 32..39. Key pixels
    // become transparent whatever their alpha.
    for (int left = 0; left + width <= strip.width(); left += width) {
        QImage image = strip.copy(left, 0, width, height).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if ((row[x] | 0xFF000000u) == keyRgb) row[x] = 0;
            }
        }
        images.push_back(std::move(image));
    }
    return true;
}

int ImageList::Add(const QImage& image) {
    if (IsNull() || image.isNull()) return -1;
    // An image of another size is stretched to the list's size without keeping its aspect,
    // QImage::scaled's default.
    QImage sized = image.size() == QSize(width, height) ? image : image.scaled(width, height);
    images.push_back(sized.convertToFormat(QImage::Format_ARGB32));
    return Count() - 1;
}

bool HasImageTriplet(const std::vector<int>& imageIds, int index) {
    // True only when index, index + 1 and index + 2 all exist and hold the same id; with ids {5,
    // 5, 5, 7}, only index 0 qualifies.
    if (index < 0 || static_cast<std::size_t>(index) + 2 >= imageIds.size()) return false;
    const std::size_t i = static_cast<std::size_t>(index);
    return imageIds[i + 1] == imageIds[i] && imageIds[i + 2] == imageIds[i];
}

int GlobalImageOffset(const std::vector<int>& imageIds, int command) {
    for (std::size_t i = 0; i < imageIds.size(); ++i) {
        if (imageIds[i] == command) return static_cast<int>(i);
    }
    return -1;
}

bool DuplicateImage(const ImageList* source, int index, ImageList* destination) {
    if (source == nullptr || destination == nullptr || index < 0 || index >= source->Count()) return false;
    const QImage& image = source->images[static_cast<std::size_t>(index)];
    // The destination is replaced by a list holding just this image, sized to it; when an argument
    // is rejected, it is left untouched.
    destination->width = image.width();
    destination->height = image.height();
    destination->images = {image};
    return true;
}

QImage ImageOnBackground(const QImage& image, int width, int height, COLORREF background) {
    QImage result(width, height, QImage::Format_ARGB32);
    result.fill(ToQColor(background));
    QPainter painter(&result);
    painter.drawImage(QRect(0, 0, width, height), image);
    return result;
}

QImage MakeFadedBitmap(const QImage& bitmap, COLORREF background) {
    return MapForeground(bitmap, background, [](QRgb pixel) {
        // Each foreground channel moves 30 percent toward white, so 0 becomes 76.
        const COLORREF faded = Lighten(MakeColorRef(static_cast<std::uint8_t>(qRed(pixel)),
                                                    static_cast<std::uint8_t>(qGreen(pixel)),
                                                    static_cast<std::uint8_t>(qBlue(pixel))),
                                       0.3);
        return Opaque(faded);
    });
}

QImage MakeShadedBitmap(const QImage& bitmap, COLORREF background, COLORREF shadow) {
    const QRgb shadowRgb = Opaque(shadow);
    return MapForeground(bitmap, background, [shadowRgb](QRgb) { return shadowRgb; });
}

void DrawDisabledEmbossed(QPainter& painter, int x, int y, const QImage& image, COLORREF background) {
    // Face-coloured and highlight-coloured pixels are left out, so only pixels of other colours
    // form the embossed shape.
    DrawTwoSilhouettes(painter, x, y, image, background,
                       {Opaque(GetSysColor(COLOR_3DFACE)), Opaque(GetSysColor(COLOR_BTNHIGHLIGHT))});
}

void DrawDisabledMono(QPainter& painter, int x, int y, const QImage& image, COLORREF background) {
    DrawTwoSilhouettes(painter, x, y, image, background, {qRgb(255, 255, 255)});
}

void DrawCheckMark(QPainter& painter, int x, int y, COLORREF color) {
    // Each column is three pixels tall from its start row: the mark dips to rows 4..6 in the third
    // column and rises to rows 0..2 in the seventh, forming a 7x7 tick.
    constexpr int kStarts[] = {2, 3, 4, 3, 2, 1, 0};
    for (int column = 0; column < 7; ++column) {
        painter.fillRect(QRect(x + column, y + kStarts[column], 1, 3), ToQColor(color));
    }
}

void DrawRadioDot(QPainter& painter, int x, int y, COLORREF color) {
    painter.save();
    // Antialiasing is off so the dot is drawn in whole pixels; save and restore keep the pen,
    // brush and hint from reaching the caller.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(ToQColor(color));
    painter.setBrush(ToQColor(color));
    painter.drawEllipse(QRect(x, y, 5, 5));
    painter.restore();
}

void DrawClassicCheck(QPainter& painter, const QRect& cell, bool selected, bool radio, bool newShell) {
    const COLORREF menu = GetSysColor(COLOR_MENU);
    // An unselected cell gets the menu colour lightened by 60 percent. With newShell the cell is
    // framed as sunken, shadow on top and left and highlight on bottom and right, and the painter
    // keeps the highlight pen afterwards.
    painter.fillRect(cell, ToQColor(selected ? menu : Lighten(menu, 0.6)));
    if (newShell) {
        painter.setPen(SysQColor(COLOR_BTNSHADOW));
        painter.drawLine(cell.topLeft(), cell.topRight());
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
        painter.setPen(SysQColor(COLOR_BTNHIGHLIGHT));
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        painter.drawLine(cell.topRight(), cell.bottomRight());
    }
    if (radio) DrawRadioDot(painter, cell.left() + 5, cell.top() + 4, GetSysColor(COLOR_MENUTEXT));
    else DrawCheckMark(painter, cell.left() + 4, cell.top() + 4, GetSysColor(COLOR_MENUTEXT));
}

void DrawFlatCheck(QPainter& painter, const QRect& cell, bool radio, COLORREF highlight) {
    painter.fillRect(cell, ToQColor(Lighten(highlight, 0.85)));
    painter.setPen(ToQColor(highlight));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen outlines width + 1 by height + 1 pixels, so the rectangle shrinks by one to
    // keep the outline inside the cell.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    if (radio) DrawRadioDot(painter, cell.left() + 5, cell.top() + 4, GetSysColor(COLOR_MENUTEXT));
    else DrawCheckMark(painter, cell.left() + 5, cell.top() + 4, GetSysColor(COLOR_MENUTEXT));
}

QImage ColorBitmap(QSize swatch, QSize image, COLORREF fill, COLORREF border, int hatch) {
    QImage bitmap(image, QImage::Format_ARGB32);
    bitmap.fill(SysQColor(COLOR_MENU));
    // The swatch is centred with truncating halves: a 12x10 swatch in a 16x15 image starts at (2,
    // 2).
    const QRect cell(QPoint((image.width() - swatch.width()) / 2, (image.height() - swatch.height()) / 2), swatch);
    QPainter painter(&bitmap);
    painter.setPen(ToQColor(border));
    constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                           Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // A hatch of 0..5 picks a pattern; any other value, negative included, gives a solid fill.
    const Qt::BrushStyle style = hatch >= 0 && hatch < 6 ? kHatches[hatch] : Qt::SolidPattern;
    painter.setBrush(QBrush(ToQColor(fill), style));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    return bitmap;
}

MenuMemoryDC::MenuMemoryDC(QPainter& target, const QRect& rect)
    : target_(target), rect_(rect), picture_(rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied) {
    picture_.fill(Qt::transparent);
    painter_.begin(&picture_);
    painter_.setFont(target.font());
    // Drawing uses the target's coordinates.
    painter_.translate(-rect.topLeft());
}

MenuMemoryDC::~MenuMemoryDC() {
    // The painter must end before its image is drawn; everything buffered reaches the target in
    // this one draw, at rect's top-left.
    painter_.end();
    target_.drawImage(rect_.topLeft(), picture_);
}

}  // namespace kelvara
