// JPEG files through libjpeg (6b interface, libjpeg-turbo underneath): grey, YCbCr/RGB and
// CMYK files are read into 8-bit grey or 24-bit images, optionally at 1/2, 1/4 or 1/8 of
// their size; 24-bit and grey-ramp 8-bit images are written as baseline JPEG.
#pragma once

#include <optional>

#include "imaging/ImageHeader.h"
#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

class JpegCodec : public RasterImage {
public:
    JpegCodec() : RasterImage(ImageFormat::Jpeg) {}

    // Decodes into this object; on failure libjpeg's message is in the error text.
    bool DecodeStream(ImageStream* stream);
    // Decodes at 1/denominator of the stored size (1, 2, 4 or 8). libjpeg scales inside its
    // inverse transform, so a reduced decode costs a fraction of a full one: for thumbnails.
    bool DecodeStreamScaled(ImageStream* stream, int denominator);
    // Writes the image this object aliases with its JPEG quality.
    bool EncodeStream(ImageStream* stream);

    // The decoder's header step alone: libjpeg reads the markers up to the first scan (as
    // leniently as when it decodes: a stray byte before a marker is passed over), and the scan
    // layout tells whether libjpeg will hold every coefficient (a progressive file, or a
    // sequential one whose first scan does not carry every component).
    // `endsBeforeData`: as ReadImageHeader says (imaging/ImageHeader.h).
    static std::optional<ImageHeader> ReadHeader(ImageStream* stream, bool* endsBeforeData = nullptr);
};

// Start-of-frame markers: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
inline bool IsJpegFrameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Decodes a JPEG stream at 1/denominator of its size into `target`, as the format dispatch
// does for a full-size load: on failure `target` keeps its pixels and receives the error text.
bool DecodeJpegScaled(ImageStream* stream, int denominator, RasterImage& target);
// The same from a file; a file that cannot be opened gives false and leaves `target` alone.
bool LoadJpegScaled(const char* path, int denominator, RasterImage& target);

}  // namespace kelvara
