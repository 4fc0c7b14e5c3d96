// Helpers of the player tests: photos made on the spot, package files written piece by piece,
// and resources that fail to read.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "player/PackageResources.h"
#include "publishing/container/ResourceContainer.h"
#include "tests/support/TestSupport.h"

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

// A player file written piece by piece: the player itself, data blocks where they are put
// (what lies between stays a hole, so gigabytes cost no disk), then the records and trailer.
class PackageFile {
public:
    explicit PackageFile(std::string path) : path_(std::move(path)) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        Append(ReadFile(KELVARA_PLAYER_PROGRAM));
        directory_.containerStart = end_;
    }
    ~PackageFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }

    std::uint64_t End() const { return end_; }
    void LeaveHole(std::uint64_t size) { end_ += size; }

    // Writes the bytes at the end; their offset.
    std::uint64_t Append(std::string_view bytes) {
        const std::uint64_t offset = end_;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                           static_cast<off_t>(offset + done));
            if (wrote <= 0) {
                ADD_FAILURE() << "cannot write " << path_ << ": " << std::strerror(errno);
                return offset;
            }
            done += static_cast<std::size_t>(wrote);
        }
        end_ += bytes.size();
        return offset;
    }

    void Record(std::uint16_t type, std::uint16_t name, std::uint64_t offset, std::uint32_t size, std::uint32_t crc) {
        ResourceEntry entry;
        entry.type = type;
        entry.name = name;
        entry.offset = offset;
        entry.size = size;
        entry.crc = crc;
        directory_.entries.push_back(std::move(entry));
    }
    // A resource whose type and name are `id`, of bytes written now.
    void Add(std::uint16_t id, std::string_view bytes) {
        const std::uint64_t offset = Append(bytes);
        Record(id, id, offset, static_cast<std::uint32_t>(bytes.size()), ResourceCrc(0, bytes));
    }

    // The records and the trailer; the file is complete.
    const std::string& Finish() {
        Append(EncodeResourceDirectory(directory_, end_));
        return path_;
    }
    // Ends the file with a hole of `size` bytes and a trailer that declares the hole its
    // directory (of one entry): a directory a reader must refuse by its size alone.
    const std::string& FinishWithDirectoryOf(std::uint32_t size) {
        LeaveHole(size);
        std::string trailer = EncodeResourceDirectory(ResourceDirectory{directory_.containerStart, {}}, end_ - size);
        PutLittleEndian(trailer, 12, 1);     // one entry
        PutLittleEndian(trailer, 32, size);  // directory size
        Append(trailer);
        return path_;
    }

private:
    static void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    }

    std::string path_;
    int descriptor_ = -1;
    std::uint64_t end_ = 0;
    ResourceDirectory directory_;
};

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

// Resources that are listed but whose bytes cannot be read, as in a damaged file.
class UnreadableResources : public PackageResources {
public:
    bool Has(std::uint16_t) const override { return true; }
    std::unique_ptr<QIODevice> Open(std::uint16_t, std::uint64_t, std::string& error) const override {
        error = "checksum mismatch";
        return nullptr;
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
