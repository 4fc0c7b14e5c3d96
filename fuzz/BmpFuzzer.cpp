// libFuzzer target: arbitrary bytes through the BMP decoder; whatever decodes is written back
// and read again.
#include <cstddef>
#include <cstdint>

#include "fuzz/HeaderAgreement.h"
#include "fuzz/RewriteDecoded.h"
#include "imaging/BmpCodec.h"
#include "imaging/ImageStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::BmpCodec decoded;
    if (!decoded.DecodeStream(&input)) return 0;
    kelvara::fuzz::TrapUnlessHeaderTells(data, size, kelvara::ImageFormat::Bmp, decoded);
    kelvara::BmpCodec reread;
    if (!kelvara::fuzz::RewriteDecoded(decoded, reread) || reread.Width() != decoded.Width() ||
        reread.Height() != decoded.Height()) {
        __builtin_trap();
    }
    return 0;
}
