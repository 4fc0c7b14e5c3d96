// A small device-context layer over QImage and QPainter.
//
// It stands where the desktop platform's drawing interface stood, for the code that draws off
// screen: the memory drawing context, text rendered for watermarks, thumbnails drawn into
// views. Only QImage is used (never QPixmap or widgets), so it works on worker threads while a
// QGuiApplication exists; each DeviceContext and bitmap belongs to one thread at a time.
//
// Coordinates are pixels (the MM_TEXT mapping). A context's window origin is subtracted from
// every logical coordinate to give the device (image) position. Rectangles include their
// left and top edges and exclude their right and bottom ones. Colours are COLORREF values
// (0x00BBGGRR, see platform/WinTypes.h).
#pragma once

#include "platform/WinTypes.h"
#include "platform/qt/Font.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvara {

// DrawText formats.
inline constexpr std::uint32_t DT_TOP = 0x0000;
inline constexpr std::uint32_t DT_LEFT = 0x0000;
inline constexpr std::uint32_t DT_CENTER = 0x0001;
inline constexpr std::uint32_t DT_RIGHT = 0x0002;
inline constexpr std::uint32_t DT_VCENTER = 0x0004;  // with DT_SINGLELINE only
inline constexpr std::uint32_t DT_BOTTOM = 0x0008;   // with DT_SINGLELINE only
inline constexpr std::uint32_t DT_WORDBREAK = 0x0010;
inline constexpr std::uint32_t DT_SINGLELINE = 0x0020;
inline constexpr std::uint32_t DT_NOCLIP = 0x0100;
inline constexpr std::uint32_t DT_CALCRECT = 0x0400;
inline constexpr std::uint32_t DT_NOPREFIX = 0x0800;

// Raster operations of BitBlt, StretchBlt and PatBlt.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t DSTINVERT = 0x00550009;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// The pixel layout of screen-compatible bitmaps: 32 bits, 0xFFRRGGBB (blue, green, red, 255
// in memory).
inline constexpr QImage::Format kScreenFormat = QImage::Format_RGB32;

// A bitmap: it owns its pixels, so deleting the object is DeleteObject. It must stay alive,
// and must not be moved, while it is selected into a device context.
class BitmapHandle {
public:
    BitmapHandle() = default;
    // Takes the image. Formats a painter cannot draw on (1-bit, indexed, grey) become 32-bit.
    explicit BitmapHandle(QImage image);

    bool IsNull() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    void Reset() { image_ = QImage(); }

private:
    QImage image_;
};

// A drawing context over an image. A new context is a memory context compatible with the
// screen: a 1 x 1 bitmap is selected until another is. Attributes start as the platform's
// did: black text, white background, OPAQUE background mode, the default Font.
class DeviceContext {
public:
    DeviceContext();
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Selects a bitmap (nullptr: the built-in 1 x 1 one) and returns the one it replaces
    // (nullptr for the built-in one). The context does not own the bitmap.
    BitmapHandle* SelectBitmap(BitmapHandle* bitmap);
    BitmapHandle* SelectedBitmap() const { return selected_; }

    // The image that drawing changes: the selected bitmap's. The image library's bridge
    // reads and writes it directly (device coordinates).
    QImage& Surface();
    const QImage& Surface() const;

    // Selects a font (nullptr: the default one) and returns the previous one (nullptr for the
    // default). The context does not own the font.
    const Font* SelectFont(const Font* font);
    const Font& CurrentFont() const;

    COLORREF SetTextColor(COLORREF color);  // each setter returns the previous value
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);  // TRANSPARENT or OPAQUE
    int GetBkMode() const;

    POINT SetWindowOrg(int x, int y);  // the logical point drawn at device (0, 0)
    POINT GetWindowOrg() const;

    // Restricts drawing to a logical rectangle (nullptr: no restriction), as a window's
    // update region does while it paints.
    void SetClipRect(const RECT* clip);
    // The logical rectangle drawing can reach: the clip rectangle within the surface.
    RECT GetClipBox() const;

    // A printer context draws on paper; off-screen buffering does not apply to it.
    void SetPrinting(bool printing);
    bool IsPrinting() const;

    // Fills a logical rectangle with a solid colour (a solid brush).
    bool FillRect(const RECT& rect, COLORREF color);
    // BLACKNESS, WHITENESS or DSTINVERT over a logical rectangle.
    bool PatBlt(int x, int y, int width, int height, std::uint32_t rop);
    // Copies width x height pixels from source (x, y are logical in each context) with
    // SRCCOPY, SRCAND, SRCPAINT or SRCINVERT. The source may be this context. Pixels whose
    // source lies outside the source surface are left as they were.
    bool BitBlt(int x, int y, int width, int height, const DeviceContext& source, int sourceX, int sourceY,
                std::uint32_t rop);
    // As BitBlt, scaling by nearest pixel (the COLORONCOLOR mode); sizes must be positive.
    bool StretchBlt(int x, int y, int width, int height, const DeviceContext& source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, std::uint32_t rop);

    // CLR_INVALID outside the clip box.
    COLORREF GetPixel(int x, int y) const;
    // Returns the colour set, or CLR_INVALID outside the clip box.
    COLORREF SetPixel(int x, int y, COLORREF color);

    // Draws UTF-8 text in the rectangle with the current font, text colour and background.
    // Lines break only at the text's own line breaks (CR, LF or CR LF), and also between words
    // with DT_WORDBREAK; DT_SINGLELINE ignores line breaks. Unless DT_NOPREFIX, '&' underlines
    // the character after it and "&&" draws one ampersand. Drawing is clipped to the rectangle
    // unless DT_NOCLIP. DT_CALCRECT draws nothing: it sets rect's right and bottom to the
    // extent of the text from its left and top (longest line by all lines).
    // Returns the height of the text (with DT_VCENTER or DT_BOTTOM, the offset from rect's top
    // to the text's bottom), 0 on failure.
    int DrawText(std::string_view text, RECT& rect, std::uint32_t format);

protected:
    // Draws onto target's surface from now on, with target's attributes, origin, clip and
    // printing flag (copied now), instead of onto a bitmap of its own.
    void BorrowOutput(DeviceContext& target);

private:
    // A logical rectangle in device coordinates, cut to the surface and the clip.
    QRect VisibleDeviceRect(const RECT& logical) const;
    QRect DrawableDeviceArea() const;
    bool Blit(const QRect& target, const DeviceContext& source, const QRect& sourceRect, std::uint32_t rop);

    BitmapHandle defaultBitmap_;
    BitmapHandle* selected_ = nullptr;
    DeviceContext* borrowed_ = nullptr;
    const Font* font_ = nullptr;
    COLORREF textColor_ = 0x000000;
    COLORREF bkColor_ = 0xFFFFFF;
    int bkMode_ = OPAQUE;
    POINT origin_;
    std::optional<QRect> clip_;  // device coordinates
    bool printing_ = false;
};

// A bitmap for drawing in the context: 32 bits, black. Null when a side is not positive or
// the pixels cannot be allocated.
BitmapHandle CreateCompatibleBitmap(const DeviceContext& context, int width, int height);

QRgb ToQRgb(COLORREF color);
COLORREF ToColorRef(QRgb rgb);

}  // namespace kelvara
