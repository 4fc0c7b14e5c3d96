#include "publishing/container/JpegLayout.h"

#include <algorithm>
#include <array>

#include "imaging/JpegCodec.h"  // IsJpegFrameMarker, an inline test of the marker alone
#include "publishing/container/ResourceContainer.h"

namespace kelvara {

namespace {

constexpr int kStartOfImage = 0xD8;
constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;

// Markers that stand alone, without a length: the restart markers and TEM.
bool HasNoSegment(int marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

// Bytes of a source from its start, read in chunks, so scanning marker by marker costs no
// call per byte.
class ChunkReader {
public:
    explicit ChunkReader(const ByteSource& source) : source_(source) {}

    bool Byte(int& value) {
        if (next_ == used_) {
            const std::uint64_t size = source_.Size();
            if (chunkStart_ + used_ >= size) return false;
            chunkStart_ += used_;
            used_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - chunkStart_));
            next_ = 0;
            if (!source_.Read(chunkStart_, chunk_.data(), used_)) {
                used_ = 0;
                return false;
            }
        }
        value = chunk_[next_++];
        return true;
    }

    bool BigEndian16(int& value) {
        int high = 0, low = 0;
        if (!Byte(high) || !Byte(low)) return false;
        value = high << 8 | low;
        return true;
    }

    bool Skip(std::uint64_t count) {
        if (count <= used_ - next_) {
            next_ += static_cast<std::size_t>(count);
            return true;
        }
        const std::uint64_t target = chunkStart_ + next_ + count;
        if (target > source_.Size()) return false;
        chunkStart_ = target;
        used_ = next_ = 0;
        return true;
    }

private:
    static constexpr std::size_t kChunkSize = 4096;
    const ByteSource& source_;
    std::array<unsigned char, kChunkSize> chunk_{};
    std::uint64_t chunkStart_ = 0;  // where chunk_ starts in the source
    std::size_t used_ = 0;
    std::size_t next_ = 0;
};

// The next marker, found as libjpeg finds it: bytes that are not 0xFF are stepped over, so are
// fill bytes of 0xFF, and so is 0xFF 0x00, which stands for a data byte and is no marker.
bool NextMarker(ChunkReader& reader, int& marker) {
    int byte = 0;
    do {
        do {
            if (!reader.Byte(byte)) return false;
        } while (byte != 0xFF);
        do {
            if (!reader.Byte(byte)) return false;
        } while (byte == 0xFF);
    } while (byte == 0x00);
    marker = byte;
    return true;
}

bool ReadFrame(ChunkReader& reader, int marker, int length, JpegLayout& layout) {
    int precision = 0, count = 0;
    if (!reader.Byte(precision) || !reader.BigEndian16(layout.height) || !reader.BigEndian16(layout.width) ||
        !reader.Byte(count) || length != 8 + 3 * count) {
        return false;
    }
    layout.frameMarker = marker;
    layout.components.clear();
    for (int i = 0; i < count; ++i) {
        int id = 0, sampling = 0, table = 0;
        if (!reader.Byte(id) || !reader.Byte(sampling) || !reader.Byte(table)) return false;
        JpegComponentSampling component;
        component.horizontal = sampling >> 4;
        component.vertical = sampling & 0x0F;
        if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1 || component.vertical > 4) {
            return false;
        }
        layout.components.push_back(component);
    }
    return true;
}

std::int64_t RoundUp(std::int64_t value, std::int64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

std::int64_t JpegLayout::CoefficientBytes() const {
    int maxHorizontal = 1, maxVertical = 1;
    for (const JpegComponentSampling& component : components) {
        maxHorizontal = std::max(maxHorizontal, component.horizontal);
        maxVertical = std::max(maxVertical, component.vertical);
    }
    constexpr std::int64_t kBlockBytes = 64 * 2;
    std::int64_t bytes = 0;
    for (const JpegComponentSampling& component : components) {
        const std::int64_t blocksWide = (std::int64_t{width} * component.horizontal + 8 * maxHorizontal - 1) / (8 * maxHorizontal);
        const std::int64_t blocksHigh = (std::int64_t{height} * component.vertical + 8 * maxVertical - 1) / (8 * maxVertical);
        bytes += RoundUp(blocksWide, component.horizontal) * RoundUp(blocksHigh, component.vertical) * kBlockBytes;
    }
    return bytes;
}

bool ReadJpegLayout(const ByteSource& source, JpegLayout& layout) {
    layout = JpegLayout{};
    ChunkReader reader(source);
    int first = 0, second = 0;
    if (!reader.Byte(first) || !reader.Byte(second) || first != 0xFF || second != kStartOfImage) return false;
    for (;;) {
        int marker = 0, length = 0;
        if (!NextMarker(reader, marker) || marker == kEndOfImage) return false;
        if (HasNoSegment(marker)) continue;
        if (!reader.BigEndian16(length)) return false;
        // libjpeg reads a length shorter than its own two bytes as a segment of nothing.
        length = std::max(length, 2);
        if (IsJpegFrameMarker(marker)) {
            if (!ReadFrame(reader, marker, length, layout)) return false;
            continue;
        }
        if (marker == kStartOfScan) {
            return layout.frameMarker != 0 && reader.Byte(layout.firstScanComponents);
        }
        if (!reader.Skip(length - 2)) return false;
    }
}

}  // namespace kelvara
