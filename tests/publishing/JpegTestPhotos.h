// JPEG photos made on the spot for the tests of the player and of the packages that carry it:
// pictures drawn with Qt, files of any declared size, and files laid out in scans the way a
// camera or an editor may write them (libjpeg, through the codec tests' LibjpegEncode).
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <string>

#include "tests/imaging/LibjpegReference.h"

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

// Detail in every block, so a coefficient that changed, or a part left undecoded, shows in
// the pixels.
inline QImage DetailedPhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
    return image;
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

// A baseline grey JPEG of any size whose every block is flat mid-grey: one-code Huffman
// tables make each block two zero bits, so 100 megapixels take 390 KB. With `progressive`
// the frame header says so and the data are not meant to decode.
inline std::string FlatGreyJpeg(std::uint16_t width, std::uint16_t height, bool progressive = false) {
    auto segment = [](int marker, std::string body) {
        const std::size_t length = body.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)} + body;
    };
    std::string jpeg = "\xFF\xD8";
    jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));  // quantisation table 0, all 1
    jpeg += segment(progressive ? 0xC2 : 0xC0,
                    std::string{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                                static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), 1, 1, 0x11, 0});
    std::string oneCode(17, '\0');
    oneCode[1] = 1;  // one code of length 1 ...
    jpeg += segment(0xC4, '\x00' + oneCode.substr(1) + std::string(1, '\0'));  // DC: category 0
    jpeg += segment(0xC4, '\x10' + oneCode.substr(1) + std::string(1, '\0'));  // AC: end of block
    jpeg += segment(0xDA, std::string{1, 1, 0x00, 0, 63, 0});
    const std::uint64_t blocks = std::uint64_t{(width + 7u) / 8} * ((height + 7u) / 8);
    const std::uint64_t bits = 2 * blocks;
    std::string data((bits + 7) / 8, '\0');
    if (bits % 8 != 0) data.back() = static_cast<char>(0xFF >> (bits % 8));  // padding with 1 bits
    return jpeg + data + "\xFF\xD9";
}

// How a picture's coefficients are laid out in scans.
enum class JpegScans {
    Baseline,          // one scan of all components
    Progressive,       // libjpeg's progressive script
    ComponentPerScan,  // sequential, each component in a scan of its own
};

// `photo` written by libjpeg in the given scans; the luma is sampled `lumaSampling` times as
// finely as the chroma each way (1: 4:4:4, 2: 4:2:0, 4: more than one scan of all components
// may hold). A grey image (Format_Grayscale8) is written as one component.
inline std::string LibjpegPhoto(const QImage& photo, JpegScans scans, int lumaSampling = 2, int quality = 90) {
    const bool grey = photo.format() == QImage::Format_Grayscale8;
    const QImage rows = grey ? photo : photo.convertToFormat(QImage::Format_RGB888);
    LibjpegInput input;
    input.width = rows.width();
    input.height = rows.height();
    input.components = grey ? 1 : 3;
    input.inputSpace = grey ? JCS_GRAYSCALE : JCS_RGB;
    input.quality = quality;
    input.progressive = scans == JpegScans::Progressive;
    for (int i = 0; scans == JpegScans::ComponentPerScan && i < input.components; ++i) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.component_index[0] = i;
        scan.Se = 63;
        input.scans.push_back(scan);
    }
    if (!grey) input.lumaH = input.lumaV = lumaSampling;
    const std::size_t rowBytes = static_cast<std::size_t>(input.width) * input.components;
    input.samples.resize(rowBytes * input.height);
    for (int y = 0; y < input.height; ++y) std::memcpy(input.samples.data() + rowBytes * y, rows.constScanLine(y), rowBytes);
    return LibjpegEncode(input);
}

// The JPEG with a segment put right after its start-of-image marker.
inline std::string WithSegment(const std::string& jpeg, int marker, const std::string& body) {
    const std::size_t length = body.size() + 2;
    return jpeg.substr(0, 2) +
           std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
           body + jpeg.substr(2);
}

// An EXIF block saying the picture is stored turned a quarter to the left, so it shows turned
// a quarter to the right (orientation 6).
inline std::string TurnedRightExif() {
    const std::string tiff("MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                           "\x00\x00\x00\x00", 26);
    return std::string("Exif\0\0", 6) + tiff;
}

}  // namespace kelvara::test
