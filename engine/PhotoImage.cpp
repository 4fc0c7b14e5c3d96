/*
 * Extends RasterImage with loading and saving chosen by file extension or by a "how" code, with
 * editing operations, and with a device bitmap it owns and builds on request. Most editing methods
 * drop that cached bitmap first, so a bitmap from GetDeviceBitmap matches the picture only until
 * the next change. quarterTurns_ counts net right-angle turns since the last load. Helpers in the
 * anonymous namespace map extensions to formats, limit channel values to a byte and apply a change
 * to every pixel or palette entry.
 */
#include "engine/PhotoImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "platform/Text.h"
#include "platform/qt/Drawing.h"

namespace kelvara {
namespace {

// Position of the '.' that starts the file name's extension, or npos. A name that only
// begins with a dot (".png", a hidden file) has none.
std::string::size_type ExtensionDot(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = path.rfind('.');
    // The test against nameStart also ignores a dot inside a directory name: for "a.dir/file" the
    // last dot is at 1 and the name starts at 6, so there is no extension.
    if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
    return dot;
}

// ByExtension falls back to JPEG when the name has no known extension. An unknown how code gives
// no format, which makes Load and SaveByExtension fail.
std::optional<ImageFormat> FormatForHow(const std::string& path, int how) {
    switch (how) {
        case PhotoImage::ByExtension: return ImageFormatFromPath(path).value_or(ImageFormat::Jpeg);
        case PhotoImage::AsJpeg: return ImageFormat::Jpeg;
        case PhotoImage::AsGif: return ImageFormat::Gif;
        case PhotoImage::AsPng: return ImageFormat::Png;
        case PhotoImage::AsBmp: return ImageFormat::Bmp;
        default: return std::nullopt;
    }
}

// The channel order of the result comes from RasterImage::ColorRefToQuad.
RGBQUAD Quad(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return RasterImage::ColorRefToQuad(MakeColorRef(red, green, blue));
}

// Truncates toward zero into 0..255; NaN gives 0.
std::uint8_t TruncateToByte(double value) {
    // One test covers negatives, zero and NaN. For example, 200 * 1.5 = 300 gives 255, and 201 *
    // 0.5 = 100.5 gives 100.
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<std::uint8_t>(value);
}

// Saturates instead of wrapping: -5 gives 0, and 300 gives 255.
std::uint8_t ClampToByte(std::int64_t value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255)); }

// Sets every pixel (x, y) to change(x, y, its colour): byte rows on 24-bit pictures, the
// palette-matching accessors on paletted ones.
template <typename Change>
void ChangeEveryPixel(RasterImage& image, Change change) {
    if (!image.HasPixels()) return;
    const int width = image.Width();
    const int height = image.Height();
    // 24-bit rows store blue, green, red, so the bytes are reversed into Quad and written back in
    // the same order.
    if (image.BitsPerPixel() == 24) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* pixel = image.Row(y);
            for (int x = 0; x < width; ++x, pixel += 3) {
                const RGBQUAD colour = change(x, y, Quad(pixel[2], pixel[1], pixel[0]));
                pixel[0] = colour.rgbBlue;
                pixel[1] = colour.rgbGreen;
                pixel[2] = colour.rgbRed;
            }
        }
        return;
    }
    // Every other depth goes pixel by pixel through ColorAt and SetColorAt.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.SetColorAt(x, y, change(x, y, image.ColorAt(x, y)));
    }
}

// Replaces each palette entry with change(entry). At most 256 entries are visited because the
// index is a byte. A palette count of 0 leaves the picture as it is.
template <typename Change>
void ChangeEveryPaletteEntry(RasterImage& image, Change change) {
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(image.PaletteCount(), 256); ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        image.SetPaletteQuad(index, change(image.GetPaletteQuad(index)));
    }
}

// A side computed from the other so the aspect ratio stays: side * numerator / denominator,
// in 64 bits, truncated toward zero and kept inside int.
int ProportionalSide(int side, int numerator, int denominator) {
    // The product is taken in 64 bits because side * numerator can overflow int. For example, 400
    // * 300 / 600 gives 200.
    const std::int64_t value = std::int64_t{side} * numerator / denominator;
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Each kernel is a 3x3 grid of weights used with the divisor chosen in Sharpen. The blur weights
// sum to 9 and the soft-blur weights sum to 16, so flat areas keep their colour.
constexpr std::array<int, 9> kBlurKernel = {1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr std::array<int, 9> kSoftBlurKernel = {1, 1, 1, 1, 8, 1, 1, 1, 1};
// The weights sum to the divisor 7, so flat areas keep their colour.
constexpr std::array<int, 9> kSharpenKernel = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
// The emboss and edge weights sum to 0, so a flat area has a weighted sum of 0 before the last
// Convolve argument (127 or 0) is applied.
constexpr std::array<int, 9> kEmbossKernel = {-1, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr std::array<int, 9> kEdgeKernel = {-1, -1, -1, -1, 8, -1, -1, -1, -1};

}  // namespace

// Only the extension decides, and case does not matter: "photo.JPEG" gives Jpeg, while "notes.txt"
// and "README" give none.
std::optional<ImageFormat> ImageFormatFromPath(const std::string& path) {
    const std::string::size_type dot = ExtensionDot(path);
    if (dot == std::string::npos) return std::nullopt;
    const std::string extension = ToLower(path.substr(dot + 1));
    if (extension == "jpg" || extension == "jpeg") return ImageFormat::Jpeg;
    if (extension == "bmp" || extension == "dib") return ImageFormat::Bmp;
    if (extension == "png") return ImageFormat::Png;
    if (extension == "gif") return ImageFormat::Gif;
    if (extension == "tif" || extension == "tiff") return ImageFormat::Tiff;
    return std::nullopt;
}

PhotoImage::PhotoImage() : RasterImage(ImageFormat::Bmp) {}

PhotoImage::~PhotoImage() { FreeCachedBitmap(); }

void PhotoImage::FreeCachedBitmap() { cachedBitmap_.reset(); }

// The cached bitmap belongs to the old picture, so it goes before the pixels are replaced.
bool PhotoImage::CopyFrom(const RasterImage& source) {
    FreeCachedBitmap();
    return RasterImage::CopyFrom(source, true, true, true);
}

// A new picture starts with no recorded turns. An unknown how code fails before the file is
// touched.
bool PhotoImage::Load(const std::string& path, int how) {
    quarterTurns_ = 0;
    FreeCachedBitmap();
    const std::optional<ImageFormat> format = FormatForHow(path, how);
    if (!format) return false;
    return LoadAs(path, *format);
}

// Exceptions from LoadFile count as failure. A file that fails in its named format is tried once
// more as BMP, unless BMP was already the first attempt.
bool PhotoImage::LoadAs(const std::string& path, ImageFormat format) {
    quarterTurns_ = 0;
    FreeCachedBitmap();
    try {
        if (LoadFile(path.c_str(), format)) return true;
    } catch (...) {
    }
    if (format == ImageFormat::Bmp) return false;
    // The retry as BMP must not hide why the file failed as what its name says.
    const std::string firstError = ErrorText();
    try {
        if (LoadFile(path.c_str(), ImageFormat::Bmp)) return true;
    } catch (...) {
    }
    SetErrorText(firstError.c_str());
    return false;
}

// Mode 0 blurs, 1 blurs softly and 2 sharpens. Any other mode returns before the cache is dropped
// and leaves the image unchanged.
void PhotoImage::Sharpen(int mode) {
    const std::array<int, 9>* kernel = nullptr;
    int divisor = 0;
    switch (mode) {
        case 0: kernel = &kBlurKernel, divisor = 9; break;
        case 1: kernel = &kSoftBlurKernel, divisor = 16; break;
        case 2: kernel = &kSharpenKernel, divisor = 7; break;
        default: return;
    }
    FreeCachedBitmap();
    Convolve(kernel->data(), 3, divisor, 0);
}

// Only mode 0 exists; any other mode gives false and changes nothing.
bool PhotoImage::ToBlackAndWhite(int mode) {
    if (mode != 0) return false;
    FreeCachedBitmap();
    ToGray();
    return true;
}

// SetContrast and SetBrightness share AdjustBrightnessContrast, each fixing the other argument:
// brightness 0 here, contrast 100 in SetBrightness.
void PhotoImage::SetContrast(int percent) { AdjustBrightnessContrast(0, percent); }

// A zero side is derived from the other one through the current aspect ratio. For example, an
// 800x600 picture resampled to width 400 and height 0 gets height 400 * 600 / 800 = 300. When both
// sides are zero or both are nonzero, they go to Rescale as given.
bool PhotoImage::ResampleKeepAspect(int width, int height, bool nearest) {
    FreeCachedBitmap();
    if (!HasPixels()) return false;
    if (width != 0 && height == 0) {
        height = ProportionalSide(width, Height(), Width());
    } else if (width == 0 && height != 0) {
        width = ProportionalSide(height, Width(), Height());
    }
    return Rescale(width, height, nearest ? RescaleMode::Nearest : RescaleMode::Smooth);
}

// Only the rectangle's size is used, and a negative width or height means the picture's own. The
// copy always lands at (0, 0) of dc.
void PhotoImage::DrawAt(DeviceContext* dc, const RECT& rect) const {
    if (dc == nullptr || !HasPixels()) return;
    const int width = rect.Width() < 0 ? Width() : rect.Width();
    const int height = rect.Height() < 0 ? Height() : rect.Height();
    std::unique_ptr<BitmapHandle> bitmap = ToDeviceBitmap(dc);
    if (bitmap == nullptr) return;
    // The temporary bitmap is deselected before it and the source context go out of scope.
    DeviceContext source;
    source.SelectBitmap(bitmap.get());
    // The device bitmap's rows run from the top; the transfer's source starts at the bottom.
    dc->BitBlt(0, 0, width, height, source, 0, Height() - height, SRCCOPY);
    source.SelectBitmap(nullptr);
}

void PhotoImage::SetBrightness(int brightness) { AdjustBrightnessContrast(brightness, 100); }

// Every call rebuilds the bitmap and frees the previous one, so a pointer from an earlier call is
// no longer valid. The object keeps ownership of the result until the next FreeCachedBitmap.
// Without a context, a default-constructed DeviceContext is used.
BitmapHandle* PhotoImage::GetDeviceBitmap(DeviceContext* dc) {
    FreeCachedBitmap();
    if (dc != nullptr) {
        cachedBitmap_ = ToDeviceBitmap(dc);
    } else {
        DeviceContext screen;
        cachedBitmap_ = ToDeviceBitmap(&screen);
    }
    return cachedBitmap_.get();
}

// A how of 0 turns right and 1 turns left, and a turn is counted only when it succeeds. Any other
// value is passed to RotateByAngle as an angle and is not counted.
void PhotoImage::Rotate(int how) {
    FreeCachedBitmap();
    if (how == 0) {
        if (RotateRight90()) ++quarterTurns_;
    } else if (how == 1) {
        if (RotateLeft90()) --quarterTurns_;
    } else {
        RotateByAngle(static_cast<float>(how));
    }
}

// The remainder keeps the sign of count: 6 gives two right turns, and -5 gives one left turn. The
// requested count is recorded only when every turn succeeded, that is when the counter reached
// turns.
void PhotoImage::RotateQuarterTurns(int count) {
    quarterTurns_ = 0;
    // Four quarter turns give the same picture, so a large count costs at most three.
    const int turns = count % 4;
    for (int i = 0; i < (turns < 0 ? -turns : turns); ++i) Rotate(turns > 0 ? 0 : 1);
    if (quarterTurns_ == turns) quarterTurns_ = count;
}

void PhotoImage::Flip(bool vertical) {
    FreeCachedBitmap();
    if (vertical) {
        FlipVertical();
    } else {
        FlipHorizontal();
    }
}

void PhotoImage::Crop(int left, int top, int right, int bottom) {
    FreeCachedBitmap();
    CropRect(left, top, right, bottom);
}

void PhotoImage::WarmTone() {
    FreeCachedBitmap();
    RasterImage::WarmTone();
}

void PhotoImage::Emboss() {
    FreeCachedBitmap();
    Convolve(kEmbossKernel.data(), 3, 0, 127);
}

void PhotoImage::FindEdges() {
    FreeCachedBitmap();
    Convolve(kEdgeKernel.data(), 3, 0, 0);
}

bool PhotoImage::AdjustBrightnessContrast(int brightness, int contrast) {
    FreeCachedBitmap();
    return RasterImage::AdjustBrightnessContrast(brightness, contrast);
}

// The COLORREF's red, green and blue channels are read as hue, saturation and brightness, the
// order in which ColorizeHsb packs them.
void PhotoImage::Colorize(COLORREF color, bool withBrightness) {
    FreeCachedBitmap();
    ApplyHueSaturation(RedOf(color), GreenOf(color));
    if (withBrightness) AdjustBrightnessContrast(BlueOf(color), 100);
}

void PhotoImage::ColorizeHsb(int hue, int brightness, int saturation, bool withBrightness) {
    // Each value is limited to 0..255 before packing, so a hue of 300 becomes 255.
    Colorize(MakeColorRef(ClampToByte(hue), ClampToByte(saturation), ClampToByte(brightness)), withBrightness);
}

// This and the palette methods below change palette entries only, never the pixel bytes.
void PhotoImage::ScalePalette(double factor) { ScalePaletteRgb(factor, factor, factor); }

void PhotoImage::ScalePaletteRgb(double red, double green, double blue) {
    FreeCachedBitmap();
    ChangeEveryPaletteEntry(*this, [&](RGBQUAD entry) {
        entry.rgbRed = TruncateToByte(entry.rgbRed * red);
        entry.rgbGreen = TruncateToByte(entry.rgbGreen * green);
        entry.rgbBlue = TruncateToByte(entry.rgbBlue * blue);
        return entry;
    });
}

void PhotoImage::OffsetPalette(int red, int green, int blue) {
    FreeCachedBitmap();
    ChangeEveryPaletteEntry(*this, [&](RGBQUAD entry) {
        entry.rgbRed = ClampToByte(std::int64_t{entry.rgbRed} + red);
        entry.rgbGreen = ClampToByte(std::int64_t{entry.rgbGreen} + green);
        entry.rgbBlue = ClampToByte(std::int64_t{entry.rgbBlue} + blue);
        return entry;
    });
}

// The arguments come in red, blue, green order, and each is subtracted from its own channel. For
// example, red 100 minus 30.5 gives 69.
void PhotoImage::DarkenPalette(double red, double blue, double green) {
    FreeCachedBitmap();
    ChangeEveryPaletteEntry(*this, [&](RGBQUAD entry) {
        entry.rgbRed = TruncateToByte(entry.rgbRed - red);
        entry.rgbGreen = TruncateToByte(entry.rgbGreen - green);
        entry.rgbBlue = TruncateToByte(entry.rgbBlue - blue);
        return entry;
    });
}

// The picture is built in a local image and taken over only after allocation succeeds, so a
// failure leaves the current picture intact. Hue runs across x and lightness down y at full
// saturation: with width 256, x = 128 gives hue 127.
bool PhotoImage::MakeColorField(int width, int height) {
    RasterImage field;
    if (field.Allocate(width, height, 24, ImageFormat::Bmp) == nullptr) return false;
    ChangeEveryPixel(field, [&](int x, int y, RGBQUAD) {
        const auto hue = static_cast<std::uint8_t>(x * 255 / width);
        const auto lightness = static_cast<std::uint8_t>(y * 255 / height);
        return RgbFromHsl(Quad(hue, 255, lightness));
    });
    FreeCachedBitmap();
    TakeOver(field);
    return true;
}

bool PhotoImage::MakeLightnessRamp(COLORREF hsl, int width, int height) {
    RasterImage ramp;
    if (ramp.Allocate(width, height, 24, ImageFormat::Bmp) == nullptr) return false;
    ChangeEveryPixel(ramp, [&](int, int y, RGBQUAD) {
        const auto lightness = static_cast<std::uint8_t>(y * 255.0 / height);
        return RgbFromHsl(Quad(RedOf(hsl), GreenOf(hsl), lightness));
    });
    FreeCachedBitmap();
    TakeOver(ramp);
    return true;
}

// The HSL result is packed into a COLORREF, so its red, green and blue channels hold hue,
// saturation and lightness.
COLORREF PhotoImage::HslColorAt(int x, int y) const { return QuadToColorRef(HslFromRgb(ColorAt(x, y))); }

COLORREF PhotoImage::ColorRefAt(int x, int y) const { return QuadToColorRef(ColorAt(x, y)); }

// The picture makes a round trip through a device bitmap built with a default context, and that
// bitmap stays cached afterwards.
bool PhotoImage::ReloadThroughDeviceBitmap() {
    BitmapHandle* bitmap = GetDeviceBitmap(nullptr);
    // Without a bitmap the reload would only drop the pixels.
    if (bitmap == nullptr) return false;
    FromBitmapHandle(bitmap);
    return HasPixels();
}

// With clamp, sums saturate (200 + 100 gives 255). Without clamp, they wrap modulo 256 (200 + 100
// gives 44).
void PhotoImage::AddColor(COLORREF color, bool clamp) {
    FreeCachedBitmap();
    const int add[3] = {BlueOf(color), GreenOf(color), RedOf(color)};
    auto channel = [clamp](int value, int amount) {
        return clamp ? ClampToByte(value + amount) : static_cast<std::uint8_t>((value + amount) & 0xFF);
    };
    ChangeEveryPixel(*this, [&](int, int, RGBQUAD colour) {
        colour.rgbBlue = channel(colour.rgbBlue, add[0]);
        colour.rgbGreen = channel(colour.rgbGreen, add[1]);
        colour.rgbRed = channel(colour.rgbRed, add[2]);
        return colour;
    });
}

// If allocation fails, the current picture and its cache stay untouched. The fill happens only
// after the new pixels are taken over.
bool PhotoImage::CreateFilled(int width, int height, COLORREF color, int bpp) {
    RasterImage filled;
    if (filled.Allocate(width, height, bpp, ImageFormat::Bmp) == nullptr) return false;
    FreeCachedBitmap();
    TakeOver(filled);
    Fill(color);
    return true;
}

void PhotoImage::Fill(COLORREF color) {
    FreeCachedBitmap();
    const RGBQUAD quad = ColorRefToQuad(color);
    ChangeEveryPixel(*this, [&](int, int, RGBQUAD) { return quad; });
}

// Null images are skipped, and the others are combined at offset (0, 0) in order. The result is
// true in every case.
bool PhotoImage::CombineWith(CombineOp op, RasterImage* first, RasterImage* second, RasterImage* third) {
    FreeCachedBitmap();
    for (RasterImage* other : {first, second, third}) {
        if (other != nullptr) Combine(other, op, 0, 0);
    }
    return true;
}

void PhotoImage::ScaleChannels(double red, double green, double blue) {
    FreeCachedBitmap();
    ChangeEveryPixel(*this, [&](int, int, RGBQUAD colour) {
        colour.rgbRed = TruncateToByte(colour.rgbRed * red);
        colour.rgbGreen = TruncateToByte(colour.rgbGreen * green);
        colour.rgbBlue = TruncateToByte(colour.rgbBlue * blue);
        return colour;
    });
}

bool PhotoImage::SaveByExtension(const std::string& path, int how) {
    if (path.empty()) return false;
    ImageFormat format = ImageFormat::Jpeg;
    if (how == ByExtension) {
        const std::optional<ImageFormat> named = ImageFormatFromPath(path);
        if (named == ImageFormat::Bmp || named == ImageFormat::Png || named == ImageFormat::Gif) format = *named;
    } else {
        const std::optional<ImageFormat> chosen = FormatForHow(path, how);
        if (!chosen) return false;
        format = *chosen;
    }
    std::string target = path;
    if (format == ImageFormat::Gif && BitsPerPixel() > 8) {
        // GIF holds at most 256 colours; a deeper picture goes out as JPEG instead, with only
        // the file name's own extension replaced.
        format = ImageFormat::Jpeg;
        // For example, "dir.v2/pic.gif" becomes "dir.v2/pic.jpg", and a name with no extension
        // just gets ".jpg" appended.
        const std::string::size_type dot = ExtensionDot(target);
        if (dot != std::string::npos) target.resize(dot);
        target += ".jpg";
    }
    return SaveFile(target.c_str(), format);
}

}  // namespace kelvara
