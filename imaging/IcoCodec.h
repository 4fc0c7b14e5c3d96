// Windows icon files. Reading picks one icon of the file by the frame index: 1-, 4- and
// 8-bit icons with their AND mask as the alpha plane, 24-bit icons likewise, 32-bit icons
// with their own alpha channel. Writing produces a one-icon file of up to 8 bits whose AND
// mask comes from the image's transparency.
#pragma once

#include "imaging/RasterImage.h"

namespace kelvara {

class ImageStream;

class IcoCodec : public RasterImage {
public:
    IcoCodec() : RasterImage(ImageFormat::Ico) {}

    // Decodes the icon that FrameIndex() names into this object and sets the frame count to
    // the number of icons in the file.
    bool DecodeStream(ImageStream* stream);
    // Writes the image this object aliases as a one-icon file.
    bool EncodeStream(ImageStream* stream);
};

}  // namespace kelvara
