/*
 * Opens a file by its path only when it is a regular file, passes its stream to the decoder's
 * header step, and returns the header, its size, or whether the file ends before the picture data.
 * Every path-based function goes through ReadHeaderOfFile; ReadJpegPictureSize instead reads from
 * a file the caller already opened.
 */
#include "engine/PictureSize.h"

#include <memory>

#include "imaging/ImageStream.h"
#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// The header step over the regular file at the path; nothing for any other file.
std::optional<ImageHeader> ReadHeaderOfFile(const std::string& path, ImageFormat format, bool* endsBeforeData) {
    // The flag is reset first, so a file that cannot be opened reports false rather than whatever
    // the caller had there.
    if (endsBeforeData != nullptr) *endsBeforeData = false;
    RegularFile regular(path);
    if (!regular.IsOpen()) return std::nullopt;
    // The stream is owned from here on and closed with fclose on every return.
    const FilePointer file(regular.TakeStream());
    if (file == nullptr) return std::nullopt;
    ImageStream stream(file.get());
    return ReadImageHeader(&stream, format, endsBeforeData);
}

}  // namespace

std::optional<SIZE> ReadJpegPictureSize(std::FILE* file) {
    ImageStream stream(file);
    const std::optional<ImageHeader> header = ReadImageHeader(&stream, ImageFormat::Jpeg);
    if (!header) return std::nullopt;
    return header->size;
}

std::optional<ImageHeader> ReadPictureHeader(const std::string& path, ImageFormat format) {
    return ReadHeaderOfFile(path, format, nullptr);
}

std::optional<SIZE> ReadPictureSize(const std::string& path, ImageFormat format) {
    const std::optional<ImageHeader> header = ReadPictureHeader(path, format);
    if (!header) return std::nullopt;
    return header->size;
}

bool EndsBeforePictureData(const std::string& path, ImageFormat format) {
    bool endsBeforeData = false;
    // The header itself is thrown away; only the flag the header step sets is wanted.
    ReadHeaderOfFile(path, format, &endsBeforeData);
    return endsBeforeData;
}

}  // namespace kelvara
