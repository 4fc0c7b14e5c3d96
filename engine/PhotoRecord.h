// PhotoRecord: one photo as the watermark composition and the preview work with it: the
// colour picture, its red, green and blue channels as three 8-bit images (drawing ORs them
// together), the file it belongs to, and the values of the adjustment steps.
//
// The planes follow the photo only through SplitChannels: the blends call it at their end;
// loading, resampling and copying leave that to the caller.
#pragma once

#include <string>

#include "engine/PhotoImage.h"
#include "platform/WinTypes.h"

namespace kelvara {

class DeviceContext;

// A watermark opacity in percent, clamped to 0..100, as the blends' alpha 0..255, truncated
// (50 gives 127).
int AlphaFromOpacity(int opacity);

// Whether a blend rebuilds the channel planes afterwards. Only drawing reads them, so a
// record that is saved and never drawn (a batch output) leaves them, which would otherwise
// cost another full-size picture.
enum class PlaneUpdate { Rebuild, Leave };

class PhotoRecord {
public:
    PhotoRecord() = default;
    PhotoRecord(const PhotoRecord&) = delete;
    PhotoRecord& operator=(const PhotoRecord&) = delete;

    // The four images (pixels, selection, alpha) as they are, and every other member.
    bool CopyFrom(const PhotoRecord& source);
    // Remembers the path and, when it is not empty, loads the photo by its extension.
    bool LoadFromPath(const std::string& filePath);
    bool SplitChannels();
    // Smooth resample to the width, the height following the aspect ratio.
    bool ResampleToWidth(int width);
    // Draws the planes ORed on black. Without fit: at natural size with the top-left corner
    // at dest's. With fit: scaled to the photo's aspect within dest, at dest's top-left
    // corner or centred in dest.
    void Draw(DeviceContext* dc, const RECT& dest, bool fit, bool centre) const;

    // The watermark blends. dest is (x, y, x + w, y + h) in the photo's pixel coordinates
    // (rows counted from the bottom); only its part on the photo and within the mark's size
    // is visited. alpha is clamped to 0..255; then the planes are rebuilt unless told not to.
    //
    // Text through a white-on-black coverage mask: coverage g (the mask's red byte / 255)
    // gives text * g * a + photo * (1 - g * a), so black leaves the photo alone and the
    // anti-aliased edges fade into it.
    void BlendMask(const PhotoRecord& mask, COLORREF textColour, int alpha, const RECT& dest,
                   PlaneUpdate planes = PlaneUpdate::Rebuild);
    // An image: its pixels of exactly the key colour are left out, the others give
    // mark * a + photo * (1 - a).
    void BlendImage(const PhotoRecord& mark, COLORREF keyColour, int alpha, const RECT& dest,
                    PlaneUpdate planes = PlaneUpdate::Rebuild);

    // ---- Adjustment steps ------------------------------------------------------------------
    // Factors other than exactly 1.0 multiply the stored ones, which then scale the photo's
    // channels; then brightness, sharpening and contrast. The planes are not rebuilt.
    void ApplyAdjustments(double red, double green, double blue, int brightness, int sharpenSteps,
                          double contrastValue);
    void ApplyBrightness(int brightness);
    // Positive steps sharpen, negative steps blur, that many times.
    void ApplySharpen(int steps);
    // Exactly 100.0 changes nothing; another value becomes the contrast and is applied.
    void ApplyContrast(double value);
    // The photo itself (not the planes) scaled into FitRect(dest, false) over black.
    void DrawFitted(DeviceContext* dc, const RECT& dest) const;
    // The photo's aspect fitted into dest, at dest's top-left corner or centred in it; dest
    // itself when the photo is empty.
    RECT FitRect(const RECT& dest, bool centre) const;

    PhotoImage photo;
    PhotoImage redPlane;
    PhotoImage greenPlane;
    PhotoImage bluePlane;
    double redFactor = 1.0;
    double blueFactor = 1.0;
    double greenFactor = 1.0;
    int sharpenCount = 0;
    int brightnessCount = 0;
    double contrast = 100.0;
    std::string path;
};

}  // namespace kelvara
