#include "engine/ShellThumbnails.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <cstdio>
#include <memory>
#include <optional>

#include "engine/PackedDib.h"
#include "engine/PhotoImage.h"
#include "engine/PictureSize.h"
#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/AtomicFile.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "utilities/FolderScanner.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A bare, visible file name: hidden files have no thumbnail, and a name must not lead
// out of its folder.
bool IsPlainVisibleName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find(kPathSeparator) == std::string::npos;
}

// The files of the folder whose names equal fileName ignoring case, in listing order.
StringList FilesNamedIgnoringCase(const std::string& folder, const std::string& fileName) {
    FolderScanner scanner;
    std::string root = folder;
    scanner.SetRoot(root, false);
    StringList matches;
    for (const std::string& listed : scanner.FileNames()) {
        if (IsPlainVisibleName(listed) && EqualsNoCase(listed, fileName)) matches.push_back(JoinPath(folder, listed));
    }
    return matches;
}

struct FittedSize {
    int width = 0;
    int height = 0;
};

// The picture's size fitted inside the box, aspect kept, never enlarged, no side below 1.
FittedSize FitInside(int width, int height, int boxWidth, int boxHeight) {
    if (width <= boxWidth && height <= boxHeight) return {width, height};
    const std::int64_t w = width;
    const std::int64_t h = height;
    if (w * boxHeight >= h * boxWidth) {
        const std::int64_t fitted = (2 * h * boxWidth + w) / (2 * w);  // rounded
        return {boxWidth, static_cast<int>(std::max<std::int64_t>(1, fitted))};
    }
    const std::int64_t fitted = (2 * w * boxHeight + h) / (2 * h);
    return {static_cast<int>(std::max<std::int64_t>(1, fitted)), boxHeight};
}

// The largest reduction libjpeg can decode at (1/8, 1/4, 1/2) whose picture still covers the
// fitted size, so the final resize only shrinks.
int JpegScaleDenominator(int width, int height, const FittedSize& fitted) {
    for (const int denominator : {8, 4, 2}) {
        const int scaledWidth = (width + denominator - 1) / denominator;
        const int scaledHeight = (height + denominator - 1) / denominator;
        if (scaledWidth >= fitted.width && scaledHeight >= fitted.height) return denominator;
    }
    return 1;
}

// Loads the picture, a JPEG reduced as far as the thumbnail allows, and gives the thumbnail's
// size, fitted from the stored size where that is known so the reduction does not shift it.
std::optional<FittedSize> LoadReduced(const std::string& path, ImageFormat format, const SIZE& size,
                                      PhotoImage& image) {
    if (format == ImageFormat::Jpeg) {
        // One opening for the header step and the reduced decode that follows it.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        const std::optional<SIZE> stored = file ? ReadJpegPictureSize(file.get()) : std::nullopt;
        if (stored) {
            const int width = stored->cx;
            const int height = stored->cy;
            const FittedSize fitted = FitInside(width, height, size.cx, size.cy);
            std::rewind(file.get());
            ImageStream stream(file.get());
            if (DecodeJpegScaled(&stream, JpegScaleDenominator(width, height, fitted), image) &&
                image.Width() >= fitted.width && image.Height() >= fitted.height) {
                return fitted;
            }
        }
    }
    // Other formats, and files whose contents are not what their format says (the loader
    // tries them as BMP too).
    if (!image.LoadAs(path, format) || !image.HasPixels()) return std::nullopt;
    return FitInside(image.Width(), image.Height(), size.cx, size.cy);
}

}  // namespace

BitmapHandle ExtractShellThumbnail(const std::string& path, const SIZE& size, std::uint32_t /*colourDepth*/) {
    const std::optional<ImageFormat> format = ImageFormatFromPath(path);
    if (!format) return {};
    return MakeFileThumbnail(path, *format, size);
}

BitmapHandle MakeFileThumbnail(const std::string& path, ImageFormat format, const SIZE& size) {
    if (size.cx <= 0 || size.cy <= 0 || !IsRegularFile(path)) return {};
    PhotoImage image;
    const std::optional<FittedSize> fitted = LoadReduced(path, format, size, image);
    if (!fitted) return {};
    if ((fitted->width != image.Width() || fitted->height != image.Height()) &&
        !image.Rescale(fitted->width, fitted->height, RescaleMode::Smooth)) {
        return {};
    }
    QImage picture = ToScreenImage(image);
    if (picture.isNull()) return {};
    return BitmapHandle(std::move(picture));
}

BitmapHandle FindShellThumbnail(const std::string& folder, const std::string& fileName, const SIZE& size,
                                std::uint32_t colourDepth) {
    if (!IsPlainVisibleName(fileName) || size.cx <= 0 || size.cy <= 0) return {};
    // The exact name first: a run asks for the files it has just written, and listing the
    // folder for each would make the run quadratic in its number of files.
    const std::string exact = JoinPath(folder, fileName);
    if (IsRegularFile(exact)) return ExtractShellThumbnail(exact, size, colourDepth);
    for (const std::string& path : FilesNamedIgnoringCase(folder, fileName)) {
        BitmapHandle bitmap = ExtractShellThumbnail(path, size, colourDepth);
        if (!bitmap.IsNull()) return bitmap;
    }
    return {};
}

bool SaveShellThumbnail(const BitmapHandle& bitmap, const std::string& path, std::string* why) {
    const auto fail = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    if (bitmap.IsNull()) return fail("no picture");
    const PackedDibBlock block = DdbToDib(bitmap, BI_RGB, nullptr);
    if (block.empty()) return fail("the picture could not be converted");
    int error = 0;
    // A thumbnail is made again by the next run: it is not worth a sync.
    if (WriteBmpFileAtomically(path, block, AtomicSync::Never, &error)) return true;
    return fail(error != 0 ? std::strerror(error) : "the file could not be written");
}

}  // namespace kelvara
