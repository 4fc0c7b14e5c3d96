/*
 * Walks a JPEG stream's markers up to its first scan, recording the frame marker, the width and
 * height, each component's sampling factors and the first scan's component count. From those it
 * estimates the bytes needed to hold the whole picture's DCT coefficients. ReadJpegLayout drives a
 * ChunkReader that reads the device 4096 bytes at a time. NextMarker finds each marker, ReadFrame
 * parses a frame segment, and every other segment is skipped by its length. At the start of scan
 * the reader puts back its read-ahead, so the device is left just after the scan header's
 * component count.
 */
#include "player/JpegLayout.h"

#include <algorithm>

#include "imaging/JpegCodec.h"  // IsJpegFrameMarker, an inline test of the marker alone

namespace kelvara {

namespace {

constexpr int kStartOfImage = 0xD8;
constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;

// Markers that stand alone, without a length: the restart markers and TEM.
bool HasNoSegment(int marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

// Bytes of a device in chunks, so scanning marker by marker costs no call per byte.
class ChunkReader {
public:
    explicit ChunkReader(QIODevice& device) : device_(device) {}

    bool Byte(int& value) {
        // When the chunk is used up it is refilled; an empty read ends the data and Byte returns
        // false, leaving value untouched.
        if (next_ == chunk_.size()) {
            chunk_ = device_.read(kChunkSize);
            next_ = 0;
            if (chunk_.isEmpty()) return false;
        }
        // The cast through unsigned char makes bytes 0x80 to 0xFF come out as 128 to 255, not as
        // negative values.
        value = static_cast<unsigned char>(chunk_[next_++]);
        return true;
    }

    bool BigEndian16(int& value) {
        int high = 0, low = 0;
        if (!Byte(high) || !Byte(low)) return false;
        // Example: bytes 0x01 0xE0 give 480.
        value = high << 8 | low;
        return true;
    }

    bool Skip(qint64 count) {
        const qint64 buffered = chunk_.size() - next_;
        if (count <= buffered) {
            next_ += count;
            return true;
        }
        // The device already stands after the whole buffered chunk, so only the part of the skip
        // beyond the buffer is added to its position.
        const qint64 target = device_.pos() + (count - buffered);
        chunk_.clear();
        next_ = 0;
        // A target past the device's size fails instead of seeking beyond the end.
        return target <= device_.size() && device_.seek(target);
    }

    // Puts back what was read ahead, so the device stands right after the bytes taken.
    void Release() {
        // Seeking back by the unread count leaves the device right after the last byte handed out.
        if (next_ < chunk_.size()) device_.seek(device_.pos() - (chunk_.size() - next_));
        chunk_.clear();
        next_ = 0;
    }

private:
    static constexpr qint64 kChunkSize = 4096;
    QIODevice& device_;
    QByteArray chunk_;
    qint64 next_ = 0;
};

// The next marker: any bytes that are not 0xFF are stepped over, as libjpeg does, and so are
// fill bytes of 0xFF.
bool NextMarker(ChunkReader& reader, int& marker) {
    int byte = 0;
    do {
        if (!reader.Byte(byte)) return false;
    } while (byte != 0xFF);
    do {
        if (!reader.Byte(byte)) return false;
    } while (byte == 0xFF);
    // Example: FF FF D8 gives 0xD8.
    marker = byte;
    return true;
}

bool ReadFrame(ChunkReader& reader, int marker, int length, JpegLayout& layout) {
    int precision = 0, count = 0;
    // The length counts its own 2 bytes, the precision (1), the height and width (2 each), the
    // count (1) and 3 bytes per component: for three components that is 8 + 9 = 17.
    if (!reader.Byte(precision) || !reader.BigEndian16(layout.height) || !reader.BigEndian16(layout.width) ||
        !reader.Byte(count) || length != 8 + 3 * count) {
        return false;
    }
    // A later frame segment replaces the values of an earlier one.
    layout.frameMarker = marker;
    layout.components.clear();
    for (int i = 0; i < count; ++i) {
        int id = 0, sampling = 0, table = 0;
        if (!reader.Byte(id) || !reader.Byte(sampling) || !reader.Byte(table)) return false;
        JpegComponentSampling component;
        // Example: a sampling byte of 0x21 means 2 horizontal and 1 vertical.
        component.horizontal = sampling >> 4;
        component.vertical = sampling & 0x0F;
        if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1 || component.vertical > 4) {
            return false;
        }
        layout.components.push_back(component);
    }
    return true;
}

// Example: RoundUp(13, 2) = 14.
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
        // Blocks across equals ceil(width * h / (8 * maxH)); with width 1000, 2x2 luma and 1x1
        // chroma, luma gives ceil(2000/16) = 125 and chroma gives ceil(1000/16) = 63.
        const std::int64_t blocksWide = (std::int64_t{width} * component.horizontal + 8 * maxHorizontal - 1) / (8 * maxHorizontal);
        const std::int64_t blocksHigh = (std::int64_t{height} * component.vertical + 8 * maxVertical - 1) / (8 * maxVertical);
        // Block counts are padded to whole sampling units (luma 125 becomes 126, chroma stays 63),
        // and each block takes 64 coefficients of 2 bytes.
        bytes += RoundUp(blocksWide, component.horizontal) * RoundUp(blocksHigh, component.vertical) * kBlockBytes;
    }
    return bytes;
}

bool ReadJpegLayout(QIODevice& device, JpegLayout& layout) {
    // The reset means no values from an earlier call remain.
    layout = JpegLayout{};
    ChunkReader reader(device);
    int first = 0, second = 0;
    if (!reader.Byte(first) || !reader.Byte(second) || first != 0xFF || second != kStartOfImage) return false;
    for (;;) {
        int marker = 0, length = 0;
        // Reaching the end of the image before any scan counts as failure.
        if (!NextMarker(reader, marker) || marker == kEndOfImage) return false;
        // Restart and TEM markers carry no length, so the loop moves straight to the next marker.
        if (HasNoSegment(marker)) continue;
        if (!reader.BigEndian16(length) || length < 2) return false;
        if (IsJpegFrameMarker(marker)) {
            if (!ReadFrame(reader, marker, length, layout)) return false;
            continue;
        }
        if (marker == kStartOfScan) {
            // A scan with no frame before it is refused, since frameMarker stays 0 until ReadFrame
            // succeeds.
            if (layout.frameMarker == 0 || !reader.Byte(layout.firstScanComponents)) return false;
            reader.Release();
            return true;
        }
        // The segment body is the length minus its own two bytes.
        if (!reader.Skip(length - 2)) return false;
    }
}

}  // namespace kelvara
