// libFuzzer target: arbitrary bytes through the PNG decoder; whatever decodes is written
// back and read again, so the encoder sees every shape the decoder can produce.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "fuzz/HeaderAgreement.h"
#include "fuzz/RewriteDecoded.h"
#include "imaging/ImageStream.h"
#include "imaging/PngCodec.h"

namespace {

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// Mutations almost never keep a chunk's CRC right, and libpng rejects a critical chunk with a
// wrong one; the CRCs are recomputed so the fuzzer reaches the decoding behind them.
std::vector<std::uint8_t> WithFixedChunkCrcs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    std::size_t position = 8;
    while (size - position >= 12 && position < size) {
        const std::uint64_t length = BigEndian32(bytes.data() + position);
        if (length > size - position - 12) break;
        const std::uint8_t* typeAndData = bytes.data() + position + 4;
        const auto crc = static_cast<std::uint32_t>(crc32(0, typeAndData, static_cast<uInt>(length + 4)));
        std::uint8_t* stored = bytes.data() + position + 8 + length;
        stored[0] = static_cast<std::uint8_t>(crc >> 24);
        stored[1] = static_cast<std::uint8_t>(crc >> 16);
        stored[2] = static_cast<std::uint8_t>(crc >> 8);
        stored[3] = static_cast<std::uint8_t>(crc);
        position += 12 + length;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes = WithFixedChunkCrcs(data, size);
    kelvara::ImageStream input(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    kelvara::PngCodec decoded;
    if (!decoded.DecodeStream(&input)) return 0;
    kelvara::fuzz::TrapUnlessHeaderTells(bytes.data(), bytes.size(), kelvara::ImageFormat::Png, decoded);

    // The rewritten file must give back exactly the picture that was decoded.
    kelvara::PngCodec reread;
    if (!kelvara::fuzz::RewriteDecoded(decoded, reread) || !kelvara::fuzz::SamePicture(decoded, reread)) {
        __builtin_trap();
    }
    return 0;
}
