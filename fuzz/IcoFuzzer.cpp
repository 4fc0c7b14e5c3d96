// libFuzzer target: arbitrary bytes through the icon decoder, for the first and the second
// icon of the file; whatever decodes and fits an icon is written back and read again.
#include <cstddef>
#include <cstdint>

#include "fuzz/RewriteDecoded.h"
#include "imaging/IcoCodec.h"
#include "imaging/ImageStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int frame = 0; frame < 2; ++frame) {
        kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
        kelvara::IcoCodec decoded;
        decoded.SetFrameIndex(frame);
        if (!decoded.DecodeStream(&input)) continue;
        // Only icons of up to 8 bits and below 256 pixels a side are written.
        if (decoded.BitsPerPixel() > 8 || decoded.Width() >= 256 || decoded.Height() >= 256) continue;
        kelvara::IcoCodec reread;
        if (!kelvara::fuzz::RewriteDecoded(decoded, reread) || reread.Width() != decoded.Width() ||
            reread.Height() != decoded.Height() || reread.BitsPerPixel() != decoded.BitsPerPixel()) {
            __builtin_trap();
        }
    }
    return 0;
}
