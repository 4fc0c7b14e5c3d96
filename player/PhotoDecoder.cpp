#include "player/PhotoDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "player/FrameRenderer.h"
#include "player/JpegLayout.h"

namespace kelvara {

namespace {

// The decoder's allocation limit in whole megabytes for `maxPixels` 32-bit pixels, rounded up.
int AllocationLimitMegabytes(std::int64_t maxPixels) {
    const std::int64_t bytes = maxPixels * 4;
    return static_cast<int>((bytes + (1 << 20) - 1) >> 20);
}

std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The checks that need only the markers before the first scan.
bool CheckLayout(const JpegLayout& layout, std::int64_t maxPixels, std::string& error) {
    if (std::int64_t{layout.width} * layout.height > maxPixels) {
        error = "picture of " + SizeText(layout.width, layout.height) + " exceeds the limit of " +
                std::to_string(maxPixels) + " pixels";
        return false;
    }
    if (layout.DecodedFromBufferedCoefficients() && layout.CoefficientBytes() > kMaxBufferedCoefficientBytes) {
        error = "picture of " + SizeText(layout.width, layout.height) + " in several scans would need " +
                std::to_string(layout.CoefficientBytes() >> 20) + " MB to decode, more than the " +
                std::to_string(kMaxBufferedCoefficientBytes >> 20) + " MB allowed";
        return false;
    }
    return true;
}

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
    JpegLayout layout;
    if (!ReadJpegLayout(device, layout)) {
        error = "cannot decode picture: not a JPEG file, or one cut before its picture";
        return false;
    }
    if (!CheckLayout(layout, maxPixels, error) || !device.seek(start)) {
        if (error.empty()) error = "cannot decode picture: cannot read it again";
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
