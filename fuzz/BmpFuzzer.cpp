// libFuzzer target: arbitrary bytes through the BMP decoder; whatever decodes is written back
// and read again.
#include <cstddef>
#include <cstdint>

#include "fuzz/RewriteDecoded.h"
#include "imaging/BmpCodec.h"
#include "imaging/ImageStream.h"

namespace {

// The decoder gives a short file its whole declared size (missing rows black), so a few bytes
// can ask for a picture of 2 GB, far beyond what a fuzzing run can afford per input; inputs
// declaring more pixels are skipped after the codec's own reading of the header.
constexpr std::int64_t kLargestFuzzedPixels = std::int64_t{1} << 18;

bool DeclaresHugePicture(const std::uint8_t* data, std::size_t size) {
    kelvara::ImageStream stream(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    // "BM": a file header of 14 bytes comes first; otherwise a bare DIB.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') stream.Seek(14, SEEK_SET);
    kelvara::BITMAPINFOHEADER header;
    if (!kelvara::BmpCodec::ReadInfoHeader(&stream, &header)) return false;
    const std::int64_t width = header.biWidth;
    const std::int64_t height = header.biHeight;
    return (width < 0 ? -width : width) * (height < 0 ? -height : height) > kLargestFuzzedPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DeclaresHugePicture(data, size)) return 0;
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::BmpCodec decoded;
    if (!decoded.DecodeStream(&input)) return 0;
    kelvara::BmpCodec reread;
    if (!kelvara::fuzz::RewriteDecoded(decoded, reread) || reread.Width() != decoded.Width() ||
        reread.Height() != decoded.Height()) {
        __builtin_trap();
    }
    return 0;
}
