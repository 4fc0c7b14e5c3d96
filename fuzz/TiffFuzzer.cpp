// libFuzzer target: arbitrary bytes through the TIFF decoder, as page 0 and as page 1. A
// decoded picture is written back and read again: grey and palette pictures must come back
// exactly, 24-bit ones (JPEG inside) at their size and with their alpha plane.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/HeaderAgreement.h"
#include "fuzz/RewriteDecoded.h"
#include "imaging/ImageStream.h"
#include "imaging/TiffCodec.h"
#include "imaging/TiffCodecStream.h"

namespace {

// A page is allocated whole before its strips are read, and compressed strips (CCITT, LZW,
// Deflate, JPEG) expand without a bound worth checking, so a few bytes can ask for a picture
// of up to 2 GB: without the skip a run's memory climbs to its limit. Pages declaring more
// pixels are skipped after libtiff has read their directory.
constexpr std::uint64_t kLargestFuzzedPixels = std::uint64_t{1} << 18;

bool DeclaresHugePage(const std::uint8_t* data, std::size_t size) {
    kelvara::ImageStream stream(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::TiffFile file = kelvara::OpenTiffStream(&stream, "r");
    if (!file) return false;
    for (tdir_t page = 0; page < 2; ++page) {
        if (TIFFSetDirectory(file.Get(), page) == 0) break;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        TIFFGetField(file.Get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(file.Get(), TIFFTAG_IMAGELENGTH, &height);
        if (std::uint64_t{width} * height > kLargestFuzzedPixels) return true;
    }
    return false;
}

bool SamePicture(const kelvara::RasterImage& a, const kelvara::RasterImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel() ||
        a.HasAlphaPlane() != b.HasAlphaPlane()) {
        return false;
    }
    if (a.BitsPerPixel() == 24) return true;
    const auto pixelBytes = static_cast<std::size_t>(a.RowStride()) * static_cast<std::size_t>(a.Height());
    return std::memcmp(a.PaletteData(), b.PaletteData(), a.PaletteBytes()) == 0 &&
           std::memcmp(a.Row(0), b.Row(0), pixelBytes) == 0;
}

void DecodePage(const std::uint8_t* data, std::size_t size, int page) {
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::TiffCodec decoded;
    decoded.SetFrameIndex(page);
    if (!decoded.DecodeStream(&input)) return;
    if (page == 0) kelvara::fuzz::TrapUnlessHeaderTells(data, size, kelvara::ImageFormat::Tiff, decoded);

    kelvara::TiffCodec reread;
    if (!kelvara::fuzz::RewriteDecoded(decoded, reread) || !SamePicture(decoded, reread)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DeclaresHugePage(data, size)) return 0;
    DecodePage(data, size, 0);
    DecodePage(data, size, 1);
    return 0;
}
