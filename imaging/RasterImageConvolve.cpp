// Neighbourhood filters (convolution, minimum, maximum) and the pixel-by-pixel combination of
// two images.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/PixelRegion.h"
#include "imaging/RasterImage.h"

namespace kelvara {
namespace {

// Window filters. Each keeps one running value per output channel: Initial() before the
// window, Combine(value, weight of the tap, source byte) for each tap, Finish() for the byte.
class Convolution {
public:
    Convolution(const int* kernel, int size, int divisor, int offset)
        : kernel_(kernel), divisor_(divisor), offset_(offset) {
        const std::size_t taps = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
        for (std::size_t tap = 0; tap < taps; ++tap) {
            (kernel[tap] < 0 ? lowest_ : highest_) += std::int64_t{kernel[tap]} * 255;
        }
        // Small kernels have few possible sums: their bytes come from a table.
        if (highest_ - lowest_ < (1 << 20)) {
            table_.resize(static_cast<std::size_t>(highest_ - lowest_ + 1));
            for (std::int64_t sum = lowest_; sum <= highest_; ++sum) {
                table_[static_cast<std::size_t>(sum - lowest_)] = Compute(sum);
            }
        }
    }

    // Whether every sum fits 32 bits, so that the row loops may use narrower accumulators.
    bool FitsInt32() const { return lowest_ >= INT32_MIN && highest_ <= INT32_MAX; }
    std::int64_t Initial() const { return 0; }
    bool Used(int weight) const { return weight != 0; }
    int Weight(std::size_t tap) const { return kernel_[tap]; }
    template <typename Sum>
    static void Combine(Sum& sum, int weight, std::uint8_t value) {
        sum += static_cast<Sum>(weight) * value;
    }
    std::uint8_t Finish(std::int64_t sum) const {
        return table_.empty() ? Compute(sum) : table_[static_cast<std::size_t>(sum - lowest_)];
    }

private:
    std::uint8_t Compute(std::int64_t sum) const {
        const std::int64_t scaled = divisor_ != 0 ? sum / divisor_ : sum;
        return ClampToByte(scaled + offset_);
    }

    const int* kernel_;
    std::int64_t divisor_;
    std::int64_t offset_;
    std::int64_t lowest_ = 0;
    std::int64_t highest_ = 0;
    std::vector<std::uint8_t> table_;
};

template <bool kMinimum>
class RankExtreme {
public:
    bool FitsInt32() const { return true; }
    std::int64_t Initial() const { return kMinimum ? 255 : 0; }
    bool Used(int) const { return true; }
    int Weight(std::size_t) const { return 1; }
    template <typename Sum>
    static void Combine(Sum& extreme, int, std::uint8_t value) {
        const Sum candidate = value;
        extreme = kMinimum ? std::min(extreme, candidate) : std::max(extreme, candidate);
    }
    std::uint8_t Finish(std::int64_t extreme) const { return static_cast<std::uint8_t>(extreme); }
};

// A size x size window that runs from -size/2 up to but not including size - size/2 around the
// pixel. Pixels beyond the image repeat the nearest edge pixel: reading them as the background
// colour would put a dark or bright frame round every filtered photo.
struct Window {
    int size;
    int half;

    int Clamp(int position, int limit) const { return std::clamp(position, 0, limit - 1); }
};

// 24-bit images (three channels) and grey-level images (one), a row at a time: each tap of the
// window is combined into the whole output row in one plain loop over bytes (the columns whose
// source lies beyond an edge take the edge pixel), then the selected pixels get their bytes. A
// grey-level image gives the paletted path's result: its three equal channels filter alike, and
// the nearest ramp entry of the grey they give is that grey's own level.
template <int Channels, typename Sum, typename Filter>
void FilterRows(RasterImage& image, RasterImage& result, const Window& window, const Filter& filter) {
    const int width = image.Width();
    const int height = image.Height();
    const PixelRegion region = RegionOf(image);
    const std::size_t columns = static_cast<std::size_t>(region.Columns());
    std::vector<Sum> sums(columns * Channels);
    for (int y = region.bottom; y < region.top; ++y) {
        if (ReportRowAndCheckCancel(image, y, height)) return;
        std::fill(sums.begin(), sums.end(), static_cast<Sum>(filter.Initial()));
        std::size_t tap = 0;
        for (int j = 0; j < window.size; ++j) {
            const std::uint8_t* source = image.Row(window.Clamp(y + j - window.half, height));
            for (int i = 0; i < window.size; ++i, ++tap) {
                const int weight = filter.Weight(tap);
                if (!filter.Used(weight)) continue;
                const int shift = i - window.half;
                // Columns whose source column x + shift lies inside the image.
                const int first = std::clamp(-shift, region.left, region.right);
                const int last = std::clamp(width - shift, first, region.right);
                auto combineColumn = [&](int x) {
                    const std::uint8_t* pixel = source + Channels * window.Clamp(x + shift, width);
                    Sum* sum = sums.data() + Channels * (x - region.left);
                    for (int c = 0; c < Channels; ++c) Filter::Combine(sum[c], weight, pixel[c]);
                };
                for (int x = region.left; x < first; ++x) combineColumn(x);
                Sum* run = sums.data() + Channels * (first - region.left);
                const std::uint8_t* bytes = source + Channels * (first + shift);
                const std::size_t count = Channels * static_cast<std::size_t>(last - first);
                for (std::size_t n = 0; n < count; ++n) Filter::Combine(run[n], weight, bytes[n]);
                for (int x = last; x < region.right; ++x) combineColumn(x);
            }
        }
        std::uint8_t* out = result.Row(y);
        for (int x = region.left; x < region.right; ++x) {
            if (!region.Selected(x, y)) continue;
            const Sum* sum = sums.data() + Channels * (x - region.left);
            for (int c = 0; c < Channels; ++c) out[Channels * x + c] = filter.Finish(sum[c]);
        }
    }
}

// Paletted images, pixel by pixel through the colours; the result takes the nearest entries.
template <typename Filter>
void FilterPalettedPixels(RasterImage& image, RasterImage& result, const Window& window, const Filter& filter) {
    const int width = image.Width();
    const int height = image.Height();
    const PixelRegion region = RegionOf(image);
    for (int y = region.bottom; y < region.top; ++y) {
        if (ReportRowAndCheckCancel(image, y, height)) return;
        for (int x = region.left; x < region.right; ++x) {
            if (!region.Selected(x, y)) continue;
            std::int64_t blue = filter.Initial(), green = blue, red = blue;
            std::size_t tap = 0;
            for (int j = 0; j < window.size; ++j) {
                const int sourceY = window.Clamp(y + j - window.half, height);
                for (int i = 0; i < window.size; ++i, ++tap) {
                    const int weight = filter.Weight(tap);
                    if (!filter.Used(weight)) continue;
                    const RGBQUAD colour = image.ColorAt(window.Clamp(x + i - window.half, width), sourceY);
                    Filter::Combine(blue, weight, colour.rgbBlue);
                    Filter::Combine(green, weight, colour.rgbGreen);
                    Filter::Combine(red, weight, colour.rgbRed);
                }
            }
            RGBQUAD colour = image.ColorAt(x, y);
            colour.rgbBlue = filter.Finish(blue);
            colour.rgbGreen = filter.Finish(green);
            colour.rgbRed = filter.Finish(red);
            result.SetColorAt(x, y, colour);
        }
    }
}

// The row path with the narrowest accumulator that holds every sum of the filter.
template <int Channels, typename Filter>
void FilterRowsOf(RasterImage& image, RasterImage& result, const Window& window, const Filter& filter) {
    if (filter.FitsInt32()) {
        FilterRows<Channels, std::int32_t>(image, result, window, filter);
    } else {
        FilterRows<Channels, std::int64_t>(image, result, window, filter);
    }
}

// The shared frame: the result is built in a full copy (pixels the filter does not reach keep
// their values) that replaces the image, also when the cancel flag stopped the rows early.
template <typename Filter>
bool FilterWindows(RasterImage& image, int size, const Filter& filter) {
    RasterImage result(image.Format());
    if (!result.CopyFrom(image, true, true, true)) return false;
    const Window window{size, size / 2};
    if (image.BitsPerPixel() == 24) {
        FilterRowsOf<3>(image, result, window, filter);
    } else if (image.HoldsGrayLevels()) {
        FilterRowsOf<1>(image, result, window, filter);
    } else {
        FilterPalettedPixels(image, result, window, filter);
    }
    image.TakeOver(result);
    return true;
}

// No caller uses more than 3 x 3; a cap keeps every weighted sum far inside 64 bits.
constexpr int kMaxWindowSize = 255;

bool AcceptableWindow(const RasterImage& image, int size) {
    return image.HasPixels() && size > 0 && size <= kMaxWindowSize;
}

bool SameQuad(RGBQUAD a, RGBQUAD b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
           a.rgbReserved == b.rgbReserved;
}

template <typename ChannelOp>
RGBQUAD PerChannel(RGBQUAD mine, RGBQUAD other, ChannelOp op) {
    RGBQUAD result = mine;
    result.rgbBlue = ClampToByte(op(mine.rgbBlue, other.rgbBlue));
    result.rgbGreen = ClampToByte(op(mine.rgbGreen, other.rgbGreen));
    result.rgbRed = ClampToByte(op(mine.rgbRed, other.rgbRed));
    return result;
}

// Near the key colour the two images blend by how far this pixel is from the key.
RGBQUAD SoftKeyed(RGBQUAD mine, RGBQUAD other, RGBQUAD key) {
    if (SameQuad(mine, key)) return other;
    const int distance = (std::abs(mine.rgbBlue - key.rgbBlue) + std::abs(mine.rgbGreen - key.rgbGreen) +
                          std::abs(mine.rgbRed - key.rgbRed)) / 3;
    if (distance >= 17) return mine;
    const double own = distance / 16.0;
    const double others = (16 - distance) / 16.0;
    return PerChannel(mine, other, [&](int t, int o) {
        return static_cast<std::int64_t>(std::clamp(t * own + o * others, 0.0, 255.0));
    });
}

RGBQUAD Combined(CombineOp op, RGBQUAD mine, RGBQUAD other, RGBQUAD key) {
    switch (op) {
        case CombineOp::Add: return PerChannel(mine, other, [](int t, int o) { return t + o; });
        case CombineOp::And: return PerChannel(mine, other, [](int t, int o) { return t & o; });
        case CombineOp::Xor: return PerChannel(mine, other, [](int t, int o) { return t ^ o; });
        case CombineOp::Or: return PerChannel(mine, other, [](int t, int o) { return t | o; });
        case CombineOp::MaskBlack: {
            const bool black = other.rgbBlue == 0 && other.rgbGreen == 0 && other.rgbRed == 0;
            return black ? key : mine;
        }
        case CombineOp::FillTransparent: return SameQuad(mine, key) ? other : mine;
        case CombineOp::PasteKeyed: return SameQuad(other, key) ? mine : other;
        case CombineOp::Subtract: return PerChannel(mine, other, [](int t, int o) { return t - o; });
        case CombineOp::SoftKey: return SoftKeyed(mine, other, key);
    }
    return mine;
}

}  // namespace

bool RasterImage::Convolve(const int* kernel, int size, int divisor, int offset) {
    if (kernel == nullptr || !AcceptableWindow(*this, size)) return false;
    return FilterWindows(*this, size, Convolution(kernel, size, divisor, offset));
}

bool RasterImage::MinimumFilter(int size) {
    return AcceptableWindow(*this, size) && FilterWindows(*this, size, RankExtreme<true>());
}

bool RasterImage::MaximumFilter(int size) {
    return AcceptableWindow(*this, size) && FilterWindows(*this, size, RankExtreme<false>());
}

void RasterImage::Combine(RasterImage* other, CombineOp op, int xOffset, int yOffset) {
    const int opValue = static_cast<int>(op);
    if (other == nullptr || !HasPixels() || !other->HasPixels() || opValue < 0 || opValue > 8) return;
    // 64-bit: an extreme offset must not overflow the bounds.
    const std::int64_t columns = std::min<std::int64_t>(Width(), std::int64_t{other->Width()} - xOffset);
    const std::int64_t rows = std::min<std::int64_t>(Height(), std::int64_t{other->Height()} - yOffset);
    const RGBQUAD key = TransparentColor();
    for (std::int64_t y = 0; y < rows; ++y) {
        if (ReportRowAndCheckCancel(*this, static_cast<int>(y), Height())) return;
        const std::int64_t otherY = y + yOffset;
        if (otherY < 0) continue;
        for (std::int64_t x = 0; x < columns; ++x) {
            const std::int64_t otherX = x + xOffset;
            if (otherX < 0) continue;
            const int thisX = static_cast<int>(x), thisY = static_cast<int>(y);
            const int fromX = static_cast<int>(otherX), fromY = static_cast<int>(otherY);
            if (!IsSelected(thisX, thisY) || !other->IsSelected(fromX, fromY)) continue;
            SetColorAt(thisX, thisY, Combined(op, ColorAt(thisX, thisY), other->ColorAt(fromX, fromY), key));
        }
    }
}

}  // namespace kelvara
