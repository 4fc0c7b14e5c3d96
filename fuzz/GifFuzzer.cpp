// libFuzzer target: arbitrary bytes through the GIF decoder, for the first and the second
// frame (the second composites over the first); whatever decodes is written back and read
// again.
#include <cstddef>
#include <cstdint>

#include "fuzz/HeaderAgreement.h"
#include "imaging/GifCodec.h"
#include "fuzz/RewriteDecoded.h"
#include "imaging/ImageStream.h"

namespace {

// A frame has the size its descriptor declares even when its data is cut short (the rows
// decoded are kept), and the round trip encodes every pixel again: a frame of 100 million
// pixels from 90 bytes takes seconds. Inputs declaring larger frames are skipped after a walk
// over the block structure.
constexpr std::uint64_t kLargestFuzzedPixels = std::uint64_t{1} << 16;

class ByteWalker {
public:
    ByteWalker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Has(std::size_t count) const { return size_ - position_ >= count; }
    int Next() { return Has(1) ? data_[position_++] : -1; }
    const std::uint8_t* Take(std::size_t count) {
        if (!Has(count)) return nullptr;
        position_ += count;
        return data_ + position_ - count;
    }
    bool SkipSubBlocks() {
        for (int count = Next(); count > 0; count = Next()) {
            if (Take(static_cast<std::size_t>(count)) == nullptr) return false;
        }
        return Has(0);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

bool DeclaresHugeFrame(const std::uint8_t* data, std::size_t size) {
    ByteWalker walker(data, size);
    const std::uint8_t* screen = walker.Take(13);
    if (screen == nullptr) return false;
    if ((screen[10] & 0x80) != 0 && walker.Take(std::size_t{3} << ((screen[10] & 7) + 1)) == nullptr) return false;
    for (int introducer = walker.Next(); introducer >= 0 && introducer != 0x3B; introducer = walker.Next()) {
        if (introducer == 0x21) {
            if (walker.Next() < 0 || !walker.SkipSubBlocks()) return false;
        } else if (introducer == 0x2C) {
            const std::uint8_t* descriptor = walker.Take(9);
            if (descriptor == nullptr) return false;
            const std::uint64_t width = descriptor[4] | (descriptor[5] << 8);
            const std::uint64_t height = descriptor[6] | (descriptor[7] << 8);
            if (width * height > kLargestFuzzedPixels) return true;
            if ((descriptor[8] & 0x80) != 0 && walker.Take(std::size_t{3} << ((descriptor[8] & 7) + 1)) == nullptr) {
                return false;
            }
            if (walker.Next() < 0 || !walker.SkipSubBlocks()) return false;
        }
    }
    return false;
}

void DecodeAndRewrite(const std::uint8_t* data, std::size_t size, int frame) {
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::GifCodec decoded;
    decoded.SetFrameIndex(frame);
    if (!decoded.DecodeStream(&input)) return;
    if (frame == 0) kelvara::fuzz::TrapUnlessHeaderTells(data, size, kelvara::ImageFormat::Gif, decoded);

    // The rewritten file must give back exactly the picture that was decoded.
    kelvara::GifCodec reread;
    if (!kelvara::fuzz::RewriteDecoded(decoded, reread) || !kelvara::fuzz::SamePicture(decoded, reread)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DeclaresHugeFrame(data, size)) return 0;
    DecodeAndRewrite(data, size, 0);
    DecodeAndRewrite(data, size, 1);
    return 0;
}
