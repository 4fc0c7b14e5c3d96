// Test access to the planes of a RasterImage, so that storage tests can give an image planes
// without going through the plane operations they do not test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/RasterImage.h"

namespace kelvara {

class RasterImageAccess {
public:
    // Gives an allocated image an alpha plane of width x height bytes set to `value` (24-bit
    // images become RgbAlpha, as with a created plane).
    static void AttachAlpha(RasterImage& image, std::uint8_t value) {
        std::free(image.alpha_);
        image.alpha_ = NewPlane(image, value);
        if (image.BitsPerPixel() == 24) image.attributes_.colorType = ColorType::RgbAlpha;
    }

    static void AttachSelection(RasterImage& image, std::uint8_t value) {
        std::free(image.selection_);
        image.selection_ = NewPlane(image, value);
    }

    // Makes the header claim another size over the same block, as a damaged decoder might
    // leave it; anything that allocates for that size must refuse it.
    static void ClaimSize(RasterImage& image, int width, int height) {
        image.header_.biWidth = width;
        image.header_.biHeight = height;
    }

private:
    static std::uint8_t* NewPlane(const RasterImage& image, std::uint8_t value) {
        const auto bytes = static_cast<std::size_t>(std::int64_t{image.Width()} * image.Height());
        auto* plane = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (plane != nullptr) std::memset(plane, value, bytes);
        return plane;
    }
};

}  // namespace kelvara
