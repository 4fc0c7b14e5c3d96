#include "player/PhotoDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>

#include "player/FrameRenderer.h"
#include "publishing/container/ResourceContainer.h"

namespace kelvara {

namespace {

// The decoder's allocation limit in whole megabytes for `maxPixels` 32-bit pixels, rounded up.
int AllocationLimitMegabytes(std::int64_t maxPixels) {
    const std::int64_t bytes = maxPixels * 4;
    return static_cast<int>((bytes + (1 << 20) - 1) >> 20);
}

// The bytes of a random-access device from its current position, for the rule's reader.
class DeviceByteSource : public ByteSource {
public:
    explicit DeviceByteSource(QIODevice& device) : device_(device), start_(device.pos()) {}

    std::uint64_t Size() const override {
        return static_cast<std::uint64_t>(std::max<qint64>(0, device_.size() - start_));
    }
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const override {
        if (offset > Size() || Size() - offset < size) return false;
        if (!device_.seek(start_ + static_cast<qint64>(offset))) return false;
        return device_.read(static_cast<char*>(buffer), static_cast<qint64>(size)) == static_cast<qint64>(size);
    }

private:
    QIODevice& device_;
    qint64 start_;
};

bool TurnsAQuarter(QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// Qt's allocation limit belongs to the process, not to the reader it is set through: it holds
// for this decoding and is put back after it, so no later image read of the process (an icon,
// a screenshot read back) meets a package's limit.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(int megabytes) : previous_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~ScopedAllocationLimit() { QImageReader::setAllocationLimit(previous_); }
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    int previous_;
};

}  // namespace

QSize DecodedPhotoSize(QSize stored, QSize frame) {
    if (frame.isEmpty() || (stored.width() <= frame.width() && stored.height() <= frame.height())) return stored;
    return FitPhotoRect(stored, frame).size();
}

bool DecodePhoto(QIODevice& device, QSize frame, QImage& photo, std::string& error, std::int64_t maxPixels) {
    const qint64 start = device.pos();
    PlayerPhotoLimits limits;
    limits.maxPixels = maxPixels;
    const PlayerPhotoCheck check = CheckPlayerPhoto(DeviceByteSource(device), limits);
    if (check.verdict != PlayerPhotoVerdict::Shown) {
        error = check.error;
        return false;
    }
    if (!device.seek(start)) {
        error = "cannot decode picture: cannot read it again";
        return false;
    }

    QImageReader reader(&device, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    const ScopedAllocationLimit limit(AllocationLimitMegabytes(maxPixels));
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The frame is upright; the scaled size applies to the picture as stored.
        const bool turned = TurnsAQuarter(reader.transformation());
        const QSize shown = DecodedPhotoSize(turned ? stored.transposed() : stored, frame);
        const QSize scaled = turned ? shown.transposed() : shown;
        if (scaled != stored) reader.setScaledSize(scaled);
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        error = "cannot decode picture: " + reader.errorString().toStdString();
        return false;
    }
    photo = std::move(decoded);
    return true;
}

bool DecodePhoto(std::string_view bytes, QImage& photo, std::string& error, std::int64_t maxPixels) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return DecodePhoto(buffer, QSize(), photo, error, maxPixels);
}

}  // namespace kelvara
