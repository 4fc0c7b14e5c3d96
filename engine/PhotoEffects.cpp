/*
 * Maps a batch effect number onto PhotoImage operations applied in place. Each effect is one
 * colour change (grey, hue and saturation, or contrast), followed by sharpening for the combined
 * effects.
 */
#include "engine/PhotoEffects.h"

#include <cstdint>

#include "engine/PhotoImage.h"

namespace kelvara {
namespace {

constexpr int kSharpenMode = 2;
constexpr int kColorContrastPercent = 110;

// ApplyHueSaturation is called on the image directly, so the cached device bitmap is dropped
// first, as PhotoImage's own operations do.
void Sepia(PhotoImage& image, std::uint8_t hue, std::uint8_t saturation) {
    image.FreeCachedBitmap();
    image.ApplyHueSaturation(hue, saturation);
}

}  // namespace

void ApplyEffect(int effect, PhotoImage* image) {
    if (image == nullptr) return;
    // The int is cast to EffectNumber, so a value that matches no listed case reaches default and
    // changes nothing.
    switch (static_cast<EffectNumber>(effect)) {
        case EffectNumber::Sharpen:
            image->Sharpen(kSharpenMode);
            break;
        case EffectNumber::BlackAndWhite:
            image->ToBlackAndWhite(0);
            break;
        case EffectNumber::BlackAndWhiteSharpen:
            image->ToBlackAndWhite(0);
            image->Sharpen(kSharpenMode);
            break;
        case EffectNumber::Sepia:
            Sepia(*image, 20, 60);
            break;
        case EffectNumber::SepiaSharpen:
            Sepia(*image, 30, 50);
            image->Sharpen(kSharpenMode);
            break;
        case EffectNumber::Color:
            image->SetContrast(kColorContrastPercent);
            break;
        case EffectNumber::ColorSharpen:
            image->SetContrast(kColorContrastPercent);
            image->Sharpen(kSharpenMode);
            break;
        case EffectNumber::None:
        default:
            break;
    }
}

}  // namespace kelvara
