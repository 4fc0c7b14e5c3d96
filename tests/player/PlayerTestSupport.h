// Helpers of the player tests: package files written piece by piece, resources that fail to
// read, and images compared channel by channel (the photos come from JpegTestPhotos.h).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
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
#include "player/PlayerImage.h"
#include "publishing/ResourceFiles.h"
#include "publishing/container/ResourceContainer.h"
#include "tests/publishing/JpegTestPhotos.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {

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

// A copy of the player holding `photos` as resources 500, 501, ... and, for a slide show, the
// marker; written by the program's own resource writer, as the packages are.
inline std::string PlayerPackageFile(const TempDir& folder, const std::string& name, bool slideShow,
                              const std::vector<std::string>& photos) {
    const std::string path = folder / name;
    WriteFile(path, ReadFile(KELVARA_PLAYER_PROGRAM));
    ::chmod(path.c_str(), 0755);
    std::string error;
    if (slideShow) {
        EXPECT_TRUE(EmbedResourceString(path, 333, "slideshow", {}, &error)) << error;
    }
    for (std::size_t i = 0; i < photos.size(); ++i)
        EXPECT_TRUE(EmbedResourceBytes(path, static_cast<std::uint16_t>(500 + i), photos[i], {}, &error)) << error;
    return path;
}

// Resources that are listed but whose bytes cannot be read, as in a damaged file.
class UnreadableResources : public PackageResources {
public:
    bool Has(std::uint16_t) const override { return true; }
    std::unique_ptr<ByteSource> Open(std::uint16_t, std::uint64_t, std::string& error) const override {
        error = "checksum mismatch";
        return nullptr;
    }
};

// The bytes of another source, counted as they are read: how tests see what the player reads,
// and how often, whatever the time it takes. Past `budget` bytes every read fails, so a
// player that reads a block again and again ends at once instead of after minutes.
class CountingByteSource : public ByteSource {
public:
    struct Counts {
        std::uint64_t bytes = 0;
        std::uint64_t readsAtWatched = 0;  // reads that start at `watched`
        std::uint64_t watched = UINT64_MAX;
        std::uint64_t budget = UINT64_MAX;
    };

    CountingByteSource(const ByteSource& inner, Counts& counts) : inner_(inner), counts_(counts) {}
    std::uint64_t Size() const override { return inner_.Size(); }
    bool Read(std::uint64_t offset, void* buffer, std::size_t size) const override {
        counts_.bytes += size;
        counts_.readsAtWatched += offset == counts_.watched ? 1 : 0;
        return counts_.bytes <= counts_.budget && inner_.Read(offset, buffer, size);
    }

private:
    const ByteSource& inner_;
    Counts& counts_;
};

// The player's own lines of its standard error, without what Qt says about the environment.
inline std::string PlayerLines(const std::string& errors) {
    std::string lines;
    for (const QString& line : QString::fromStdString(errors).split('\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("kelvara-player:"))) lines += line.toStdString() + "\n";
    return lines;
}

// The player's pictures beside the toolkit's, which the tests make their photos with and compare
// against.
inline QImage ToQImage(const PlayerImage& image) {
    if (image.IsNull()) return {};
    QImage converted(image.Width(), image.Height(), QImage::Format_RGB32);
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(converted.scanLine(y), image.Row(y), static_cast<std::size_t>(image.Width()) * sizeof(PlayerPixel));
    return converted;
}
inline PlayerImage FromQImage(const QImage& image) {
    if (image.isNull()) return {};
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    PlayerImage converted(opaque.width(), opaque.height());
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x) converted.Row(y)[x] = opaque.pixel(x, y) | 0xFF000000u;
    return converted;
}
inline PlayerSize ToPlayerSize(QSize size) { return {size.width(), size.height()}; }
inline QSize ToQSize(PlayerSize size) { return {size.width, size.height}; }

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
