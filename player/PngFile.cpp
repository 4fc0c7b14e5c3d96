/*
 * Writes a PlayerImage as a PNG through libpng into an AtomicFile stream. WritePngFile first
 * converts every pixel into packed 8-bit RGB rows. It then opens the atomic file, hands its stream
 * to EncodePng and commits only after the encoding returns true. EncodePng reads nothing but those
 * rows and the image's size.
 */
#include "player/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/AtomicFile.h"

namespace kelvara {

namespace {

// Encodes into `stream`; false when libpng fails (it jumps back here).
bool EncodePng(const PlayerImage& image, std::FILE* stream, const std::vector<png_byte>& rows) {
    // With null error and warning callbacks, libpng keeps its default handling, which on an error
    // jumps to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when a later libpng call fails and jumps back. Both structures are
    // then destroyed and false is returned.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, stream);
    // Depth 8 with the RGB colour type means three bytes per pixel and no alpha, which matches the
    // row layout built in WritePngFile.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // For example, a width of 800 gives rows of 2400 bytes.
    const std::size_t stride = static_cast<std::size_t>(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y) png_write_row(png, rows.data() + stride * static_cast<std::size_t>(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngFile(const PlayerImage& image, const std::string& path, std::string& error) {
    // The rows as RGB bytes, made before libpng may jump.
    std::vector<png_byte> rows(static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()) * 3);
    std::size_t at = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const PlayerPixel pixel = image.At(x, y);
            rows[at++] = static_cast<png_byte>(PixelRed(pixel));
            rows[at++] = static_cast<png_byte>(PixelGreen(pixel));
            rows[at++] = static_cast<png_byte>(PixelBlue(pixel));
        }
    AtomicFile file;
    AtomicWriteOptions options;
    // No sync is requested for the screenshot.
    options.sync = AtomicSync::Never;
    std::FILE* stream = nullptr;
    // Each stage runs only if the one before it succeeded, so Commit is never reached after a
    // failed open or encode.
    const bool written = file.Open(path, options) && (stream = file.Stream()) != nullptr &&
                         EncodePng(image, stream, rows) && file.Commit();
    if (written) return true;
    // The message names only the path, not which stage failed.
    error = "cannot write " + path;
    return false;
}

}  // namespace kelvara
