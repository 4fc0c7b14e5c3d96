// RasterImage: the one in-memory image type. A device-independent bitmap held as one packed
// block (40-byte header, palette, bottom-up rows padded to 4 bytes), optional alpha and
// selection planes of one byte per pixel, and an attribute block.
//
// Coordinates: x runs left to right; y is a row index in memory order, so y = 0 is the
// bottom row of the picture. Every operation builds its result in a temporary image and
// moves it in with TakeOver, so a failing operation leaves the target as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/WinTypes.h"

namespace kelvara {

class ImageStream;
class DeviceContext;
class BitmapHandle;

enum class ImageFormat : int { Bmp = 0, Gif = 1, Jpeg = 2, Png = 3, Ico = 4, Tiff = 5, Tga = 6, Pcx = 7 };

enum class ColorType : std::uint8_t { None = 0, Paletted = 1, Rgb = 2, RgbAlpha = 4 };

// 0 is Smooth; any other value means Nearest.
enum class RescaleMode : int { Smooth = 0, Nearest = 1 };

enum class CombineOp : int {
    Add = 0,
    And = 1,
    Xor = 2,
    Or = 3,
    MaskBlack = 4,
    FillTransparent = 5,
    PasteKeyed = 6,
    Subtract = 7,
    SoftKey = 8,
};

// Largest width or height any image may have, and the largest pixel block; sizes from file
// headers beyond these are refused before anything is allocated.
inline constexpr std::int32_t kMaxImageDimension = 65535;
inline constexpr std::int64_t kMaxImageBytes = std::int64_t{1} << 31;

// The bytes of one DIB row of `width` pixels at `bitsPerPixel`, padded to 4 bytes.
constexpr std::int64_t DibRowBytes(std::int64_t width, int bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

inline constexpr std::size_t kErrorTextSize = 256;

struct ImageAttributes {
    std::int32_t rowStride = 0;
    std::uint8_t* firstRow = nullptr;
    class RasterImage* aliasSource = nullptr;
    ImageFormat format = ImageFormat::Bmp;
    ColorType colorType = ColorType::None;
    char errorText[kErrorTextSize] = {};
    std::int32_t progress = 0;
    std::int32_t cancelRequested = 0;
    std::int32_t transparentIndex = -1;
    RGBQUAD backgroundColor{};
    std::uint8_t jpegQuality = 75;
    std::int32_t frameIndex = 0;
    std::int32_t frameCount = 0;
    std::int32_t frameDelay = 0;
    std::int32_t dpiX = 72;
    std::int32_t dpiY = 72;
    RECT selectionBox{};
    std::uint8_t alphaMax = 255;
    std::uint8_t paletteAlpha = 0;
    std::uint8_t enabled = 1;
    std::int32_t frameOffsetX = 0;
    std::int32_t frameOffsetY = 0;
    // The decode succeeded only in part: the file is cut short or corrupt, and what could not
    // be read was filled in. Set by the codec that read the file.
    std::uint8_t damaged = 0;
};

class RasterImage {
public:
    // ---- Construction and storage -------------------------------------------------------
    explicit RasterImage(ImageFormat format = ImageFormat::Bmp);
    RasterImage(int width, int height, int bpp, ImageFormat format);
    RasterImage(const RasterImage& source, bool copyPixels, bool copySelection, bool copyAlpha);
    // Constructors that load at once.
    RasterImage(const char* path, ImageFormat format);
    RasterImage(std::FILE* file, ImageFormat format);
    RasterImage(ImageStream* stream, ImageFormat format);
    RasterImage(const void* data, std::int64_t size, ImageFormat format);
    virtual ~RasterImage();

    RasterImage(const RasterImage&) = delete;
    // Deep copy of pixels and planes.
    RasterImage& operator=(const RasterImage& value);

    // Allocates the DIB block for the size and depth (1, 4, 8 or 24 after mapping). Returns
    // null, leaving a consistent empty image, when the size is zero, negative, too large or
    // memory runs out.
    std::uint8_t* Allocate(int width, int height, int bpp, ImageFormat format);
    void FreeStorage();
    void TakeOver(RasterImage& from);
    void AliasOf(RasterImage* from);
    bool CopyFrom(const RasterImage& source, bool copyPixels, bool copySelection, bool copyAlpha);
    void CopyAttributesFrom(const RasterImage& source);

    // ---- Accessors ------------------------------------------------------------------------
    bool HasPixels() const { return dib_ != nullptr; }
    int Width() const { return header_.biWidth; }
    int Height() const { return header_.biHeight; }
    std::uint16_t BitsPerPixel() const { return header_.biBitCount; }
    int RowStride() const { return attributes_.rowStride; }
    std::uint32_t PaletteCount() const { return header_.biClrUsed; }
    std::uint32_t PaletteBytes() const { return header_.biClrUsed * 4; }
    std::int64_t DibBytes() const {
        return std::int64_t{header_.biSize} + PaletteBytes() + header_.biSizeImage;
    }
    std::uint8_t* PixelBits() const;
    // Row y (memory order) of the pixel block; the caller keeps y inside the image.
    std::uint8_t* Row(int y) const { return attributes_.firstRow + std::int64_t{y} * attributes_.rowStride; }
    std::uint8_t* Dib() const { return dib_; }
    const BITMAPINFOHEADER& Header() const { return header_; }
    ImageFormat Format() const { return attributes_.format; }
    ColorType GetColorType() const { return attributes_.colorType; }
    const char* ErrorText() const { return attributes_.errorText; }
    // Copies at most 255 characters of the text into the error text.
    void SetErrorText(const char* text);
    // Whether the picture was decoded from a damaged file (see ImageAttributes::damaged).
    bool IsDamaged() const { return attributes_.damaged != 0; }
    void MarkDamaged() { attributes_.damaged = 1; }
    int FrameIndex() const { return attributes_.frameIndex; }
    void SetFrameIndex(int index) { attributes_.frameIndex = index; }
    int FrameCount() const { return attributes_.frameCount; }
    void SetCompressionQuality(std::uint8_t quality) { attributes_.jpegQuality = quality; }
    std::uint8_t CompressionQuality() const { return attributes_.jpegQuality; }
    bool HasAlphaPlane() const { return alpha_ != nullptr; }
    bool HasSelectionPlane() const { return selection_ != nullptr; }
    std::uint8_t* AlphaPlane() const { return alpha_; }
    std::uint8_t* SelectionPlane() const { return selection_; }
    int RecordedWidth() const { return recordedWidth_; }
    const std::string& SavedPath() const { return savedPath_; }
    void SetSavedPath(const std::string& path) { savedPath_ = path; }
    int DpiX() const { return attributes_.dpiX; }
    int DpiY() const { return attributes_.dpiY; }
    void SetDpiX(int dpi);
    void SetDpiY(int dpi);
    // A resolution as a bitmap header states it: the header keeps these pels per metre as they
    // are (saving writes them back unchanged), the DPI is rounded from them.
    void SetPelsPerMeter(std::int32_t horizontal, std::int32_t vertical);
    int TransparentIndex() const { return attributes_.transparentIndex; }
    void SetTransparentIndex(int index) { attributes_.transparentIndex = index; }
    ImageAttributes& Attributes() { return attributes_; }
    const ImageAttributes& Attributes() const { return attributes_; }

    // ---- Loading and saving by format -----------------------------------------------------
    bool LoadFile(const char* path, ImageFormat format);
    // Checks the format before touching the file, encodes into a temporary file in the same
    // folder and renames it over the target only on success.
    bool SaveFile(const char* path, ImageFormat format);
    // LoadFile and SaveFile for a wide path, passed on as UTF-8. A path that is no Unicode
    // text names no file: false, with the image and the file system untouched.
    bool LoadFileW(const wchar_t* path, ImageFormat format);
    bool SaveFileW(const wchar_t* path, ImageFormat format);
    bool DecodeFile(std::FILE* file, ImageFormat format);
    bool EncodeFile(std::FILE* file, ImageFormat format);
    bool DecodeStream(ImageStream* stream, ImageFormat format);
    bool EncodeStream(ImageStream* stream, ImageFormat format);
    bool DecodeMemory(const void* data, std::int64_t size, ImageFormat format);
    bool EncodeFramesFile(std::FILE* file, RasterImage** frames, int count, ImageFormat format);
    bool EncodeFrames(ImageStream* stream, RasterImage** frames, int count, ImageFormat format);
    // Whether a codec can write the format (every format but PCX).
    static bool CanEncode(ImageFormat format);

    // ---- Pixels and palettes --------------------------------------------------------------
    bool Contains(int x, int y) const {
        return x >= 0 && y >= 0 && x < header_.biWidth && y < header_.biHeight;
    }
    std::uint8_t IndexAt(int x, int y) const;
    RGBQUAD ColorAt(int x, int y) const;
    void SetIndexAt(int x, int y, std::uint8_t index);
    void SetColorAt(int x, int y, RGBQUAD color);
    void SetColorRefAt(int x, int y, COLORREF color);
    std::uint8_t NearestPaletteIndex(RGBQUAD color) const;
    RGBQUAD TransparentColor() const;

    std::uint8_t* PaletteData() const;
    RGBQUAD GetPaletteQuad(std::uint8_t index) const;
    bool GetPaletteRgb(std::uint8_t index, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) const;
    void SetPaletteRgba(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        std::uint8_t alpha);
    void SetPaletteQuad(std::uint8_t index, RGBQUAD quad);
    void SetPaletteColorRef(std::uint8_t index, COLORREF color);
    void SetPaletteFromChannels(int count, const std::uint8_t* red, const std::uint8_t* green,
                                const std::uint8_t* blue);
    void SetPaletteFromTriples(const std::uint8_t* rgb, int count);
    void SetPaletteFromQuads(const RGBQUAD* quads, int count);
    void SetGrayRamp();
    bool HasGrayPalette() const;
    // 8 bits per pixel under the whole identity ramp (256 entries, entry i = (i, i, i)): each
    // pixel byte is its grey level, so one channel stands for all three. The pixel operations
    // take this shape as one channel instead of going through the palette per pixel.
    bool HoldsGrayLevels() const;
    // The entry NearestPaletteIndex finds for a colour in the identity ramp, without a search.
    static std::uint8_t NearestGrayLevel(RGBQUAD color);
    void SwapPaletteIndices(std::uint8_t a, std::uint8_t b);
    void SwapRedBlue(std::uint8_t* row, int length) const;
    static RGBQUAD ColorRefToQuad(COLORREF color);
    static COLORREF QuadToColorRef(RGBQUAD quad);

    bool ToGray();
    bool WarmTone();
    void ApplyWarmTone();
    void TintPalette(COLORREF color, int percent);
    void Invert();
    void LoadFixedPalette();
    bool ReduceDepth(int bits, bool errorDiffusion, const RGBQUAD* palette);
    bool IncreaseDepth(int bits);
    bool DitherToMono(int method);

    // ---- Alpha and selection planes -------------------------------------------------------
    bool CreateAlphaPlane();
    void DeleteAlphaPlane();
    void ClearAlpha();
    void FillAlpha(std::uint8_t level);
    void InvertAlpha();
    void SetAlphaAt(int x, int y, std::uint8_t value);
    std::uint8_t AlphaAt(int x, int y) const;
    bool CopyAlphaFrom(const RasterImage& source);
    bool FlipAlphaVertical();
    bool FlipAlphaHorizontal();
    bool HasPaletteAlpha() const;
    void ClearPaletteAlpha();
    void FlattenAlpha();

    bool CreateSelectionPlane();
    void DeleteSelectionPlane();
    void ClearSelection();
    bool IsSelected(int x, int y) const;
    void InvertSelection();
    bool CopySelectionFrom(const RasterImage& source);
    void SelectRect(int left, int top, int right, int bottom);
    void SelectEllipse(int left, int top, int right, int bottom);
    void SelectPolygon(const POINT* points, int count);

    // ---- Rotation, flips and crop ---------------------------------------------------------
    bool FlipVertical();
    bool FlipHorizontal();
    bool RotateLeft90(RasterImage* dest = nullptr);
    bool RotateRight90(RasterImage* dest = nullptr);
    bool RotateHalfTurn(RasterImage* dest = nullptr);
    bool RotateByAngle(float degrees, RasterImage* dest = nullptr);
    bool CropRect(int left, int top, int right, int bottom, RasterImage* dest = nullptr);

    // ---- Resampling -----------------------------------------------------------------------
    bool Rescale(int newWidth, int newHeight, RescaleMode mode);
    bool RescalePaced(int newWidth, int newHeight, RescaleMode mode, std::uint32_t sleepMs);

    // ---- Colour effects -------------------------------------------------------------------
    bool ApplyHueSaturation(std::uint8_t hue, std::uint8_t saturation);
    bool AdjustBrightnessContrast(int brightness, int contrast);
    bool SplitChannels(RasterImage* red, RasterImage* green, RasterImage* blue) const;
    bool SplitYuvChannels(RasterImage* y, RasterImage* u, RasterImage* v) const;
    bool SplitHslChannels(RasterImage* h, RasterImage* s, RasterImage* l) const;
    static RGBQUAD HslFromRgb(RGBQUAD color);
    static RGBQUAD RgbFromHsl(RGBQUAD hsl);
    static RGBQUAD RgbFromHslColorRef(COLORREF hsl);
    static float HueToChannel(float m1, float m2, float hue);
    static RGBQUAD YuvFromRgb(RGBQUAD color);
    static RGBQUAD RgbFromYuv(RGBQUAD yuv);
    void SetRainbowPalette(float scale);
    float MeanGray() const;
    bool ThresholdToMono(std::uint8_t level);

    // ---- Convolution and combination ------------------------------------------------------
    bool Convolve(const int* kernel, int size, int divisor, int offset);
    bool MinimumFilter(int size);
    bool MaximumFilter(int size);
    void Combine(RasterImage* other, CombineOp op, int xOffset, int yOffset);

    // ---- Device-independent bitmap helpers ------------------------------------------------
    // Fills this allocated 24-bit image from 16- or 32-bit bit-field rows of `sourceBytes`
    // bytes; other depths do nothing.
    void BitfieldsTo24(const std::uint8_t* source, std::int64_t sourceBytes, std::uint32_t redMask,
                       std::uint32_t greenMask, std::uint32_t blueMask, std::uint8_t bpp);
    // Replaces the pixels by those of a packed DIB (header, masks or palette, rows).
    bool FromGlobalDib(const std::uint8_t* packedDib, std::int64_t size);
    // A copy of the packed DIB block; empty without pixels.
    std::string ToGlobalDib() const;
    void FillPixelBytes(std::uint8_t value);

    // ---- Drawing on device contexts -------------------------------------------------------
    // Defined by the drawing bridge (imaging/draw, library kelvara_imaging_draw), the only
    // imaging code that knows the drawing layer.
    bool Paint(DeviceContext* dc, int x, int y, int cx = -1, int cy = -1);
    bool PaintKeyed(DeviceContext* dc, int x, int y, int cx, int cy);
    bool StretchToDc(DeviceContext* dc, int x, int y, int cx, int cy);
    bool TileOnDc(DeviceContext* dc, const RECT* rect);
    void FromBitmapHandle(const BitmapHandle* bitmap);
    void FromBitmapHandlePaced(const BitmapHandle* bitmap, std::uint32_t sleepMs);
    // The caller owns the returned bitmap; null without pixels or device context.
    std::unique_ptr<BitmapHandle> ToDeviceBitmap(DeviceContext* dc) const;

protected:
    void InitFields(ImageFormat format);

private:
    friend class RasterImageAccess;

    std::string savedPath_;
    int recordedWidth_ = 0;
    std::uint8_t* dib_ = nullptr;
    BITMAPINFOHEADER header_{};
    ImageAttributes attributes_{};
    std::uint8_t* selection_ = nullptr;
    std::uint8_t* alpha_ = nullptr;
};

// Another thread may ask a long operation on an image (a thumbnail loader whose folder was
// left stops a decode) by setting its cancel flag; the operation reads it between batches of
// work. Both sides go through these, as the flag is shared between threads.
inline bool CancelRequested(RasterImage& image) {
    return std::atomic_ref<std::int32_t>(image.Attributes().cancelRequested).load(std::memory_order_relaxed) != 0;
}
inline void RequestCancel(RasterImage& image) {
    std::atomic_ref<std::int32_t>(image.Attributes().cancelRequested).store(1, std::memory_order_relaxed);
}

}  // namespace kelvara
