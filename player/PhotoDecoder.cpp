#include "player/PhotoDecoder.h"

#include <cstdio>  // before jpeglib.h, which needs FILE

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>

#include "player/FrameRenderer.h"
#include "publishing/container/ResourceContainer.h"

namespace kelvara {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// to the decoding with the library's message.
struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void LeaveOnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->back, 1);
}

// Warnings (a damaged stretch of data decodes grey) are not failures, and nothing is printed.
void IgnoreMessage(j_common_ptr) {}

// Reads the source in pieces as libjpeg asks for them, so a photo is never held twice.
struct SourceManager {
    jpeg_source_mgr library;
    const ByteSource* source;
    std::uint64_t position;
    JOCTET buffer[64 * 1024];
};

constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

void StartSource(j_decompress_ptr) {}

boolean FillBuffer(j_decompress_ptr info) {
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    const std::uint64_t size = manager->source->Size();
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof manager->buffer, size - std::min(size, manager->position)));
    if (count == 0 || !manager->source->Read(manager->position, manager->buffer, count)) {
        // The data end early: an end marker makes libjpeg finish the picture with a warning.
        manager->library.next_input_byte = kEndOfImage;
        manager->library.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    manager->position += count;
    manager->library.next_input_byte = manager->buffer;
    manager->library.bytes_in_buffer = count;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    while (count > 0) {
        if (static_cast<std::size_t>(count) <= manager->library.bytes_in_buffer) {
            manager->library.next_input_byte += count;
            manager->library.bytes_in_buffer -= static_cast<std::size_t>(count);
            return;
        }
        count -= static_cast<long>(manager->library.bytes_in_buffer);
        manager->library.bytes_in_buffer = 0;
        FillBuffer(info);
    }
}

void EndSource(j_decompress_ptr) {}

// libjpeg's scale: 1/1, 1/2, 1/4 or 1/8, the smallest whose result is still at least `shown`
// both ways; the rest of the way is scaled smoothly.
unsigned ScaleDenominator(PlayerSize stored, PlayerSize shown) {
    const int ratio = std::min(stored.width / std::max(1, shown.width), stored.height / std::max(1, shown.height));
    return ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
}

// The picture as stored, at libjpeg's scale for `scaledShown` (null when it need not shrink).
bool DecodeStored(const ByteSource& source, const PlayerSize* scaledShown, std::int64_t maxPixels, PlayerImage& image,
                  std::string& error) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    SourceManager input{};
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = LeaveOnError;
    errors.library.output_message = IgnoreMessage;
    // Set before the jump, read after it: volatile so the value survives the jump.
    volatile bool created = false;
    if (setjmp(errors.back) != 0) {
        if (created) jpeg_destroy_decompress(&info);
        error = std::string("cannot decode picture: ") + errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    created = true;
    // What the pixels take, and the coefficients of a picture in several scans beside them.
    info.mem->max_memory_to_use = static_cast<long>(maxPixels * 4 + kMaxBufferedCoefficientBytes);
    input.source = &source;
    input.library.init_source = StartSource;
    input.library.fill_input_buffer = FillBuffer;
    input.library.skip_input_data = SkipInput;
    input.library.resync_to_restart = jpeg_resync_to_restart;
    input.library.term_source = EndSource;
    info.src = &input.library;
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) info.out_color_space = JCS_CMYK;
    if (scaledShown != nullptr) {
        info.scale_num = 1;
        info.scale_denom = ScaleDenominator({static_cast<int>(info.image_width), static_cast<int>(info.image_height)},
                                            *scaledShown);
    }
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    image = PlayerImage(width, height);
    // From libjpeg's own pool: a jump out of the decoding frees it with the rest.
    JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    const bool cmyk = info.out_color_space == JCS_CMYK;
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        if (jpeg_read_scanlines(&info, line, 1) != 1) break;
        PlayerPixel* out = image.Row(y);
        for (int x = 0; x < width; ++x) {
            const JSAMPLE* p = line[0] + static_cast<std::size_t>(x) * info.output_components;
            if (cmyk) {
                // Adobe's files store CMYK inverted: each value is already 255 - ink.
                const int k = p[3];
                out[x] = MakePlayerPixel(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            } else {
                out[x] = MakePlayerPixel(p[0], p[1], p[2]);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

PlayerImage Upright(PlayerImage image, int orientation) {
    switch (orientation) {
    case 2: return image.Mirrored();
    case 3: return image.TurnedHalf();
    case 4: return image.TurnedHalf().Mirrored();
    case 5: return image.TurnedRight().Mirrored();
    case 6: return image.TurnedRight();
    case 7: return image.TurnedLeft().Mirrored();
    case 8: return image.TurnedLeft();
    default: return image;
    }
}

// Orientations 5 to 8 turn the picture a quarter.
bool TurnsAQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

int JpegOrientation(const ByteSource& source) {
    unsigned char head[4];
    if (!source.Read(0, head, 2) || head[0] != 0xFF || head[1] != 0xD8) return 1;
    std::uint64_t at = 2;
    // The markers before the first scan; EXIF comes early, so a few suffice.
    for (int segments = 0; segments < 32; ++segments) {
        if (!source.Read(at, head, 4) || head[0] != 0xFF) return 1;
        const int marker = head[1];
        const std::uint64_t length = static_cast<std::uint64_t>(head[2] << 8 | head[3]);
        if (marker == 0xDA || marker == 0xD9 || length < 2) return 1;
        if (marker == 0xE1 && length >= 2 + 6 + 8) {
            std::string exif(static_cast<std::size_t>(std::min<std::uint64_t>(length - 2, 64 * 1024)), '\0');
            if (!source.Read(at + 4, exif.data(), exif.size()) || exif.compare(0, 6, std::string("Exif\0\0", 6)) != 0)
                return 1;
            const std::string_view tiff = std::string_view(exif).substr(6);
            const bool little = tiff[0] == 'I';
            const auto number = [&](std::size_t offset, int size) -> std::uint32_t {
                if (offset + static_cast<std::size_t>(size) > tiff.size()) return 0;
                std::uint32_t value = 0;
                for (int i = 0; i < size; ++i)
                    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(tiff[offset + i]))
                             << (8 * (little ? i : size - 1 - i));
                return value;
            };
            const std::uint32_t directory = number(4, 4);
            const std::uint32_t count = number(directory, 2);
            for (std::uint32_t i = 0; i < count && i < 512; ++i) {
                const std::size_t entry = directory + 2 + 12 * static_cast<std::size_t>(i);
                if (number(entry, 2) != 0x0112) continue;  // Orientation
                const std::uint32_t value = number(entry + 8, 2);
                return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

PlayerSize DecodedPhotoSize(PlayerSize stored, PlayerSize frame) {
    if (frame.IsEmpty() || (stored.width <= frame.width && stored.height <= frame.height)) return stored;
    return FitPhotoRect(stored, frame).Size();
}

bool DecodePhoto(const ByteSource& source, PlayerSize frame, PlayerImage& photo, std::string& error,
                 std::int64_t maxPixels) {
    PlayerPhotoLimits limits;
    limits.maxPixels = maxPixels;
    const PlayerPhotoCheck check = CheckPlayerPhoto(source, limits);
    if (check.verdict != PlayerPhotoVerdict::Shown) {
        error = check.error;
        return false;
    }
    const int orientation = JpegOrientation(source);
    const bool turned = TurnsAQuarter(orientation);
    // The frame is upright; the scaled size applies to the picture as stored.
    const PlayerSize stored{check.layout.width, check.layout.height};
    const PlayerSize shown = DecodedPhotoSize(turned ? stored.Transposed() : stored, frame);
    const PlayerSize scaled = turned ? shown.Transposed() : shown;
    PlayerImage decoded;
    if (!DecodeStored(source, scaled == stored ? nullptr : &scaled, maxPixels, decoded, error)) return false;
    if (decoded.IsNull()) {
        error = "cannot decode picture: it holds no pixels";
        return false;
    }
    if (scaled != decoded.Size()) decoded = ScaleSmooth(decoded, scaled);
    photo = Upright(std::move(decoded), orientation);
    return true;
}

bool DecodePhoto(std::string_view bytes, PlayerImage& photo, std::string& error, std::int64_t maxPixels) {
    return DecodePhoto(MemoryByteSource(bytes), PlayerSize{}, photo, error, maxPixels);
}

}  // namespace kelvara
