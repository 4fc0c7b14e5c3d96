// libFuzzer target: arbitrary bytes through the JPEG decoder, at full size and at 1/8 (which
// takes libjpeg's scaled inverse transforms).
#include <cstddef>
#include <cstdint>

#include "fuzz/HeaderAgreement.h"
#include "fuzz/JpegFrameGuard.h"
#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A damaged or cut file still decodes in full, libjpeg filling in what is missing, so the
    // work follows the declared size rather than the input's: a grey picture of nearly 2 GB
    // (which the decoder must accept) from a few hundred bytes takes seconds and most of the
    // memory a run may use.
    if (kelvara::fuzz::DeclaresMorePixels(data, size, std::uint64_t{1} << 18)) return 0;
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::JpegCodec decoded;
    if (decoded.DecodeStream(&input)) {
        kelvara::fuzz::TrapUnlessHeaderTells(data, size, kelvara::ImageFormat::Jpeg, decoded);
    }

    kelvara::ImageStream again(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::JpegCodec reduced;
    reduced.DecodeStreamScaled(&again, 8);
    return 0;
}
