// Helpers of the player tests: photos made on the spot, and resources that fail to read.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <string>

#include "player/PackageResources.h"

namespace kelvara::test {

// A photo with four coloured quarters and a white diagonal, so a frame that is shifted,
// flipped or stretched differs from it.
inline QImage QuarteredPhoto(int width, int height) {
    QImage photo(width, height, QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(200, 30, 30));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 160, 40));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(40, 60, 210));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(230, 200, 40));
    painter.setPen(QPen(Qt::white, std::max(2, width / 40)));
    painter.drawLine(0, 0, width, height);
    return photo;
}

inline std::string EncodedPhoto(const QImage& photo, const char* format = "JPG", int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, format, quality);
    return bytes.toStdString();
}

// A JPEG whose frame header claims `width` x `height` while its data are those of a small
// picture: what a hostile package would carry to make the player allocate.
inline std::string JpegClaimingSize(std::uint16_t width, std::uint16_t height) {
    std::string bytes = EncodedPhoto(QuarteredPhoto(64, 48));
    const auto frame = bytes.find("\xFF\xC0");
    if (frame == std::string::npos) return {};
    // Marker, segment length (2), precision (1), then height and width, big-endian.
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 0xFF);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

// Resources that are listed but whose bytes cannot be read, as in a damaged file.
class UnreadableResources : public PackageResources {
public:
    bool Has(std::uint16_t) const override { return true; }
    bool Read(std::uint16_t, std::string&, std::string& error) const override {
        error = "checksum mismatch";
        return false;
    }
};

struct ChannelDifference {
    int largest = 0;
    double mean = 0;  // tolerates the few pixels JPEG rings at edges
};

// How far the colour channels of two images of one size lie apart.
inline ChannelDifference CompareChannels(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32), right = b.convertToFormat(QImage::Format_RGB32);
    ChannelDifference difference;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            for (const int channel : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))}) {
                difference.largest = std::max(difference.largest, channel);
                sum += channel;
            }
        }
    difference.mean = sum / (3.0 * left.width() * left.height());
    return difference;
}

inline int LargestChannelDifference(const QImage& a, const QImage& b) { return CompareChannels(a, b).largest; }
inline double MeanChannelDifference(const QImage& a, const QImage& b) { return CompareChannels(a, b).mean; }

}  // namespace kelvara::test
