#include "player/PhotoDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace kelvara {

namespace {

// The decoder's allocation limit in whole megabytes for `maxPixels` 32-bit pixels, rounded up.
int AllocationLimitMegabytes(std::int64_t maxPixels) {
    const std::int64_t bytes = maxPixels * 4;
    return static_cast<int>((bytes + (1 << 20) - 1) >> 20);
}

}  // namespace

bool DecodePhoto(std::string_view bytes, QImage& photo, std::string& error, std::int64_t maxPixels) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(AllocationLimitMegabytes(maxPixels));

    // size() reads only the header.
    const QSize declared = reader.size();
    if (declared.isValid()) {
        const std::int64_t pixels = std::int64_t{declared.width()} * declared.height();
        if (pixels > maxPixels) {
            error = "picture of " + std::to_string(declared.width()) + " x " + std::to_string(declared.height()) +
                    " pixels exceeds the limit of " + std::to_string(maxPixels) + " pixels";
            return false;
        }
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        error = "cannot decode picture: " + reader.errorString().toStdString();
        return false;
    }
    if (std::int64_t{decoded.width()} * decoded.height() > maxPixels) {
        error = "decoded picture exceeds the limit of " + std::to_string(maxPixels) + " pixels";
        return false;
    }
    photo = std::move(decoded);
    return true;
}

}  // namespace kelvara
