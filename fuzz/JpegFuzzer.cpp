// libFuzzer target: arbitrary bytes through the JPEG decoder, at full size and at 1/8 (which
// takes libjpeg's scaled inverse transforms).
#include <cstddef>
#include <cstdint>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"

namespace {

// A damaged or cut file still decodes in full, libjpeg filling in what is missing, so the work
// follows the declared size rather than the input's: a grey picture of nearly 2 GB (which the
// decoder must accept) from a few hundred bytes takes seconds and most of the memory a run
// may use. Inputs with a frame header declaring more pixels are skipped (any SOF marker
// counts, even where libjpeg would not look).
constexpr std::uint64_t kLargestFuzzedPixels = std::uint64_t{1} << 18;

bool IsFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool DeclaresHugePicture(const std::uint8_t* data, std::size_t size) {
    // FF, marker, length (2), precision, height (2), width (2).
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || !IsFrameMarker(data[i + 1])) continue;
        const std::uint64_t height = (std::uint64_t{data[i + 5]} << 8) | data[i + 6];
        const std::uint64_t width = (std::uint64_t{data[i + 7]} << 8) | data[i + 8];
        if (width * height > kLargestFuzzedPixels) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DeclaresHugePicture(data, size)) return 0;
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::JpegCodec decoded;
    decoded.DecodeStream(&input);

    kelvara::ImageStream again(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::JpegCodec reduced;
    reduced.DecodeStreamScaled(&again, 8);
    return 0;
}
