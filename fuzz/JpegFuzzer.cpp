// libFuzzer target: arbitrary bytes through the JPEG decoder, at full size and at 1/8 (which
// takes libjpeg's scaled inverse transforms).
#include <cstddef>
#include <cstdint>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::JpegCodec decoded;
    decoded.DecodeStream(&input);

    kelvara::ImageStream again(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::JpegCodec reduced;
    reduced.DecodeStreamScaled(&again, 8);
    return 0;
}
