#include "engine/BatchLimits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Text.h"

namespace kelvara {
namespace {

// The codecs' rows and tables, the thumbnail and its screen copy, names and messages.
constexpr std::int64_t kFileMargin = std::int64_t{24} << 20;
// The most picture bytes deflate (PNG, TIFF) makes of one byte of its stream; no decoder of the
// program expands further, and a BMP may always make 16 MiB whatever its size.
constexpr std::int64_t kLargestExpansion = 1032;
constexpr std::int64_t kAlwaysDecodableBytes = std::int64_t{16} << 20;

std::int64_t FileSizeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return info.st_size;
}

bool MakesGrey(EffectNumber effect) {
    return effect == EffectNumber::BlackAndWhite || effect == EffectNumber::BlackAndWhiteSharpen;
}

bool Sharpens(EffectNumber effect) {
    return effect == EffectNumber::Sharpen || effect == EffectNumber::BlackAndWhiteSharpen ||
           effect == EffectNumber::SepiaSharpen || effect == EffectNumber::ColorSharpen;
}

// A side as a person reads it: whole pixels, or its magnitude once it has too many digits.
std::string SideText(double side) {
    if (side < 1e15) return Format("%.0f", side);
    return Format("%.3g", side);
}

std::string ResizedSizeText(const BatchTarget& target) {
    return "the resized picture would be " + SideText(target.wantedWidth) + " x " + SideText(target.wantedHeight) +
           " pixels";
}

std::string MemoryRefusal(const BatchTarget& target, const SIZE& size) {
    const std::string picture = target.kind == BatchTarget::Kind::Keep
                                    ? Format("the picture is %d x %d pixels", size.cx, size.cy)
                                    : ResizedSizeText(target);
    return picture + ", too large for this computer's memory";
}

// The depth the header gives the picture for certain: a JPEG's and a BMP's, and full colour.
// A paletted PNG, GIF or TIFF may become full colour once read (its transparency, its
// palette): what it becomes is the decode's to tell, so its depth is not known (0).
int KnownBits(const ImageHeader& header, ImageFormat load) {
    const bool exact = load == ImageFormat::Jpeg || load == ImageFormat::Bmp || header.bitsPerPixel == 24;
    return exact ? header.bitsPerPixel : 0;
}

// The depth the run's picture has at least once its effect is applied, as far as the header
// tells: a refusal from the header must never refuse what could be made.
int LeastWorkingBits(const ImageHeader& header, const BatchFileFormat& format, const BatchRunSettings& settings) {
    const int known = KnownBits(header, format.load);
    const int bits = known > 0 ? known : 1;
    return format.applyEffect && MakesGrey(settings.effect) ? std::min(bits, 8) : bits;
}

std::optional<ImageHeader> ReadHeaderOf(const std::string& path, ImageFormat load) {
    std::optional<ImageHeader> header = ReadPictureHeader(path, load);
    // The run writes TIFF inputs with the BMP encoder under their own name.
    if (!header && load == ImageFormat::Tiff) header = ReadPictureHeader(path, ImageFormat::Bmp);
    return header;
}

BatchFilePlan PlanFile(const std::string& inputPath, const BatchFileContext& context) {
    BatchFilePlan plan;
    const std::optional<BatchFileFormat> format = BatchFormatForPath(inputPath);
    if (!format || context.outputFolder.empty()) return plan;  // nothing is read
    const std::optional<ImageHeader> header = ReadHeaderOf(inputPath, format->load);
    if (!header) {
        plan.bytes = UnknownBatchFileBytes(FileSizeOf(inputPath));
        return plan;
    }
    const BatchTarget target = BatchTargetSize(context.settings, header->size.cx, header->size.cy);
    plan.refusal = ResizeRefusal(target, LeastWorkingBits(*header, *format, context.settings), format->save);
    if (plan.refusal) return plan;
    plan.bytes = EstimateBatchFileBytes(*header, target, *format, context);
    if (context.machineMemory > 0 && plan.bytes > context.machineMemory) {
        plan.refusal = MemoryRefusal(target, header->size);
        plan.bytes = 0;
    }
    return plan;
}

}  // namespace

int MaxOutputSide(ImageFormat save) { return save == ImageFormat::Jpeg ? kMaxJpegSide : kMaxImageDimension; }

std::int64_t PictureBytes(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    return ((width * bitsPerPixel + 31) / 32) * 4 * height;
}

std::optional<std::string> ResizeRefusal(const BatchTarget& target, int bitsPerPixel, ImageFormat save) {
    switch (target.kind) {
        case BatchTarget::Kind::Keep: return std::nullopt;
        case BatchTarget::Kind::TooLarge: break;
        case BatchTarget::Kind::Resize: {
            const int side = MaxOutputSide(save);
            const PixelSize& size = target.size;
            if (size.width <= side && size.height <= side &&
                PictureBytes(size.width, size.height, bitsPerPixel) <= kMaxImageBytes) {
                return std::nullopt;
            }
            break;
        }
    }
    return ResizedSizeText(target) + ", too large";
}

std::int64_t EstimateBatchFileBytes(const ImageHeader& header, const BatchTarget& target,
                                    const BatchFileFormat& format, const BatchFileContext& context) {
    const BatchRunSettings& settings = context.settings;
    const bool grey = format.applyEffect && MakesGrey(settings.effect);
    const bool sharpen = format.applyEffect && Sharpens(settings.effect);
    const int known = KnownBits(header, format.load);
    const int inputBits = known > 0 ? known : 24;
    const int workingBits = grey ? std::min(inputBits, 8) : inputBits;
    // Every format but JPEG may bring an alpha plane of a byte per pixel, which follows the
    // picture through the resize.
    const std::int64_t alphaBytes = format.load == ImageFormat::Jpeg ? 0 : 1;
    const auto picture = [alphaBytes](std::int64_t width, std::int64_t height, int bits) {
        return PictureBytes(width, height, bits) + width * height * alphaBytes;
    };
    const std::int64_t width = header.size.cx;
    const std::int64_t height = header.size.cy;
    const bool resized = target.kind == BatchTarget::Kind::Resize;
    const std::int64_t outputWidth = resized ? target.size.width : width;
    const std::int64_t outputHeight = resized ? target.size.height : height;
    const std::int64_t input = picture(width, height, inputBits);
    const std::int64_t working = picture(width, height, workingBits);
    const std::int64_t output = picture(outputWidth, outputHeight, workingBits);
    const std::int64_t outputPixels = outputWidth * outputHeight;

    const std::int64_t decode = input + header.decoderBytes;
    // Grey is made beside the colour picture, sharpening beside the picture it sharpens.
    const std::int64_t effect = std::max(grey ? input + working : input, sharpen ? 2 * working : 0);
    const std::int64_t resize = resized ? working + output : working;
    // The text is drawn as a screen image (4 bytes a pixel), then read into a picture.
    const bool textMark = settings.useWatermark && context.watermark != nullptr &&
                          context.watermark->kind == WatermarkKind::Text;
    const std::int64_t watermark = output + (textMark ? outputPixels * 7 : 0);
    // JPEG stores no palette: a paletted picture is made full colour first. A PNG's
    // transparency may be spelled out as a plane.
    const std::int64_t save = output +
                              (format.save == ImageFormat::Jpeg && workingBits <= 8
                                   ? PictureBytes(outputWidth, outputHeight, 24)
                                   : 0) +
                              (format.save == ImageFormat::Png ? outputPixels : 0);
    // The thumbnail reads the output back: a JPEG at an eighth of its size, others whole.
    std::int64_t thumbnail = 0;
    if (!context.thumbnailFolder.empty() && !context.sample) {
        thumbnail = format.save == ImageFormat::Jpeg ? PictureBytes(outputWidth / 8 + 1, outputHeight / 8 + 1, 24)
                                                     : output;
    }
    return std::max({decode, effect, resize, watermark, save, thumbnail}) + kFileMargin;
}

std::int64_t UnknownBatchFileBytes(std::int64_t fileBytes) {
    const std::int64_t expanded =
        fileBytes > kMaxImageBytes / kLargestExpansion ? kMaxImageBytes : std::max<std::int64_t>(fileBytes, 0) * kLargestExpansion;
    const std::int64_t picture = std::clamp(expanded, kAlwaysDecodableBytes, kMaxImageBytes);
    return 3 * picture + kFileMargin;
}

std::int64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;  // unknown: no file is refused for it
    return std::int64_t{pages} * pageSize;
}

BatchFilePlan PlanBatchFile(const std::string& inputPath, const BatchFileContext& context) {
    try {
        return PlanFile(inputPath, context);
    } catch (...) {
        // The file is still started: whatever failed here fails again there, and is named.
        BatchFilePlan plan;
        plan.bytes = UnknownBatchFileBytes(FileSizeOf(inputPath));
        return plan;
    }
}

}  // namespace kelvara
