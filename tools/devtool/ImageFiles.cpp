// Image files named on the command line: their format by extension, and loading them.
#include <array>
#include <utility>

#include "platform/Path.h"
#include "platform/Text.h"
#include "tools/devtool/DevtoolCommands.h"

namespace kelvara::devtool {

std::optional<ImageFormat> FormatFromPath(const std::string& path) {
    static constexpr std::array<std::pair<const char*, ImageFormat>, 10> kExtensions = {{
        {"bmp", ImageFormat::Bmp},
        {"gif", ImageFormat::Gif},
        {"jpg", ImageFormat::Jpeg},
        {"jpeg", ImageFormat::Jpeg},
        {"png", ImageFormat::Png},
        {"ico", ImageFormat::Ico},
        {"tif", ImageFormat::Tiff},
        {"tiff", ImageFormat::Tiff},
        {"tga", ImageFormat::Tga},
        {"pcx", ImageFormat::Pcx},
    }};
    // Only the last component's final extension counts: "a.png/b" and "b.jpg.bmp" are not PNG or JPEG.
    const std::size_t separator = path.rfind(kPathSeparator);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string extension = ToLower(name.substr(dot + 1));
    for (const auto& [text, format] : kExtensions) {
        if (extension == text) return format;
    }
    return std::nullopt;
}

int LoadImageFile(const std::string& path, RasterImage& image) {
    const std::optional<ImageFormat> format = FormatFromPath(path);
    if (!format) {
        ReportError("unknown image extension in \"" + path + "\"");
        return kExitUsage;
    }
    if (!image.LoadFile(path.c_str(), *format)) {
        // A file that cannot be opened leaves no error text.
        ReportError(*image.ErrorText() != '\0' ? image.ErrorText() : "cannot open \"" + path + "\"");
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace kelvara::devtool
