// libFuzzer target: arbitrary bytes turned a quarter turn both ways, through the lossless
// transform, the quality estimate and the re-encode with the file's own coding that copies
// its markers. A turn must give a file the decoder reads at the turned size, and a file the
// decoder reads must turn: a crash here is a photo the rotate dialog would spoil or refuse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/JpegFrameGuard.h"
#include "imaging/JpegTransform.h"
#include "imaging/RasterImage.h"

namespace {

void CheckTurn(const kelvara::RasterImage& original, bool decoded, const kelvara::TurnedJpeg& turned) {
    if (!kelvara::Succeeded(turned.status)) {
        if (decoded) std::abort();
        return;
    }
    kelvara::RasterImage picture(kelvara::ImageFormat::Jpeg);
    const bool read = picture.DecodeMemory(turned.bytes.data(), static_cast<std::int64_t>(turned.bytes.size()),
                                           kelvara::ImageFormat::Jpeg);
    if (!decoded) return;
    if (!read || picture.Width() != original.Height() || picture.Height() != original.Width()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The work follows the declared size, as in the decoder's target.
    if (kelvara::fuzz::DeclaresMorePixels(data, size, std::uint64_t{1} << 18)) return 0;
    kelvara::RasterImage original(kelvara::ImageFormat::Jpeg);
    const bool decoded = original.DecodeMemory(data, static_cast<std::int64_t>(size), kelvara::ImageFormat::Jpeg);
    CheckTurn(original, decoded, kelvara::TurnJpeg(data, size, kelvara::QuarterTurn::Left));
    CheckTurn(original, decoded, kelvara::TurnJpeg(data, size, kelvara::QuarterTurn::Right));
    return 0;
}
