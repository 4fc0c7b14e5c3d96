// What the tests of whole batch runs share: a window that records what a run posts, small
// pictures written in every format, snapshots of folders, and a fixture with a job over a
// scratch input folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/BatchMessages.h"
#include "engine/BatchReport.h"
#include "engine/BatchWorker.h"
#include "engine/JobRecord.h"
#include "platform/qt/Channel.h"
#include "tests/support/TestSupport.h"
#include "utilities/FolderScanner.h"
#include "utilities/TextFiles.h"

namespace kelvara {

// The run's messages as a failing check shows them, found by the test framework beside their
// types.
inline void PrintTo(const WM_BATCH_FILE_FAILED& m, std::ostream* out) { *out << "file-failed " << m.input << ": " << m.reason; }
inline void PrintTo(const WM_BATCH_WRITE_FAILED& m, std::ostream* out) { *out << "write-failed " << m.output << ": " << m.reason; }
inline void PrintTo(const WM_BATCH_FILE_DAMAGED& m, std::ostream* out) { *out << "damaged " << m.input << " " << m.output; }
inline void PrintTo(const WM_BATCH_THUMBNAIL_FAILED& m, std::ostream* out) {
    *out << "thumbnail-failed " << m.thumbnail << " of " << m.output << ": " << m.reason;
}
inline void PrintTo(const WM_BATCH_FOLDER_FAILED& m, std::ostream* out) {
    *out << "folder-failed " << m.folder << ": " << m.reason << (m.thumbnails ? " thumbnails " : " photos ") << m.notWritten;
}
inline void PrintTo(const WM_BATCH_FINISHED& m, std::ostream* out) {
    *out << "finished written " << m.outcome.written << " thumbnails " << m.outcome.thumbnails;
}

}  // namespace kelvara

namespace kelvara::test {

// One message a run posted.
using Received = std::variant<WM_BATCH_FILE_FAILED, WM_BATCH_WRITE_FAILED, WM_BATCH_FILE_DAMAGED,
                              WM_BATCH_THUMBNAIL_FAILED, WM_BATCH_FOLDER_FAILED, WM_BATCH_FINISHED>;

template <class M>
bool Is(const Received& message) {
    return std::holds_alternative<M>(message);
}

// A window of the test's own thread that records what a run posts to it.
class MessageLog {
public:
    MessageLog() {
        const auto record = [this](const auto& message) {
            received_.push_back(message);
            report_.Take(message);
        };
        inbox_.On<WM_BATCH_FINISHED>(record)
            .On<WM_BATCH_FILE_FAILED>(record)
            .On<WM_BATCH_WRITE_FAILED>(record)
            .On<WM_BATCH_FILE_DAMAGED>(record)
            .On<WM_BATCH_THUMBNAIL_FAILED>(record)
            .On<WM_BATCH_FOLDER_FAILED>(record);
    }

    WindowHandle Handle() const { return inbox_.Handle(); }

    // The run's messages gathered as a host gathers them.
    const BatchReport& Report() {
        QCoreApplication::sendPostedEvents();
        return report_;
    }

    // Every message posted so far.
    const std::vector<Received>& Delivered() {
        QCoreApplication::sendPostedEvents();
        return received_;
    }

    // The messages of type M posted so far.
    template <class M>
    std::vector<M> Of() {
        std::vector<M> found;
        for (const Received& message : Delivered()) {
            if (const M* typed = std::get_if<M>(&message)) found.push_back(*typed);
        }
        return found;
    }

private:
    std::vector<Received> received_;
    BatchReport report_;
    Inbox inbox_;
};

// A picture whose colour changes across it, so a resize or an effect shows.
inline void FillGradient(RasterImage& image) {
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            image.SetColorRefAt(x, y, MakeColorRef(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 90));
        }
    }
}

inline void WriteRgbImage(const std::string& path, ImageFormat format, int width, int height) {
    RasterImage image(width, height, 24, ImageFormat::Bmp);
    FillGradient(image);
    ASSERT_TRUE(image.SaveFile(path.c_str(), format)) << path;
}

// A paletted picture of a few strong colours, which any colour effect would change.
inline std::set<COLORREF> WritePalettedImage(const std::string& path, ImageFormat format, int width, int height) {
    RasterImage image(width, height, 8, ImageFormat::Bmp);
    const COLORREF colours[] = {MakeColorRef(255, 0, 0), MakeColorRef(0, 200, 0), MakeColorRef(0, 0, 255),
                                MakeColorRef(250, 250, 0)};
    for (int i = 0; i < 4; ++i) image.SetPaletteColorRef(static_cast<std::uint8_t>(i), colours[i]);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.SetIndexAt(x, y, static_cast<std::uint8_t>((x / 4 + y / 4) % 4));
    }
    EXPECT_TRUE(image.SaveFile(path.c_str(), format)) << path;
    return std::set<COLORREF>(std::begin(colours), std::end(colours));
}

inline std::set<COLORREF> ColoursOf(const std::string& path, ImageFormat format) {
    RasterImage image;
    std::set<COLORREF> colours;
    if (!image.LoadFile(path.c_str(), format)) return colours;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) colours.insert(RasterImage::QuadToColorRef(image.ColorAt(x, y)));
    }
    return colours;
}

inline void WriteGrayJpeg(const std::string& path, int width, int height) {
    RasterImage image(width, height, 8, ImageFormat::Bmp);
    image.SetGrayRamp();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.SetIndexAt(x, y, static_cast<std::uint8_t>(x * 3 + y));
    }
    ASSERT_TRUE(image.SaveFile(path.c_str(), ImageFormat::Jpeg));
}

// A JPEG frame header of three components sampled 2 x 2, 1 x 1, 1 x 1 (4:2:0).
inline std::string JpegColourFrame(int marker, int width, int height) {
    const char bytes[] = {'\xFF', static_cast<char>(marker), 0, 17, 8,
                          static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                          static_cast<char>(width >> 8), static_cast<char>(width & 0xFF),
                          3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    return std::string(bytes, sizeof bytes);
}

// A JPEG's start and the frame header of a colour picture of the size, and nothing more: no
// scan, so no decoder starts on it.
inline std::string JpegFrameOnly(int width, int height) {
    return std::string("\xFF\xD8", 2) + JpegColourFrame(0xC0, width, height);
}

// A JPEG's start, the frame header of a colour picture of the size and the header of a scan of
// its three components, and nothing of its picture: a header that claims what it likes, as
// libjpeg's header step reads it.
inline std::string JpegHeaderOnly(int width, int height) {
    const char scan[] = {'\xFF', '\xDA', 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    return JpegFrameOnly(width, height) + std::string(scan, sizeof scan);
}

struct Loaded {
    int width = 0;
    int height = 0;
    int bpp = 0;
};

inline Loaded LoadSize(const std::string& path, ImageFormat format) {
    RasterImage image;
    if (!image.LoadFile(path.c_str(), format)) return {};
    return {image.Width(), image.Height(), image.BitsPerPixel()};
}

inline std::map<std::string, std::string> SnapshotFolder(const std::string& folder) {
    std::map<std::string, std::string> files;
    FolderScanner scanner;
    std::string root = folder;
    scanner.SetRoot(root, false);
    for (const std::string& name : scanner.FileNames()) files[name] = ReadFile(folder + "/" + name);
    return files;
}

inline StringList FilesIn(const std::string& folder) {
    FolderScanner scanner;
    std::string root = folder;
    scanner.SetRoot(root, false);
    return scanner.FileNames();
}

// A run over the scratch folder `input` into `output` and `thumbs`, reporting to `log` and
// `state`: 50 %, 20-pixel JPEG thumbnails, quality 80.
class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = root / "in";
        output = root / "out";
        thumbs = root / "thumbs";
        ASSERT_TRUE(CreateFolder(input));
        state.progress = 0;
        job.notifyWindow = log.Handle();
        job.inputDirectory = input;
        job.outputDirectory = output;
        job.thumbDirectory = thumbs;
        job.runState = &state;
        job.percent = 50;
        job.thumbSize = 20;
        job.quality = 80;
        job.thumbType = "JPEG";
    }

    void Run() { ProcessBatchThread(&job); }

    TempDir root;
    std::string input;
    std::string output;
    std::string thumbs;
    BatchRunState state;
    MessageLog log;
    JobRecord job;
};

}  // namespace kelvara::test
