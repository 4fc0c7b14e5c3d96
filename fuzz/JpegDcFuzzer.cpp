// libFuzzer target: arbitrary bytes through the DC-only reader of progressive JPEG files,
// which parses the stream itself rather than through libjpeg.
#include <cstddef>
#include <cstdint>

#include "fuzz/JpegFrameGuard.h"
#include "imaging/ImageStream.h"
#include "imaging/JpegDcDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader allocates by the declared size before it reads any scan.
    if (kelvara::fuzz::DeclaresMorePixels(data, size, std::uint64_t{1} << 22)) return 0;
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::RasterImage image(kelvara::ImageFormat::Jpeg);
    kelvara::DecodeProgressiveJpegDc(&input, image);
    return 0;
}
