/*
 * Writes benchmark input files: a large photo-like picture is encoded in memory as JPEG, TIFF and
 * BMP, and a second picture as GIF. Each encoding is saved `count` times into its own subfolder of
 * OUT, next to variants made by the test writers. RunOddFilesBench parses the options and makes
 * OUT. WriteSets builds each encoding once and hands its bytes to WriteSet, which copies them into
 * the kind's folder. The first set that fails stops the rest, and an exception ends the run with
 * status 1.
 */
#include "tools/bench/OddFilesBench.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/Text.h"
#include "utilities/RegularFile.h"
// The writers the tests make their small odd files with.
#include "tests/support/OddPictures.h"

namespace kelvara::bench {
namespace {

// Accepts only a whole decimal number above zero: "12x", "", "0" and "-3" all fail. A value beyond
// int makes from_chars report an error, so it fails too.
bool ParsePositive(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && value > 0;
}

struct OddFilesOptions {
    std::string folder;
    int side = 8000;
    int count = 4;
};

// argv holds OUT first and then option-value pairs, so argc must be odd. {"out", "--side", "100"}
// passes, but a trailing "--count" without a value makes argc even and fails. An unknown option or
// a bad value fails, and a repeated option keeps its last value.
bool ParseOptions(int argc, char** argv, OddFilesOptions& options) {
    if (argc < 1 || argc % 2 != 1) return false;
    options.folder = argv[0];
    for (int i = 1; i < argc; i += 2) {
        int* target = std::strcmp(argv[i], "--side") == 0 ? &options.side
                      : std::strcmp(argv[i], "--count") == 0 ? &options.count
                                                             : nullptr;
        if (target == nullptr || !ParsePositive(argv[i + 1], *target)) return false;
    }
    return true;
}

// An entry that already exists counts as success, so a second run into the same OUT goes on.
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// Writes `count` copies of the bytes as NAME-i.EXT into OUT/KIND.
bool WriteSet(const OddFilesOptions& options, const char* kind, const char* extension, const std::string& bytes) {
    const std::string folder = options.folder + "/" + kind;
    if (!MakeFolder(folder)) return false;
    for (int i = 0; i < options.count; ++i) {
        // The index has at least two digits: count 4 gives jpeg-plain-00.jpg up to
        // jpeg-plain-03.jpg.
        const std::string path = Format("%s/%s-%02d.%s", folder.c_str(), kind, i, extension);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // The file is closed before the write result decides the outcome, so a short write still
        // closes it.
        if (std::fclose(file) != 0 || !written) return false;
    }
    std::printf("%-12s %d x %s, %.1f MB each\n", kind, options.count, extension, bytes.size() / 1048576.0);
    return true;
}

// The TIFF writer works through a file, so the picture goes to OUT/picture.tif, is read back whole
// and is removed before any failure is reported. A failed read throws, and RunOddFilesBench
// catches the exception and returns 1.
std::string TiffBytes(const OddFilesOptions& options, RasterImage& picture, bool turned) {
    const std::string path = options.folder + "/picture.tif";
    test::WriteTiff(path, picture, turned);
    std::string bytes;
    RegularFile file(path);
    const bool read = file.IsOpen() && file.ReadAll(bytes);
    std::remove(path.c_str());
    if (!read) throw std::runtime_error("TIFF not read back");
    return bytes;
}

bool WriteSets(const OddFilesOptions& options) {
    RasterImage colour;
    test::MakePhotoLikePicture(colour, options.side, options.side);
    const std::string jpeg = test::EncodeJpeg(colour, test::JpegScans::Interleaved);
    const std::string bmp = test::EncodeWithCodec(colour, ImageFormat::Bmp);
    // && stops at the first set that fails, so no later folder is written.
    const bool colourSets = WriteSet(options, "jpeg-plain", "jpg", jpeg) &&
                            WriteSet(options, "jpeg-stray", "jpg", test::WithStrayByteBeforeFrame(jpeg)) &&
                            WriteSet(options, "jpeg-scans", "jpg", test::EncodeJpeg(colour, test::JpegScans::OnePerComponent)) &&
                            WriteSet(options, "tiff-plain", "tif", TiffBytes(options, colour, false)) &&
                            WriteSet(options, "tiff-turned", "tif", TiffBytes(options, colour, true)) &&
                            WriteSet(options, "bmp-plain", "bmp", bmp) &&
                            WriteSet(options, "bmp-bare", "bmp", test::WithoutFileHeader(bmp));
    if (!colourSets) return false;
    // The colour picture's pixels are freed before the grey one is made, so both full-size
    // pictures are not held at once; the encoded strings stay alive until the function returns.
    colour.FreeStorage();
    RasterImage grey;
    // The picture for the GIF sets comes from the same maker, with 8 as its extra argument.
    test::MakePhotoLikePicture(grey, options.side, options.side, 8);
    const std::string gif = test::EncodeGif(grey);
    return WriteSet(options, "gif-plain", "gif", gif) &&
           WriteSet(options, "gif-stray", "gif", test::WithStrayByteBeforeImage(gif));
}

}  // namespace

int RunOddFilesBench(int argc, char** argv) {
    OddFilesOptions options;
    // Without options each kind gets four 8000 x 8000 copies; a usage error and a folder that
    // cannot be made both give the same message.
    if (!ParseOptions(argc, argv, options) || !MakeFolder(options.folder)) {
        std::fprintf(stderr, "usage: kelvara-bench oddfiles OUT [--side N] [--count K]\n");
        return 1;
    }
    try {
        if (WriteSets(options)) return 0;
        std::fprintf(stderr, "the files could not be written into %s\n", options.folder.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}

}  // namespace kelvara::bench
