// PhotoImage: the program's own image class. A RasterImage with a cached device bitmap and a
// count of quarter turns, plus the photo operations the batch run, the watermark and the
// preview use, all expressed through the image library.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imaging/RasterImage.h"
#include "platform/WinTypes.h"

namespace kelvara {

class BitmapHandle;
class DeviceContext;

// The format a photo path names by the extension of its file name (the text after the file
// name's last '.', ignoring case): jpg/jpeg, bmp/dib, png, gif, tif/tiff. Folder names never
// count, so "my.png/photo.jpg" is a JPEG and "my.folder/photo" names no format.
std::optional<ImageFormat> ImageFormatFromPath(const std::string& path);

class PhotoImage : public RasterImage {
public:
    // How Load and SaveByExtension choose the format.
    enum LoadHow : int { ByExtension = 0, AsJpeg = 1, AsGif = 2, AsPng = 3, AsBmp = 4 };

    PhotoImage();
    ~PhotoImage() override;

    // ---- Operations of the batch run, the watermark and the preview ---------------------
    void FreeCachedBitmap();
    BitmapHandle* CachedBitmap() const { return cachedBitmap_.get(); }
    int QuarterTurns() const { return quarterTurns_; }

    // Pixels, selection and alpha of the source.
    bool CopyFrom(const RasterImage& source);
    // Loads by extension (how 0; unknown extensions are read as JPEG) or as the format named
    // by how 1 to 4; any other how fails without opening the file. When the chosen decoder
    // fails the file is tried once more as BMP (the batch run writes TIFF outputs with the
    // BMP encoder). A failed load keeps the previous pixels and the first decoder's error.
    bool Load(const std::string& path, int how);
    // Load with the format given, and the same retry as BMP.
    bool LoadAs(const std::string& path, ImageFormat format);
    // Mode 0 blur, 1 soft blur, 2 sharpen; any other mode does nothing.
    void Sharpen(int mode);
    // Mode 0 turns the picture into an 8-bit grey image; any other mode does nothing.
    bool ToBlackAndWhite(int mode);
    void SetContrast(int percent);
    // A zero side is computed from the other one so the aspect ratio stays.
    bool ResampleKeepAspect(int width, int height, bool nearest);
    // Puts the picture at the context's origin, w x h from the rectangle's size (a negative
    // size means the picture's own); as the platform's DIB transfer does, the source is the
    // picture's bottom-left w x h.
    void DrawAt(DeviceContext* dc, const RECT& rect) const;

    // ---- Further operations --------------------------------------------------------------
    void SetBrightness(int brightness);
    // A device bitmap of the picture, kept until the pixels change; without a context a
    // screen-compatible one is used.
    BitmapHandle* GetDeviceBitmap(DeviceContext* dc);
    // 0 right quarter turn, 1 left quarter turn, anything else rotation by that many degrees.
    void Rotate(int how);
    void RotateQuarterTurns(int count);
    void Flip(bool vertical);
    void Crop(int left, int top, int right, int bottom);
    void WarmTone();
    void Emboss();
    void FindEdges();
    bool AdjustBrightnessContrast(int brightness, int contrast);
    // Hue from the colour's red byte, saturation from its green byte; with brightness, its
    // blue byte is added as brightness.
    void Colorize(COLORREF color, bool withBrightness);
    void ColorizeHsb(int hue, int brightness, int saturation, bool withBrightness);
    void ScalePalette(double factor);
    void ScalePaletteRgb(double red, double green, double blue);
    void OffsetPalette(int red, int green, int blue);
    // The arguments come in the order red, blue, green.
    void DarkenPalette(double red, double blue, double green);
    bool MakeColorField(int width, int height);
    bool MakeLightnessRamp(COLORREF hsl, int width, int height);
    COLORREF HslColorAt(int x, int y) const;
    COLORREF ColorRefAt(int x, int y) const;
    bool LoadAsJpeg(const std::string& path) { return Load(path, AsJpeg); }
    bool LoadAsBmp(const std::string& path) { return Load(path, AsBmp); }
    bool ReloadThroughDeviceBitmap();
    // Adds the colour's channels to every pixel, clamped to 0..255 or wrapping.
    void AddColor(COLORREF color, bool clamp);
    bool CreateFilled(int width, int height, COLORREF color, int bpp);
    void Fill(COLORREF color);
    bool CombineWith(CombineOp op, RasterImage* first, RasterImage* second, RasterImage* third);
    void ScaleChannels(double red, double green, double blue);
    void ScaleAll(double factor) { ScaleChannels(factor, factor, factor); }
    // how 0: BMP, PNG or GIF by the file name's extension, JPEG otherwise; how 1 to 4 as in
    // Load. A GIF target deeper than 8 bits is written as JPEG with the extension ".jpg".
    bool SaveByExtension(const std::string& path, int how);

private:
    std::unique_ptr<BitmapHandle> cachedBitmap_;
    int quarterTurns_ = 0;
};

}  // namespace kelvara
