// libFuzzer target: arbitrary bytes turned a quarter turn both ways, through the lossless
// transform, the quality estimate and the re-encode that copies the file's markers.
#include <cstddef>
#include <cstdint>

#include "fuzz/JpegFrameGuard.h"
#include "imaging/JpegTransform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The work follows the declared size, as in the decoder's target.
    if (kelvara::fuzz::DeclaresMorePixels(data, size, std::uint64_t{1} << 18)) return 0;
    kelvara::EstimateJpegQuality(data, size);
    kelvara::TurnJpeg(data, size, kelvara::QuarterTurn::Left);
    kelvara::TurnJpeg(data, size, kelvara::QuarterTurn::Right);
    return 0;
}
