// libFuzzer target: arbitrary bytes through the Targa decoder; whatever decodes is written
// back and read again, and must give the same picture.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/RewriteDecoded.h"
#include "imaging/ImageStream.h"
#include "imaging/TgaCodec.h"

namespace {

// The DIB block (header, palette, rows with their zeroed padding) and the alpha plane.
bool SamePicture(const kelvara::RasterImage& a, const kelvara::RasterImage& b) {
    if (a.DibBytes() != b.DibBytes() || a.HasAlphaPlane() != b.HasAlphaPlane()) return false;
    const auto planeBytes = static_cast<std::size_t>(a.Width()) * static_cast<std::size_t>(a.Height());
    return std::memcmp(a.Dib(), b.Dib(), static_cast<std::size_t>(a.DibBytes())) == 0 &&
           (!a.HasAlphaPlane() || std::memcmp(a.AlphaPlane(), b.AlphaPlane(), planeBytes) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::TgaCodec decoded;
    if (!decoded.DecodeStream(&input)) return 0;
    kelvara::TgaCodec reread;
    if (!kelvara::fuzz::RewriteDecoded(decoded, reread) || !SamePicture(decoded, reread)) __builtin_trap();
    return 0;
}
