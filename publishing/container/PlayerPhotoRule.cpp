/*
 * Decides whether the player shows a JPEG photo by running tests cheapest first: the file's byte
 * count, then the markers ReadJpegLayout reads, then width times height, then the coefficient
 * buffer libjpeg would need. Each refusal goes through Refuse, which sets the verdict and message
 * and returns the check, so the layout read so far goes back with it. Only a photo that passes
 * every test gets Shown.
 */
#include "publishing/container/PlayerPhotoRule.h"

#include "publishing/container/ResourceContainer.h"

namespace kelvara {

namespace {

std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

PlayerPhotoCheck& Refuse(PlayerPhotoCheck& check, PlayerPhotoVerdict verdict, std::string error) {
    check.verdict = verdict;
    check.error = std::move(error);
    return check;
}

}  // namespace

PlayerPhotoCheck CheckPlayerPhoto(const ByteSource& source, const PlayerPhotoLimits& limits) {
    PlayerPhotoCheck check;
    if (source.Size() > limits.maxBytes) {
        return Refuse(check, PlayerPhotoVerdict::TooManyBytes,
                       "JPEG file of " + std::to_string(source.Size()) + " bytes is larger than the " +
                           std::to_string(limits.maxBytes) + " bytes allowed");
    }
    if (!ReadJpegLayout(source, check.layout)) {
        return Refuse(check, PlayerPhotoVerdict::NotJpeg,
                       "cannot decode picture: not a JPEG file, or one cut before its picture");
    }
    const JpegLayout& layout = check.layout;
    // The product is taken in 64 bits: 50000 x 50000 is 2,500,000,000, more than an int holds.
    if (std::int64_t{layout.width} * layout.height > limits.maxPixels) {
        return Refuse(check, PlayerPhotoVerdict::TooManyPixels,
                       "picture of " + SizeText(layout.width, layout.height) + " exceeds the limit of " +
                           std::to_string(limits.maxPixels) + " pixels");
    }
    const std::int64_t coefficientBytes = layout.CoefficientBytes();
    // CoefficientBytes is computed for every photo but counts only when libjpeg would buffer
    // coefficients; a sequential photo whose first scan carries all components passes whatever its
    // figure.
    if (layout.DecodedFromBufferedCoefficients() && coefficientBytes > limits.maxBufferedCoefficientBytes) {
        return Refuse(check, PlayerPhotoVerdict::TooManyBufferedCoefficients,
                       "picture of " + SizeText(layout.width, layout.height) + " in several scans would need " +
                           std::to_string(coefficientBytes >> 20) + " MB to decode, more than the " +
                           std::to_string(limits.maxBufferedCoefficientBytes >> 20) + " MB allowed");
    }
    check.verdict = PlayerPhotoVerdict::Shown;
    return check;
}

}  // namespace kelvara
